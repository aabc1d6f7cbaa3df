#include "platform/environment.h"

#include "platform/platform_names.h"
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace platform {

std::optional<QString> envValue(const QString &name)
{
    // Read through qgetenv-style access each time: tests change the environment at run time.
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

QString envOr(const QString &name, const QString &fallback)
{
    const auto value = envValue(name);
    if (!value || value->isEmpty())
        return fallback;
    return *value;
}

QString joinPath(const QStringList &parts)
{
    const QChar sep = QDir::separator();
    auto isSep = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    QString result;
    for (const QString &raw : parts) {
        if (raw.isEmpty())
            continue;
        if (result.isEmpty()) {
            result = raw;
            continue;
        }
        QString part = raw;
        while (!part.isEmpty() && isSep(part.front()))
            part.remove(0, 1);
        while (!result.isEmpty() && isSep(result.back()) && result.size() > 1)
            result.chop(1);
        if (!(result.size() == 1 && isSep(result.front())))
            result += sep;
        result += part;
    }
    return result;
}

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// "C:" for "C:\Users\x", "\\server\share" for a UNC path; empty when there is neither.
QString windowsRoot(const QString &path)
{
    if (path.size() >= 2 && path[0].isLetter() && path[1] == QLatin1Char(':'))
        return path.left(2);
    if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        const qsizetype server = path.indexOf(QRegularExpression(QStringLiteral("[\\\\/]")), 2);
        if (server < 0)
            return {};
        const qsizetype share = path.indexOf(QRegularExpression(QStringLiteral("[\\\\/]")), server + 1);
        return share < 0 ? path : path.left(share);
    }
    return {};
}

// A Windows path that names one place whatever the current folder: a drive and a separator,
// or a UNC share.
bool isWindowsAbsolute(const QString &path)
{
    if (path.size() >= 3 && path[0].isLetter() && path[1] == QLatin1Char(':') && isSeparator(path[2]))
        return true;
    return path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1]) && !windowsRoot(path).isEmpty();
}

QString joinWith(QChar separator, const QString &folder, const QString &name)
{
    QString result = folder;
    while (!result.isEmpty() && isSeparator(result.back()))
        result.chop(1);
    return result + separator + name;
}

} // namespace

QString appDataFolderFor(PathStyle style, const std::optional<QString> &appData, const std::optional<QString> &home,
                         const QString &currentFolder)
{
    const QString &name = platform_names::appFolder;
    if (style == PathStyle::posix) {
        for (const std::optional<QString> &base : {appData, home}) {
            if (base && base->startsWith(QLatin1Char('/')))
                return joinWith(QLatin1Char('/'), *base, name);
        }
        return QLatin1Char('/') + name;
    }
    const QChar separator = QLatin1Char('\\');
    const QString value = appData.value_or(QString());
    if (isWindowsAbsolute(value))
        return joinWith(separator, QDir::toNativeSeparators(value).replace(QLatin1Char('/'), separator), name);
    // The root of the current drive. Spelled with its drive, so that the folder stays the same
    // when the current folder changes later.
    const QString drive = windowsRoot(currentFolder).replace(QLatin1Char('/'), separator);
    const QString rooted =
        !value.isEmpty() && isSeparator(value[0]) && (value.size() < 2 || !isSeparator(value[1])) ? value : QString();
    if (drive.isEmpty()) {
        // No drive to stand on (the current folder is unknown): the system drive's usual
        // letter, rather than a folder relative to wherever the app runs.
        return joinWith(separator, QStringLiteral("C:") + QString(rooted).replace(QLatin1Char('/'), separator), name);
    }
    return joinWith(separator, drive + QString(rooted).replace(QLatin1Char('/'), separator), name);
}

QString appDataFolder()
{
    const QString folder = appDataFolderFor(nativePathStyle(), envValue(QStringLiteral("APPDATA")),
                                            envValue(QStringLiteral("HOME")), QDir::currentPath());
    return QDir::toNativeSeparators(folder);
}

QString userProfileFolder()
{
    QString profile = envOr(QStringLiteral("USERPROFILE"));
    if (profile.isEmpty() && !isWindows())
        profile = envOr(QStringLiteral("HOME"));
    return profile.isEmpty() ? QStringLiteral(".") : profile;
}

QString appConfigFolder()
{
    return joinPath(userProfileFolder(), platform_names::configFolder, platform_names::appFolder);
}

QString tempFolder()
{
    return QDir::toNativeSeparators(QDir::tempPath());
}

} // namespace platform
