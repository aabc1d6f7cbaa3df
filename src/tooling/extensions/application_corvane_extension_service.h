#pragma once

#include "tooling/docker/code_server_docker_service.h"
#include "tooling/extensions/code_server_controller_port.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ProcessRunner;
}

namespace tooling {

struct ApplicationCorvaneExtensionServiceOptions
{
    // Null: the process-wide runner of the start-up sequence.
    std::shared_ptr<platform::ProcessRunner> processRunner;
    // Null: one built on processRunner with the designed limits.
    std::shared_ptr<const CodeServerDockerService> docker;
    // Used when the manifest names no download; the build-time setting in the app.
    QString defaultVsixUrl;
    // The editor ids worked on, in order.
    QStringList editors = defaultEditors();
    CodeServerControllerLookup codeServerController;
    // Empty: the homepage's extension manifest.
    QUrl manifestUrl;
    // Packaged VSIX files used instead of a download, the first that exists.
    QStringList localVsixCandidates{QStringLiteral("/usr/local/share/brisvale/application-corvane.vsix"),
                                    QStringLiteral("/usr/share/brisvale/application-corvane.vsix")};
    std::chrono::milliseconds lookupTimeout{15000};
    std::chrono::milliseconds editorCommandTimeout{15000};
    std::chrono::milliseconds installTimeout{60000};
    std::chrono::milliseconds codeServerInstallTimeout{180000};
    std::chrono::milliseconds uninstallTimeout{60000};
    std::chrono::milliseconds manifestTimeout{10000};
    std::chrono::milliseconds downloadTimeout{10000};

    static QStringList defaultEditors();
};

struct EditorExtensionStatus
{
    QString editor;
    bool cliAvailable = false;
    bool installed = false;
    std::optional<QString> cliPath;

    bool operator==(const EditorExtensionStatus &) const = default;
};

// A finished editor command.
using EditorCommandResult = DockerCommandResult;

class EditorCommandTimeoutError : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

struct EditorProbeAnswers;

// Installs, removes and inspects the service's editor extension in VS Code, Cursor, Antigravity
// and code-server. The first three are run through their command-line tools; code-server's
// commands run in a throw-away container against the extensions folder that the code-server
// controller shares with every project container. Nothing is cached between calls.
//
// The object must outlive the tasks it starts (the workspace service owns it for the process).
class ApplicationCorvaneExtensionService
{
public:
    using ProgressCallback = std::function<void(const QString &line)>;

    explicit ApplicationCorvaneExtensionService(ApplicationCorvaneExtensionServiceOptions options = {});

    const ApplicationCorvaneExtensionServiceOptions &options() const { return m_options; }

    // What the steps of one inspection share, given to each of the three operations below: each
    // editor's tool is looked up once, the Docker client, daemon and code-server's image are
    // checked once, and each listing of an editor's extensions is read once (a migration that
    // installs into code-server makes the steps after it list afresh). Null: every call looks
    // afresh.
    using SharedProbes = std::shared_ptr<EditorProbeAnswers>;
    SharedProbes newInspectionProbes() const;

    QCoro::Task<QList<EditorExtensionStatus>> inspectEditorExtensionStatuses(SharedProbes probes = {}) const;
    QCoro::Task<std::optional<QString>> getHighestInstalledExtensionVersion(SharedProbes probes = {}) const;
    QCoro::Task<void> migrateLegacyCodeServerExtensionIfNeeded(SharedProbes probes = {}) const;
    // One result line per editor acted on; failures are lines, never raised.
    QCoro::Task<QStringList> installInAvailableEditors(std::optional<QStringList> editorExecutables = {},
                                                       bool forceReinstall = false,
                                                       ProgressCallback onProgress = {}) const;
    QCoro::Task<QStringList> uninstallFromAvailableEditors(ProgressCallback onProgress) const;

    // The editor's command-line tool ("docker:code-server" for code-server), or none.
    QCoro::Task<std::optional<QString>> resolveEditorCli(QString editor, SharedProbes probes = {}) const;
    // Runs a command of the editor's tool; raises EditorCommandTimeoutError and start failures.
    QCoro::Task<EditorCommandResult> runEditorCommand(QString cli, QStringList arguments,
                                                      std::optional<std::chrono::milliseconds> timeout = {},
                                                      bool useSharedExtensionsDirectory = true,
                                                      SharedProbes probes = {}) const;

