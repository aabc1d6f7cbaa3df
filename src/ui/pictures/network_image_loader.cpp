/*
 * Fetches images over HTTP with a coroutine and keeps the decoded results in a cost-limited cache
 * keyed by the URL's text. A request is answered from the cache if possible, then checked for its
 * scheme, and only then sent. The coroutine decodes the answer, stores a good image through a
 * callback into the loader and afterwards reports to the caller. It uses the loader's client and
 * cache across its suspension, so the loader must outlive its requests.
 */
#include "ui/pictures/network_image_loader.h"

#include "core/http/backend_http_client.h"
#include "platform/app_error.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

#include <qcorotask.h>

namespace ui {

namespace {

// The parameters are taken by value because the coroutine frame has to own them across co_await; a
// reference to a caller's temporary would dangle on resumption.
QCoro::Task<void> fetch(core::BackendHttpClient *client, QUrl url, qint64 maxBytes, QPointer<QObject> context,
                        std::function<void(const QImage &)> onLoaded, std::function<void()> onFailed,
                        std::function<void(const QImage &)> remember)
{
    QImage image;
    try {
        const core::HttpAnswer answer =
            co_await client->send("GET", url, {}, {}, core::BackendHttpClient::Redirects::noLessSafe);
        // The limit counts the encoded body, not the decoded pixels. Another status or a larger
        // body leaves the image null, which ends in onFailed just like an exception or undecodable
        // data.
        if (answer.status >= 200 && answer.status < 300 && answer.body.size() <= maxBytes) {
            QBuffer buffer;
            buffer.setData(answer.body);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            image = reader.read();
        }
    } catch (const platform::AppError &) {
        image = QImage();
    }
    // Stored before the context is checked, so a picture whose view has gone in the meantime still
    // serves the next request.
    if (!image.isNull())
        remember(image);
    if (!context)
        co_return;
    if (image.isNull()) {
        if (onFailed)
            onFailed();
    } else if (onLoaded) {
        onLoaded(image);
    }
}

} // namespace

NetworkImageLoader::NetworkImageLoader(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_client(std::make_unique<core::BackendHttpClient>(options.timeout))
{
    m_cache.setMaxCost(options.cacheKilobytes);
}

// Defined here, where BackendHttpClient is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
NetworkImageLoader::~NetworkImageLoader() = default;

NetworkImageLoader &NetworkImageLoader::shared()
{
    // Lives for the whole process, like the services; never freed.
    static auto *loader = new NetworkImageLoader();
    return *loader;
}

void NetworkImageLoader::load(const QUrl &url, QObject *context, std::function<void(const QImage &)> onLoaded,
                              std::function<void()> onFailed)
{
    const QPointer<QObject> guard(context);
    const QString key = url.toString();
    if (const QImage *cached = m_cache.object(key)) {
        // Copied because a later insert may evict and delete the cached object before the timer
        // fires. The copy shares its pixel data.
        const QImage image = *cached;
        QTimer::singleShot(0, this, [guard, image, onLoaded] {
            if (guard && onLoaded)
                onLoaded(image);
        });
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        QTimer::singleShot(0, this, [guard, onFailed] {
            if (guard && onFailed)
                onFailed();
        });
        return;
    }
    auto remember = [this, key](const QImage &image) {
        // The cache owns the new image and deletes it on eviction, or at once if it costs more
        // than the whole limit. 100 × 100 pixels of 4 bytes cost 40000 / 1024 = 39; below 1024
        // bytes the division gives 0, so the cost is raised to 1.
        m_cache.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    };
    // The task keeps itself alive until it ends; the loader outlives it (process-wide or the
    // test's own, destroyed only after its requests ended).
    fetch(m_client.get(), url, m_options.maxBodyBytes, guard, std::move(onLoaded), std::move(onFailed),
          std::move(remember));
}

} // namespace ui
