#pragma once

#include "core/models/workspace_models.h"
#include "platform/app_error.h"
#include "platform/environment.h"
#include "remote/code_server/code_server_instance.h"
#include "tooling/extensions/code_server_controller_port.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class ProcessRunner;
}

namespace remote {

class CodeServerContainers;
class RemoteDevelopmentConfigService;

// A call with an argument the operation cannot work with (a blank project
// slug).
class CodeServerArgumentError : public platform::AppError
{
public:
    CodeServerArgumentError(const QString &name, const QString &problem);
};

// The registry of code-server editors, one per project, each a Docker container
// on this computer, and its state file "code-server-instances.json". "changed"
// is told after a restore of an existing state file, after every stop and after
// every successful start.
class CodeServerControllerService : public QObject, public tooling::CodeServerControllerPort
{
    Q_OBJECT
public:
    struct Options
    {
        // Gives the editors' URLs; an unregistered cloud configuration when null.
        RemoteDevelopmentConfigService *config = nullptr;
        // The Docker runner when null.
        std::shared_ptr<CodeServerContainers> containers;
        // Runs netstat and taskkill; the process default when null.
        std::shared_ptr<platform::ProcessRunner> processRunner;
        // The app's folder (platform::appDataFolder()) when empty.
        QString configDirectory;
        // On Windows a process outside Docker may hold an editor's port after a
        // stop; on other systems the port belongs to Docker.
        bool freePortsAfterStop = platform::isWindows();
        std::chrono::milliseconds readinessTimeout{30000};
        std::chrono::milliseconds readinessPollInterval{200};
    };

    CodeServerControllerService();
    explicit CodeServerControllerService(Options options, QObject *parent = nullptr);
    ~CodeServerControllerService() override;

    // Starts (or restarts) the project's editor and gives the running record.
    // `upstreamPort` is used only when it is a usable editor port
    // (isUsableUpstreamPort).
    QCoro::Task<CodeServerInstance> startLocal(std::optional<QString> projectId, QString localPath, QString projectSlug,
                                               QList<core::WorkspaceRepository> repositories, QString workspaceRoot,
                                               std::optional<int> upstreamPort = std::nullopt);
    QCoro::Task<CodeServerInstance> stopLocal(std::optional<QString> projectId, QString projectSlug);
    // Stops every recorded instance in registry order; the first failure ends the
    // loop.
    QCoro::Task<void> stopAllLocal() override;
    QList<CodeServerInstance> listInstances() const;
    // The extension manager's view of extensionsDirectoryPath().
    QCoro::Task<QString> sharedExtensionsDirectoryPath() override;
    // The folder every editor container mounts as its extensions folder; not created here.
    QString extensionsDirectoryPath() const;
    QCoro::Task<void> restorePersistedState();
    QCoro::Task<bool> isCodeServerImageAvailable();

    QString configDirectoryPath() const;
    QString stateFilePath() const;

    // An integer port 1-65535 other than the agent's own 9400.
    static bool isUsableUpstreamPort(int port);

Q_SIGNALS:
    void changed();

private:
    struct Entry
    {
        QString key;
        CodeServerInstance instance;
    };

    RemoteDevelopmentConfigService &config() const;
    qsizetype indexOf(const QString &key) const;
    void store(const QString &key, const CodeServerInstance &instance);
    QString instanceKeyForSlug(const QString &slug) const;
    int allocateLocalPort() const;
    QString resolveWorkspacePath(const QString &localPath, const QList<core::WorkspaceRepository> &repositories,
                                 const QString &workspaceRoot, const QString &slug) const;
    QCoro::Task<void> resetWorkspaceSessionState(QString userDataFolder);
    void writeEditorSettings(const QString &userDataFolder) const;
    void writeCoderJson(const QString &userDataFolder) const;
    void writeWorkspaceFile(const QString &storageName, const QString &projectFolder, const QString &slug) const;
    // Writes the state file; false (after logging) when it could not be written.
    bool persistState(QString *error) const;
    QCoro::Task<void> abandonStart(QString key, quint64 ticket, QString containerName);

    Options m_options;
    std::unique_ptr<RemoteDevelopmentConfigService> m_fallbackConfig;
    QList<Entry> m_entries;
    // Per key: how many stops have happened, and the ticket of the latest start,
    // so that a start overtaken by a stop or a newer start of the same project
    // never records itself as running.
    QHash<QString, quint64> m_stopCounts;
    QHash<QString, quint64> m_latestStart;
    quint64 m_nextTicket = 0;
};

} // namespace remote
