#pragma once

#include "core/models/workspace_models.h"
#include "tooling/common/tooling_context.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// What nvm-windows needs in the environment of every nvm or node run.
struct NvmContext
{
    QString home; // NVM_HOME: version folders and settings.txt
    QString symlink; // NVM_SYMLINK: the folder of the active node.exe
    QString path; // PATH: home, symlink, then the inherited PATH

    ProcessEnvironment environment() const;
    bool operator==(const NvmContext &) const = default;
};

// nvm-windows and the pinned Node.js: where nvm keeps its files, running nvm and node with the
// environment nvm expects, and the tool status of the catalog entry "nvm". Holds no state:
// every call reads the environment, the settings files and the folders again.
class NvmWindows
{
public:
    NvmWindows(const ToolingContext &context, ExecutableResolver &resolver);

    QCoro::Task<core::DeveloperToolStatus> inspectWindowsNvm();
    QCoro::Task<bool> windowsNvmIsInstalled();
    QCoro::Task<bool> hasPinnedNvmNodejs();
    QCoro::Task<QStringList> loadNvmInstalledVersions();
    QCoro::Task<std::optional<QString>> loadNvmActiveVersion();
    QCoro::Task<std::optional<QString>> runWindowsNvmCommand(QStringList arguments);
    QCoro::Task<std::optional<QString>> runWindowsNodeCommand(QStringList arguments);
    QCoro::Task<std::optional<NvmContext>> windowsNvmContext();
    QCoro::Task<bool> windowsNvmPinnedVersionDirectoryExists();
    QCoro::Task<QStringList> nvmInstalledVersionExecutableCandidates();

    static QString resolveWindowsNvmHome(const QString &nvmExecutablePath);
    static QString resolveWindowsNvmSymlink(const QMap<QString, QString> &settings);
    static QMap<QString, QString> readNvmSettings(const QString &folder);
    static QString joinPathSegments(const QList<std::optional<QString>> &segments);
    static std::optional<QString> normalizeNodeVersionString(const std::optional<QString> &text);
    static bool nodeVersionMatchesPinned(const std::optional<QString> &text);

private:
    const ToolingContext &m_context;
    ExecutableResolver &m_resolver;
};

} // namespace tooling