    // Pure rules, public for their tests.
    static QStringList editorLookupNames(const QString &editor);
    static QStringList editorCliCandidates(const QString &name);
    static int windowsExecutableScore(const QString &name, const QString &path);
    static std::optional<QString> pickPreferredExecutablePath(const QString &name, const QStringList &paths);
    static QStringList parseLookupOutput(const QString &output);
    static bool isCodeServerCli(const QString &cli);
    static int compareSemver(const QString &a, const QString &b);
    // Only an encrypted download may reach the editors; plain http only from this computer
    // itself, which is what local test servers use.
    static bool isAllowedDownloadUrl(const QUrl &url);
    // The version in a "--list-extensions --show-versions" answer, or none.
    static std::optional<QString> parseInstalledVersion(const QString &listOutput);
    // "extension_editors" for the extension's tool status; empty without statuses.
    static QMap<QString, QString> extensionEditorMetadata(const QList<EditorExtensionStatus> &statuses);

private:
    struct InstallTarget
    {
        QString editor;
        QString cliPath;
        std::optional<QString> installedVersion;
    };
    struct RemoteInstallInfo
    {
        std::optional<QString> version;
        std::optional<QString> downloadUrl;
        std::optional<QString> sha256;
    };
    // A VSIX to install, or why there is none: failures travel as values, because g++ 12
    // destroys the frames and temporaries of an exception thrown across a co_await twice.
    struct Vsix
    {
        QString path;
        bool downloaded = false;
        QString error;

        bool obtained() const { return error.isEmpty(); }
        static Vsix failed(QString text) { return Vsix{QString(), false, std::move(text)}; }
    };

    CodeServerControllerPort *controller() const;
    QCoro::Task<QStringList> withCodeServerExtensionsDirectory(QString cli, QStringList arguments,
                                                               bool useShared) const;
    // A listing of the editor's extensions with the editor command limit; none when the command
    // failed to run (timed out, did not start, gave output that is not UTF-8).
    QCoro::Task<std::optional<EditorCommandResult>> listExtensions(QString cli, QStringList arguments, bool useShared,
                                                                   SharedProbes probes) const;
    QCoro::Task<std::optional<EditorCommandResult>> listExtensionsAfresh(QString cli, QStringList arguments,
                                                                         bool useShared, SharedProbes probes) const;
    QCoro::Task<std::optional<QString>> resolveEditorCliAfresh(QString editor, SharedProbes probes) const;
    QCoro::Task<std::optional<QString>> readInstalledExtensionVersion(QString cli, bool useShared,
                                                                      SharedProbes probes = {}) const;
    QCoro::Task<std::optional<QString>> installedExtensionVersion(QString cli, SharedProbes probes) const;
    QCoro::Task<bool> isExtensionInstalled(QString cli, SharedProbes probes = {}) const;
    QCoro::Task<std::optional<QString>> resolveEditorCliByName(QString name) const;
    // One editor's part of the status and version reads; the editors are probed at once.
    QCoro::Task<EditorExtensionStatus> inspectEditorExtensionStatus(QString editor, SharedProbes probes) const;
    QCoro::Task<std::optional<QString>> installedExtensionVersionOf(QString editor, SharedProbes probes) const;
    QCoro::Task<QStringList> installInEditors(QStringList editors, bool forceReinstall, ProgressCallback onProgress,
                                              SharedProbes probes) const;
    QCoro::Task<std::optional<QString>> resolveCommandPath(QString name) const;
    QCoro::Task<QString> installForEditor(InstallTarget target, QString vsixPath, SharedProbes probes) const;
    QCoro::Task<QString> uninstallForEditor(QString editor, QString cli) const;
    QCoro::Task<std::optional<RemoteInstallInfo>> fetchRemoteInstallInfo() const;
    QCoro::Task<Vsix> resolveVsixFile(QString url, QString sha256, ProgressCallback report) const;
    QCoro::Task<Vsix> downloadVsix(QString url, QString sha256) const;

    ApplicationCorvaneExtensionServiceOptions m_options;
    std::shared_ptr<const CodeServerDockerService> m_docker;
};

} // namespace tooling
