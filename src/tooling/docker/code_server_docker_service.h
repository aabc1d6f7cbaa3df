#pragma once

#include "platform/app_error.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ProcessRunner;
}

namespace tooling {

struct DockerProbeAnswers;

struct CodeServerDockerServiceOptions
{
    // Null: the process-wide runner of the start-up sequence.
    std::shared_ptr<platform::ProcessRunner> processRunner;
    // How long "where docker" is waited for when no fixed client path exists.
    std::chrono::milliseconds lookupTimeout{15000};
    // How long "docker info" may take before the daemon counts as not answering.
    std::chrono::milliseconds daemonProbeTimeout{8000};
    // The throw-away run's limit when its caller gives none.
    std::chrono::milliseconds ephemeralRunTimeout{30000};
    std::chrono::milliseconds pullTimeout{900000};
    int removeAttempts = 5;
    std::chrono::milliseconds removeRetryDelay{500};
    // How often a start refused for a name conflict is repeated (so the client runs one more time).
    int conflictRetries = 3;
    std::chrono::milliseconds conflictRetryDelay{500};
    // Set by sharingProbes(); null: every operation finds the client and asks the daemon anew.
    std::shared_ptr<DockerProbeAnswers> sharedProbes;
};

// A finished Docker command: exit code and both outputs decoded with the system's code page.
struct DockerCommandResult
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// A throw-away run that outlived its limit (its client was killed).
class CodeServerDockerTimeoutError : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

// The one place that talks to the Docker command-line client for code-server: the client's
// location, the daemon, the image, the per-project editor containers and throw-away runs of
// code-server for one command. It keeps no state: every operation finds the client anew, so
// any user may create its own instance. Operations copy what they need when they start, so a
// task may outlive the object that started it.
class CodeServerDockerService
{
public:
    using LineCallback = std::function<void(const QString &line)>;

    explicit CodeServerDockerService(CodeServerDockerServiceOptions options = {});

    // A copy for the steps of one inspection: the client is found, the daemon asked and the
    // image checked once, and every operation of the copy goes by those answers.
    CodeServerDockerService sharingProbes() const;

    QCoro::Task<std::optional<QString>> resolveDockerExecutable() const;
    QCoro::Task<bool> isDockerCliAvailable() const;
    QCoro::Task<bool> isDockerDaemonReachable() const;
    QCoro::Task<bool> isImageAvailable() const;
    // The daemon answers and the image is present.
    QCoro::Task<bool> isCodeServerAvailable() const;
    // code-server's "--version" answer, trimmed; none on a non-zero exit or an empty answer.
    QCoro::Task<std::optional<QString>> readVersion() const;

    // "cv-code-server-" and the slug (with "-" and the id when the id differs), reduced to
    // lower-case a-z, 0-9, "_", "." and "-", at most 48 characters after the prefix.
    static QString containerName(const QString &projectId, const QString &projectSlug);

    QCoro::Task<bool> containerExists(QString name) const;
    // Fails with "Docker-Container "<name>" konnte nicht entfernt werden." when it stays.
    QCoro::Task<void> stopAndRemoveContainer(QString name) const;
    QCoro::Task<void> removeContainerById(QString id) const;
    QCoro::Task<void> ensureRemoteDevDockerNetwork() const;
    // Starts the project's editor container detached; the new container's id.
    QCoro::Task<QString> startDetached(QString bindAddress, QString containerName, QString extensionsDirectory,
                                       int hostPort, QString userDataDirectory, QString workspacePath) const;
    // Runs code-server once in a container that removes itself; host folders named in the
    // arguments are mounted and the arguments rewritten to the container paths. Throws
    // CodeServerDockerTimeoutError when `timeout` (default: the option) passes.
    QCoro::Task<DockerCommandResult> runEphemeral(QStringList codeServerArguments,
                                                  std::optional<std::chrono::milliseconds> timeout = {}) const;
    // Pulls the image, handing every non-blank output line (trimmed) to `onLine`; the exit code.
    QCoro::Task<int> pullImage(LineCallback onLine) const;
    QCoro::Task<QStringList> listManagedContainerNames() const;
    // Removes every container of ours left from an earlier run; does nothing without a daemon.
    QCoro::Task<void> cleanupOrphanedContainers() const;
    // The image pull step of the code-server installation: pull, then verify by the version.
    // 0 for success.
    QCoro::Task<int> runPullStep(LineCallback onLine) const;

    // Pure rules, public for their tests.
    static bool isDockerNameConflict(const QString &detail);
    static std::optional<QString> parseContainerIdFromConflict(const QString &detail);
    // The host path in the form Docker's "-v" takes: trimmed, backslashes as slashes.
    static QString dockerVolumeHostPath(const QString &path);
    // The fixed places of the Windows client, in the order they are tried.
    static QStringList dockerCliCandidates();
    // Code-server arguments rewritten for the container, and the host folders to mount (host
    // path, container path) in mount order.
    struct EphemeralArguments
    {
        QStringList arguments;
        QList<QPair<QString, QString>> mounts;
    };
    static EphemeralArguments translateEphemeralArguments(const QStringList &codeServerArguments);

private:
    CodeServerDockerServiceOptions m_options;
};

} // namespace tooling
