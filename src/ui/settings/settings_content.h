#pragma once

#include "core/models/workspace_models.h"
#include "ui/kit/shimmer.h"
#include "ui/main_scaffold/workspace_snapshot_notifier.h"
#include "ui/version/version_check_result_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace core {
class AuthSessionService;
class AppVersionCheckService;
} // namespace core

namespace tooling {
class DeveloperWorkspaceService;
}

namespace ui {

class SettingsActionRow;
class SettingsSectionBlock;
class SettingsActionRowLoadingSkeleton;
class NetworkImageLoader;

// What the owner of the settings hands them: its sign-out (required), its organization switch
// and its snapshot restart (both optional).
struct SettingsContentActions
{
    std::function<QCoro::Task<void>()> signOut;
    // Empty: the settings show the switcher and select the organization in the session.
    std::function<QCoro::Task<void>()> switchOrganization;
    // Empty: a new workspace root reloads nothing.
    std::function<void(SnapshotRestart)> restartWorkspace;
};

// Asks the user for a folder, starting at `initial`: the chosen folder, or none.
using DirectoryPicker = std::function<QCoro::Task<std::optional<QString>>(QString initial, QString description)>;

struct SettingsContentOptions
{
    // Null: the registry's.
    core::AuthSessionService *session = nullptr;
    tooling::DeveloperWorkspaceService *workspace = nullptr;
    core::AppVersionCheckService *versionCheck = nullptr;
    // Empty: the operating system's folder picker (NativePlatformShell).
    DirectoryPicker pickDirectory;
    // Stores a new root; empty: the developer workspace service's setWorkspaceRoot.
    std::function<QCoro::Task<bool>(QString)> storeWorkspaceRoot;
    // Opens a folder in the file manager, creating it when missing; empty: NativePlatformShell's.
    std::function<QCoro::Task<bool>(QString)> openInFileManager;
    VersionCheckResultDialogOptions versionDialog;
    ShimmerScope::Options shimmer;
    NetworkImageLoader *imageLoader = nullptr;
};

// The settings: the signed-in user, the selected organization, the default project tool and
// the workspace root, the web front end's links, the update check and the app's version. The
// same view serves the main window's settings section and the stand-alone settings screen;
// they differ only in the actions they give it. It follows the session by itself.
class SettingsContent : public QWidget
{
    Q_OBJECT

public:
    using Actions = SettingsContentActions;
    using Options = SettingsContentOptions;

    explicit SettingsContent(Actions actions, Options options = {}, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isWorkspaceRootBusy() const { return m_workspaceRootBusy; }
    bool isCheckingForUpdates() const { return m_checkingForUpdates; }
    QString workspaceRoot() const { return m_workspaceRoot; }
    QString defaultToolId() const { return m_defaultToolId; }
    const QList<core::ProjectLaunchToolOption> &installedLaunchTools() const { return m_installed; }
    // The installed tool that is the default; none when the default is not installed.
    std::optional<core::ProjectLaunchToolOption> selectedInstalledProjectLaunchTool() const;

    QCoro::Task<void> loadWorkspaceSettings();
    QCoro::Task<void> selectDefaultProjectTool();
    QCoro::Task<void> editWorkspaceRoot();
    void copyWorkspaceRoot();
    QCoro::Task<void> openWorkspaceRootInFileManager();
    QCoro::Task<void> openOrganizationSwitcher();
    QCoro::Task<void> selectOrganization(QString organizationId);
    QCoro::Task<void> editUserInBrowser();
    QCoro::Task<void> logout();
    bool openWebPanel();
    bool openWiki();
    QCoro::Task<void> checkForUpdates();

Q_SIGNALS:
    // After every change of the settings' own state (loading, busy, checking, values).
    void stateChanged();

private:
    void buildSections();
    void rebuildSessionParts();
    void refresh();
    void refreshDefaultToolRow();
    void refreshWorkspaceRootRow();
    void refreshUpdateRow();
    void readDefaults();
    void notify(const QString &text);
    void start(QCoro::Task<void> task);
    bool openFrontendPage(std::optional<QUrl> &cached, QUrl (*page)(), const QString &failure);

    Actions m_actions;
    Options m_options;
    core::AuthSessionService &m_session;
    tooling::DeveloperWorkspaceService &m_workspace;

    bool m_loading = true;
    bool m_workspaceRootBusy = false;
    bool m_checkingForUpdates = false;
    QString m_workspaceRoot;
    QString m_defaultToolId = QStringLiteral("cursor");
    QList<core::ProjectLaunchToolOption> m_installed;

    std::optional<QUrl> m_webPanelUri;
    std::optional<QUrl> m_wikiUri;
    std::optional<QUrl> m_accountUri;

    QStringList m_shownSession;
    SettingsSectionBlock *m_userSection = nullptr;
    QPointer<QWidget> m_userCard;
    SettingsSectionBlock *m_organizationSection = nullptr;
    QPointer<QWidget> m_organizationRow;
    QWidget *m_skeletonBox = nullptr;
    SettingsActionRowLoadingSkeleton *m_skeleton = nullptr;
    SettingsActionRow *m_defaultToolRow = nullptr;
    SettingsActionRow *m_workspaceRootRow = nullptr;
    std::optional<bool> m_workspaceRootTrailingBusy;
    SettingsActionRow *m_updateRow = nullptr;
    std::optional<bool> m_updateTrailingBusy;
};

} // namespace ui
