/*
 * Decides what a media URL may name and fetches the picture accordingly. The classification comes
 * first in both loading functions: assets and permitted local files are read on the calling
 * thread, and http or https URLs go to the network loader. For "file:" URLs the classification
 * relies on the stricter path check, whose result the reader then uses. The asynchronous entry
 * point gives both routes the same callback form.
 */
#include "ui/pictures/media_url.h"

#include "ui/pictures/network_image_loader.h"
#include "ui/pictures/tool_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>
#include <QUrl>

namespace ui {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

} // namespace

std::optional<QString> localMediaFilePath(const QString &url)
{
    // Strict mode makes a malformed URL invalid instead of letting QUrl repair it into something
    // else.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // "localhost" is a host too: QUrl makes "//localhost/…" of it, a share path on Windows.
    if (!parsed.host().isEmpty() || !parsed.userInfo().isEmpty() || parsed.port() != -1)
        return std::nullopt;
    if (parsed.hasQuery() || parsed.hasFragment())
        return std::nullopt;
    // Decoded, so "%2F%2F" and "%5C%5C" count as the separators they stand for.
    const QString path = parsed.toLocalFile();
    // "%00" decodes to a NUL, at which C-style file functions would end the name early.
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    // The URL path and the local path can differ in their start, as on Windows "/C:/x" becomes
    // "C:/x", so both are tested for two leading separators.
    const QString decoded = parsed.path(QUrl::FullyDecoded);
    if (decoded.size() >= 2 && isSeparator(decoded.at(0)) && isSeparator(decoded.at(1)))
        return std::nullopt;
    if (path.size() >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1)))
        return std::nullopt;
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

MediaUrlSource mediaUrlSourceOf(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return MediaUrlSource::none;
    // Tested before parsing: an asset path is relative and has no scheme, so further down it would
    // count as refused.
    if (trimmed.startsWith(QLatin1String("assets/")))
        return MediaUrlSource::asset;
    const QUrl parsed(trimmed);
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return localMediaFilePath(trimmed) ? MediaUrlSource::localFile : MediaUrlSource::refused;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty())
        return MediaUrlSource::network;
    return MediaUrlSource::refused;
}

QImage readLocalMediaImage(const QString &url, int size)
{
    const QString trimmed = url.trimmed();
    switch (mediaUrlSourceOf(trimmed)) {
    case MediaUrlSource::asset:
        return assetPicture(trimmed, size).toImage();
    case MediaUrlSource::localFile: {
        // The dereference relies on the classification giving localFile only when this same call
        // returned a path for the same text.
        const QString path = *localMediaFilePath(trimmed);
        // Folders and special files such as pipes are left out, as opening a pipe for reading
        // could block.
        return QFileInfo(path).isFile() ? QImageReader(path).read() : QImage();
    }
    case MediaUrlSource::none:
    case MediaUrlSource::network:
    case MediaUrlSource::refused:
        break;
    }
    return {};
}

void loadMediaImage(const QString &url, int size, QObject *context, std::function<void(const QImage &)> onLoaded,
                    std::function<void()> onFailed, NetworkImageLoader *loader)
{
    const QString trimmed = url.trimmed();
    if (mediaUrlSourceOf(trimmed) == MediaUrlSource::network) {
        (loader ? *loader : NetworkImageLoader::shared())
            .load(QUrl(trimmed), context, std::move(onLoaded), std::move(onFailed));
        return;
    }
    // Only the callback is deferred, not the read. The timer is bound to the context, so a context
    // destroyed before it fires drops the callback.
    const QImage image = readLocalMediaImage(trimmed, size);
    // A later turn in every case, like the network: callers see one order of events.
    QTimer::singleShot(0, context, [image, onLoaded = std::move(onLoaded), onFailed = std::move(onFailed)] {
        if (image.isNull()) {
            if (onFailed)
                onFailed();
        } else if (onLoaded) {
            onLoaded(image);
        }
    });
}

} // namespace ui
