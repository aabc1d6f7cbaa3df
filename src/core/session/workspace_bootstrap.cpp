/*
 * Supplies the two inputs of the workspace bootstrap sign-in: a device id built from the host and
 * the environment, and a token read from a small file.
 */
#include "core/session/workspace_bootstrap.h"

#include "core/core_names.h"
#include "core/session/workspace_context_names.h"
#include "platform/environment.h"

#include <QFile>
#include <QHostInfo>

namespace core {

namespace {
// A token file is a few hundred bytes; anything far beyond that is not one.
constexpr qint64 kMaxBootstrapTokenBytes = 64 * 1024;
} // namespace

QString workspaceBootstrapDeviceId()
{
    const QString user =
        platform::envOr(QStringLiteral("USER"),
                        platform::envOr(QStringLiteral("USERNAME"), workspace_context_names::bootstrapFallbackUser));
    // Host "build7" and user "ana" give "build7-ana" followed by the suffix.
    return QHostInfo::localHostName() + QLatin1Char('-') + user + core_names::deviceIdSuffix;
}

std::optional<QString> readWorkspaceBootstrapToken(const QString &path)
{
    const QString trimmedPath = path.trimmed();
    if (trimmedPath.isEmpty())
        return std::nullopt;
    QFile file(trimmedPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit tells a full-size file from a larger one: 65536
    // bytes pass, 65537 are refused, and a huge file is not loaded whole.
    QByteArray bytes = file.read(kMaxBootstrapTokenBytes + 1);
    if (bytes.size() > kMaxBootstrapTokenBytes)
        return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString token = QString::fromUtf8(bytes).trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

} // namespace core
