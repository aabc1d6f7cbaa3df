#include "platform/environment.h"

#include <QDir>
#include <QProcessEnvironment>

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

QString appDataFolder()
{
    QString base = envOr(QStringLiteral("APPDATA"));
    if (base.isEmpty() && !isWindows())
        base = envOr(QStringLiteral("HOME"));
    return joinPath(base, QStringLiteral("application-corvane"));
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
    return joinPath(userProfileFolder(), QStringLiteral(".config"), QStringLiteral("application-corvane"));
}

QString tempFolder()
{
    return QDir::toNativeSeparators(QDir::tempPath());
}

} // namespace platform
