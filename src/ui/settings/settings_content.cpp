#include "ui/settings/settings_content.h"
#include "ui/kit/logged_task.h"

#include "core/di.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/settings/corvane_frontend_url.h"
#include "core/shell/native_platform_shell.h"
#include "core/version/app_version_check_service.h"
#include "core/version/app_version_info.h"
#include "platform/app_error.h"
#include "tooling/developer_workspace_service.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/circular_spinner.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/link_opener.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/settings_action_row_loading_skeleton.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/organization/organization_logo.h"
#include "ui/organization/organization_switcher_dialog.h"
#include "ui/pictures/material_icons.h"
#include "ui/settings/default_tool_dialog.h"
#include "ui/settings/settings_parts.h"
#include "ui/settings/settings_texts.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/app_colors.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kSectionGap = 18;
constexpr int kWideSectionGap = 24;
constexpr int kSpinnerSize = 18;

template <typename Service>
Service &fromOptionOrRegistry(Service *given)
{
    if (given)
        return *given;
    if (!core::di.isRegistered<Service>())
        throw platform::AppError(QStringLiteral("A service of the settings is not registered."));
    return core::di.get<Service>();
}

// Runs a task of the settings without anyone awaiting it; its failures are caught inside.
void detach(QCoro::Task<void> task)
{
    Q_UNUSED(task);
}

QCoro::Task<void> logFailures(QCoro::Task<void> task, QString logText)
{
    try {
        co_await std::move(task);
    } catch (...) {
        core::BvLogger::error(logText, std::current_exception());
    }
}

QLabel *iconLabel(const QString &name, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(paintMaterialIcon(name, 20, color, parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

// A still arc while busy: the spinner of the row's trailing place.
QWidget *rowSpinner(const ShimmerScope::Options &motion, const QString &identifier, QWidget *parent)
{
    CircularSpinner::Options options;
    options.reducedMotion = motion.reducedMotion;
    auto *spinner = new CircularSpinner(kSpinnerSize, std::nullopt, options, parent);
    spinner->setObjectName(identifier);
    return spinner;
}

} // namespace

SettingsContent::SettingsContent(Actions actions, Options options, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_options(std::move(options))
    , m_session(fromOptionOrRegistry(m_options.session))
    , m_workspace(fromOptionOrRegistry(m_options.workspace))
{
    setObjectName(QStringLiteral("settings_content"));
    m_workspaceRoot = m_workspace.workspaceRoot();
    readDefaults();
    buildSections();
    rebuildSessionParts();
    refresh();
    connect(&m_session, &core::AuthSessionService::changed, this, &SettingsContent::rebuildSessionParts);
    runLogged(loadWorkspaceSettings(), settings_texts::logLoadFailed);
}

void SettingsContent::readDefaults()
{
    m_defaultToolId = m_workspace.defaultProjectTool().value_or(QStringLiteral("cursor"));
}

std::optional<core::ProjectLaunchToolOption> SettingsContent::selectedInstalledProjectLaunchTool() const
{
    for (const core::ProjectLaunchToolOption &option : m_installed) {
        if (option.executable == m_defaultToolId)
            return option;
    }
    return std::nullopt;
}

void SettingsContent::start(QCoro::Task<void> task)
{
    detach(std::move(task));
}

void SettingsContent::buildSections()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    const QPointer<SettingsContent> self(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_userSection =
        new SettingsSectionBlock(QStringLiteral("local-settings-user-section"), t.local_settings_user_section(), this);
    layout->addWidget(m_userSection);
    layout->addSpacing(kSectionGap);

    // Its gap belongs to it, so a session without an organization leaves no double space.
    auto *organizationHolder = new QWidget(this);
    auto *organizationLayout = new QVBoxLayout(organizationHolder);
    organizationLayout->setContentsMargins(0, 0, 0, kSectionGap);
    m_organizationSection = new SettingsSectionBlock(QStringLiteral("local-settings-organization-section"),
                                                     t.local_settings_organization_section(), organizationHolder);
    organizationLayout->addWidget(m_organizationSection);
    layout->addWidget(organizationHolder);

    auto *workspace = new SettingsSectionBlock(QStringLiteral("local-settings-workspace-section"),
                                               t.local_settings_workspace_section(), this);
    // In a row's box, so the placeholder has the shape of the row that replaces it.
    m_skeletonBox = new QFrame(workspace);
    m_skeletonBox->setObjectName(QStringLiteral("local-settings-default-tool-loading"));
    m_skeletonBox->setProperty("corvaneBox", QStringLiteral("panel"));
    auto *skeletonLayout = new QVBoxLayout(m_skeletonBox);
    skeletonLayout->setContentsMargins(14, 0, 10, 0);
    m_skeleton = new SettingsActionRowLoadingSkeleton(m_options.shimmer, m_skeletonBox);
    skeletonLayout->addWidget(m_skeleton);
    workspace->rows()->addWidget(m_skeletonBox);
    m_defaultToolRow = new SettingsActionRow(QStringLiteral("local-settings-default-tool"), workspace);
    m_defaultToolRow->setTitle(t.local_settings_default_tool());
    m_defaultToolRow->setKeepsImagePlace(true);
    m_defaultToolRow->setTrailing(new MenuButton(
        QStringLiteral("local-settings-default-tool-menu"), t.local_settings_default_tool_actions(),
        {PopupMenuEntry{QStringLiteral("local-settings-default-tool-select"), t.local_settings_default_tool_select()}},
        [self](const QString &) {
            if (self)
                self->start(logFailures(self->selectDefaultProjectTool(), settings_texts::logDefaultToolFailed));
        },
        m_defaultToolRow));
    workspace->rows()->addWidget(m_defaultToolRow);
    m_workspaceRootRow = new SettingsActionRow(QStringLiteral("local-settings-workspace-root"), workspace);
    m_workspaceRootRow->setTitle(t.local_settings_workspace_root());
    m_workspaceRootRow->setImage(QStringLiteral("assets/tech-icons/explorer.png"));
    workspace->rows()->addWidget(m_workspaceRootRow);
    layout->addWidget(workspace);
    layout->addSpacing(kSectionGap);

    auto *links = new SettingsSectionBlock(QStringLiteral("local-settings-links-section"),
                                           t.local_settings_links_section(), this);
    const QColor linkIcon = AppColors::of(this).textSecondary;
    auto *webPanel = new SettingsActionRow(QStringLiteral("local-settings-web-panel"), links);
    webPanel->setTitle(t.local_settings_web_panel_title());
    webPanel->setSubtitle(t.local_settings_web_panel_body());
    webPanel->setImage(QStringLiteral("assets/tech-icons/gitlab.png"));
    webPanel->setTrailing(iconLabel(QStringLiteral("open_in_new"), linkIcon, webPanel));
    webPanel->setTapAction([self] {
        if (self)
            self->openWebPanel();
    });
    links->rows()->addWidget(webPanel);
    auto *wiki = new SettingsActionRow(QStringLiteral("local-settings-wiki"), links);
    wiki->setTitle(t.local_settings_wiki_title());
    wiki->setSubtitle(t.local_settings_wiki_body());
    wiki->setImage(QStringLiteral("assets/tech-icons/documentation.png"));
    wiki->setTrailing(iconLabel(QStringLiteral("open_in_new"), linkIcon, wiki));
    wiki->setTapAction([self] {
        if (self)
            self->openWiki();
    });
    links->rows()->addWidget(wiki);
    layout->addWidget(links);
    layout->addSpacing(kWideSectionGap);

    auto *application =
        new SettingsSectionBlock(QStringLiteral("local-settings-app-section"), t.local_settings_app_section(), this);
    m_updateRow = new SettingsActionRow(QStringLiteral("local-settings-check-for-updates"), application);
    m_updateRow->setTitle(t.local_settings_check_for_updates());
    m_updateRow->setSubtitle(t.local_settings_app_version_label(core::AppVersionInfo::versionLabel()));
    application->rows()->addWidget(m_updateRow);
    layout->addWidget(application);
    layout->addSpacing(kWideSectionGap);

    auto *about = new SettingsSectionBlock(QStringLiteral("local-settings-about-section"), t.settings_about(), this);
    const auto aboutRow = [about](const QString &identifier, const QString &title, const QString &value) {
        auto *row = new SettingsActionRow(identifier, about);
        row->setTitle(title);
        row->setSubtitle(value);
        about->rows()->addWidget(row);
    };
    aboutRow(QStringLiteral("local-settings-about-environment"), t.local_settings_about_environment(),
             settings_texts::environment);
    aboutRow(QStringLiteral("local-settings-about-version"), t.local_settings_about_version(),
             core::AppVersionInfo::version());
    aboutRow(QStringLiteral("local-settings-about-build"), t.local_settings_about_build(),
             core::AppVersionInfo::buildNumber());
    layout->addWidget(about);
}

void SettingsContent::rebuildSessionParts()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    const QPointer<SettingsContent> self(this);

    const std::optional<core::AuthenticatedUser> &user = m_session.user();
    const std::optional<core::UserOrganization> organization = m_session.selectedOrganization();
    // The session notifies often (a refresh starting and ending); what it shows here is built
    // again only when it changed, so a menu open on the card keeps its button.
    QStringList shown;
    if (user)
        shown << user->name << user->email << m_session.resolveBackendMediaUrl(user->avatarUrl);
    shown << QStringLiteral("|");
    if (organization)
        shown << organization->id << organization->name << organization->role
              << QString::number(organization->projectCount) << m_session.resolveBackendMediaUrl(organization->logoUrl);
    if (m_userCard && shown == m_shownSession)
        return;
    m_shownSession = shown;

    delete m_userCard.data();
    QString initials = QStringLiteral("U");
    QString avatarUrl;
    if (user) {
        initials = initialsFromUser(!user->name.trimmed().isEmpty() ? user->name : user->email);
        if (user->avatarUrl)
            avatarUrl = m_session.resolveBackendMediaUrl(user->avatarUrl);
    }
    auto *card = new SettingsActionRow(QStringLiteral("local-settings-user-card"), m_userSection);
    card->setLeading(new SettingsAvatar(initials, avatarUrl, card, m_options.imageLoader));
    card->setTitleStyle(15, QFont::ExtraBold);
    card->setTitle(user ? user->name : t.local_settings_not_signed_in());
    card->setSubtitle(user ? user->email : QString());
    card->setTrailing(new MenuButton(
        QStringLiteral("local-settings-user-menu"), t.corvane_tooltip_open_user_menu(),
        {PopupMenuEntry{QStringLiteral("local-settings-user-edit"), t.corvane_action_edit()},
         PopupMenuEntry{QStringLiteral("local-settings-logout"), t.corvane_action_logout()}},
        [self](const QString &entry) {
            if (!self)
                return;
            if (entry == QLatin1String("local-settings-logout"))
                self->start(self->logout());
            else
                self->start(self->editUserInBrowser());
        },
        card));
    m_userSection->rows()->addWidget(card);
    m_userCard = card;

    delete m_organizationRow.data();
    m_organizationSection->parentWidget()->setVisible(organization.has_value());
    if (organization) {
        auto *row = new SettingsActionRow(QStringLiteral("local-settings-organization"), m_organizationSection);
        row->setLeading(new OrganizationLogo(m_session, *organization, 46, row, m_options.imageLoader));
        row->setTitleStyle(15, QFont::ExtraBold);
        row->setTitle(organization->name);
        row->setSubtitle(
            LocalClientMessages::organizationProjectLine(t, organization->role, organization->projectCount));
        row->setTrailing(iconLabel(QStringLiteral("unfold_more"), AppColors::of(this).textSecondary, row));
        row->setTapAction([self] {
            if (self)
                self->start(self->openOrganizationSwitcher());
        });
        m_organizationSection->rows()->addWidget(row);
        m_organizationRow = row;
    }
}

void SettingsContent::refresh()
{
    m_skeletonBox->setVisible(m_loading);
    refreshDefaultToolRow();
    refreshWorkspaceRootRow();
    refreshUpdateRow();
    Q_EMIT stateChanged();
}

void SettingsContent::refreshDefaultToolRow()
{
    m_defaultToolRow->setVisible(!m_loading && !m_installed.isEmpty());
    const std::optional<core::ProjectLaunchToolOption> selected = selectedInstalledProjectLaunchTool();
    m_defaultToolRow->setSubtitle(selected ? selected->label : QString());
    m_defaultToolRow->setImage(selected ? std::optional<QString>(selected->iconAssetPath) : std::nullopt);
}

void SettingsContent::refreshWorkspaceRootRow()
{
    m_workspaceRootRow->setSubtitle(m_workspaceRoot);
    // The trailing view is replaced only when busy changes: an open menu keeps its button.
    if (m_workspaceRootTrailingBusy == m_workspaceRootBusy)
        return;
    m_workspaceRootTrailingBusy = m_workspaceRootBusy;
    if (m_workspaceRootBusy) {
        m_workspaceRootRow->setTrailing(
            rowSpinner(m_options.shimmer, QStringLiteral("local-settings-workspace-root-busy"), m_workspaceRootRow));
        return;
    }
    const AppLocalizations &t = AppLocalizations::of(this);
    const QPointer<SettingsContent> self(this);
    m_workspaceRootRow->setTrailing(new MenuButton(
        QStringLiteral("local-settings-workspace-root-menu"), t.local_settings_workspace_root_actions(),
        {PopupMenuEntry{QStringLiteral("local-settings-workspace-root-open"),
                        LocalClientMessages::openInFileManagerLabel(t)},
         PopupMenuEntry{QStringLiteral("local-settings-workspace-root-copy"),
                        core::NativePlatformShell::copyPathLabel(t)},
         PopupMenuEntry{QStringLiteral("local-settings-workspace-root-edit"), t.local_settings_workspace_root_edit()}},
        [self](const QString &entry) {
            if (!self)
                return;
            if (entry == QLatin1String("local-settings-workspace-root-open"))
                self->start(logFailures(self->openWorkspaceRootInFileManager(), settings_texts::logOpenFailed));
            else if (entry == QLatin1String("local-settings-workspace-root-copy"))
                self->copyWorkspaceRoot();
            else
                self->start(self->editWorkspaceRoot());
        },
        m_workspaceRootRow));
}

void SettingsContent::refreshUpdateRow()
{
    if (m_updateTrailingBusy == m_checkingForUpdates)
        return;
    m_updateTrailingBusy = m_checkingForUpdates;
    if (m_checkingForUpdates) {
        m_updateRow->setTrailing(
            rowSpinner(m_options.shimmer, QStringLiteral("local-settings-check-for-updates-busy"), m_updateRow));
        m_updateRow->setTapAction({});
        return;
    }
    m_updateRow->setTrailing(iconLabel(QStringLiteral("update"), AppColors::of(this).textSecondary, m_updateRow));
    const QPointer<SettingsContent> self(this);
    m_updateRow->setTapAction([self] {
        if (self)
            self->start(self->checkForUpdates());
    });
}

void SettingsContent::notify(const QString &text)
{
    if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState()) {
        SnackBarRequest request;
        request.text = text;
        messenger->showSnackBar(request);
    }
}

QCoro::Task<void> SettingsContent::loadWorkspaceSettings()
{
    const QPointer<SettingsContent> self(this);
    tooling::DeveloperWorkspaceService *workspace = &m_workspace;
    QList<core::ProjectLaunchToolOption> installed;
    try {
        co_await workspace->reconcileDefaultProjectToolWithInstalled();
        QCoro::Task<QList<core::ProjectLaunchToolOption>> listing = workspace->installedProjectLaunchTools();
        installed = co_await std::move(listing);
    } catch (...) {
        // The rows show what is known; the placeholder must not stay for ever.
        core::BvLogger::error(settings_texts::logLoadFailed, std::current_exception());
    }
    if (!self)
        co_return;
    m_workspaceRoot = m_workspace.workspaceRoot();
    readDefaults();
    m_installed = installed;
    m_loading = false;
    refresh();
}

QCoro::Task<void> SettingsContent::selectDefaultProjectTool()
{
    const QPointer<SettingsContent> self(this);
    if (m_installed.isEmpty())
        co_return;
    QCoro::Task<std::optional<QString>> choosing =
        showDefaultToolDialog(QPointer<QWidget>(this), m_installed, m_defaultToolId);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen || *chosen == m_defaultToolId)
        co_return;
    tooling::DeveloperWorkspaceService *workspace = &m_workspace;
    co_await workspace->setDefaultProjectToolExecutable(*chosen);
    if (!self)
        co_return;
    QCoro::Task<QList<core::ProjectLaunchToolOption>> listing = workspace->installedProjectLaunchTools();
    const QList<core::ProjectLaunchToolOption> installed = co_await std::move(listing);
    if (!self)
        co_return;
    readDefaults();
    m_installed = installed;
    refresh();
}

QCoro::Task<void> SettingsContent::editWorkspaceRoot()
{
    const QPointer<SettingsContent> self(this);
    // The menu is a spinner while a root is stored; a second change cannot start.
    if (m_workspaceRootBusy)
        co_return;
    // A registry service: it outlives the settings, which may go while the root is stored.
    tooling::DeveloperWorkspaceService &workspace = m_workspace;
    const AppLocalizations &t = AppLocalizations::of(this);
    const QString prompt = t.local_settings_workspace_root_picker_prompt();
    const QString refused = t.local_icloud_workspace_picker_rejected();
    const QString updated = t.local_settings_workspace_root_updated();
    const QString gitSetupFailed = t.local_settings_workspace_root_git_setup_failed();
    std::optional<QString> picked;
    try {
        if (m_options.pickDirectory) {
            QCoro::Task<std::optional<QString>> picking = m_options.pickDirectory(m_workspaceRoot, prompt);
            picked = co_await std::move(picking);
        } else {
            const core::NativePlatformShell shell;
            QCoro::Task<std::optional<QString>> picking = shell.pickDirectory(m_workspaceRoot, prompt);
            picked = co_await std::move(picking);
        }
    } catch (...) {
        core::BvLogger::error(settings_texts::logPickerFailed, std::current_exception());
        picked.reset();
    }
    if (!self)
        co_return;
    const QString folder = picked.value_or(QString()).trimmed();
    if (folder.isEmpty())
        co_return;

    m_workspaceRootBusy = true;
    refresh();
    const QString before = workspace.workspaceRoot();
    bool stored = false;
    std::exception_ptr failure;
    try {
        if (m_options.storeWorkspaceRoot) {
            QCoro::Task<bool> storing = m_options.storeWorkspaceRoot(folder);
            stored = co_await std::move(storing);
        } else {
            QCoro::Task<bool> storing = m_workspace.setWorkspaceRoot(folder);
            stored = co_await std::move(storing);
        }
    } catch (...) {
        failure = std::current_exception();
        stored = false;
    }
    // The service takes the root before it sets Git up for it; a failure after that leaves the
    // new root in effect, and everything that holds paths under the old one must follow it.
    const QString after = workspace.workspaceRoot();
    const bool taken = failure && (after != before || after == folder);
    if (failure) {
        core::BvLogger::error(
            taken ? settings_texts::logWorkspaceRootGitSetupFailed : settings_texts::logWorkspaceRootFailed, failure);
    }
    if (!self)
        co_return;
    // The row shows the root in effect, whether or not the new one was taken, and the menu
    // comes back in every case.
    m_workspaceRoot = after;
    m_workspaceRootBusy = false;
    refresh();
    if (!stored && !taken) {
        notify(refused);
        co_return;
    }
    if (m_actions.restartWorkspace)
        m_actions.restartWorkspace(SnapshotRestart{});
    notify(taken ? gitSetupFailed : updated);
}

void SettingsContent::copyWorkspaceRoot()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_workspaceRoot);
    notify(AppLocalizations::of(this).local_settings_workspace_root_copied());
}

QCoro::Task<void> SettingsContent::openWorkspaceRootInFileManager()
{
    const QPointer<SettingsContent> self(this);
    const QString failure = LocalClientMessages::workspaceRootOpenFailureMessage(AppLocalizations::of(this));
    bool opened = false;
    try {
        if (m_options.openInFileManager) {
            QCoro::Task<bool> opening = m_options.openInFileManager(m_workspaceRoot);
            opened = co_await std::move(opening);
        } else {
            const core::NativePlatformShell shell;
            QCoro::Task<bool> opening = shell.openPathInFileManager(m_workspaceRoot, true);
            opened = co_await std::move(opening);
        }
    } catch (...) {
        core::BvLogger::error(settings_texts::logOpenFailed, std::current_exception());
        opened = false;
    }
    if (self && !opened)
        notify(failure);
}

QCoro::Task<void> SettingsContent::openOrganizationSwitcher()
{
    const QPointer<SettingsContent> self(this);
    try {
        if (m_actions.switchOrganization) {
            co_await m_actions.switchOrganization();
            co_return;
        }
        QCoro::Task<std::optional<QString>> choosing =
            showOrganizationSwitcherDialog(QPointer<QWidget>(this), &m_session, m_options.imageLoader);
        const std::optional<QString> chosen = co_await std::move(choosing);
        if (!self || !chosen || *chosen == m_session.selectedOrganizationId().value_or(QString()))
            co_return;
        co_await selectOrganization(*chosen);
    } catch (...) {
        core::BvLogger::error(settings_texts::logOrganizationFailed, std::current_exception());
    }
}

QCoro::Task<void> SettingsContent::selectOrganization(QString organizationId)
{
    const QPointer<SettingsContent> self(this);
    core::AuthSessionService *session = &m_session;
    try {
        co_await session->selectOrganization(organizationId);
    } catch (...) {
        // The selection holds even when the organization's projects failed to load.
        core::BvLogger::error(settings_texts::logOrganizationFailed, std::current_exception());
    }
    if (self)
        rebuildSessionParts();
}

QCoro::Task<void> SettingsContent::editUserInBrowser()
{
    const QPointer<SettingsContent> self(this);
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!navigator)
        co_return;
    const AppLocalizations &t = AppLocalizations::of(this);
    ConfirmDialogOptions options;
    options.title = t.local_settings_edit_user_title();
    options.body = t.local_settings_edit_user_body();
    options.cancelLabel = t.corvane_action_cancel();
    options.confirmLabel = t.local_action_open();
    options.identifier = QStringLiteral("local-settings-edit-user-dialog");
    const QString failure = t.local_settings_account_open_failed();
    const bool confirmed = co_await confirmDialog(QPointer<DialogHost>(navigator->dialogHost()), options);
    if (!self || !confirmed)
        co_return;
    openFrontendPage(m_accountUri, &core::CorvaneFrontendUrl::settingsUri, failure);
}

QCoro::Task<void> SettingsContent::logout()
{
    if (!m_actions.signOut)
        co_return;
    try {
        co_await m_actions.signOut();
    } catch (...) {
        core::BvLogger::error(settings_texts::logLogoutFailed, std::current_exception());
    }
}

bool SettingsContent::openFrontendPage(std::optional<QUrl> &cached, QUrl (*page)(), const QString &failure)
{
    if (!cached) {
        try {
            cached = page();
        } catch (const platform::AppError &) {
            core::BvLogger::info(settings_texts::logFrontendUrlMissing);
        }
    }
    const bool opened = cached && openExternalLink(*cached);
    if (!opened)
        notify(failure);
    return opened;
}

bool SettingsContent::openWebPanel()
{
    return openFrontendPage(m_webPanelUri, &core::CorvaneFrontendUrl::baseUri,
                            AppLocalizations::of(this).local_settings_web_panel_open_failed());
}

bool SettingsContent::openWiki()
{
    return openFrontendPage(m_wikiUri, &core::CorvaneFrontendUrl::wikiUri,
                            AppLocalizations::of(this).local_settings_wiki_open_failed());
}

QCoro::Task<void> SettingsContent::checkForUpdates()
{
    const QPointer<SettingsContent> self(this);
    if (m_checkingForUpdates)
        co_return;
    const QString failure = AppLocalizations::of(this).local_version_check_failed();
    m_checkingForUpdates = true;
    refresh();
    try {
        core::AppVersionCheckService &check = fromOptionOrRegistry(m_options.versionCheck);
        QCoro::Task<std::optional<core::AppVersionCheckResult>> checking = check.checkVersionStatus();
        const std::optional<core::AppVersionCheckResult> result = co_await std::move(checking);
        if (!self)
            co_return;
        Navigator *navigator = rootNavigatorKey.currentState();
        if (result && navigator) {
            const QPointer<DialogHandle> handle =
                showVersionCheckResultDialog(*navigator, *result, m_options.versionDialog);
            co_await dialogResult(handle);
        } else {
            notify(failure);
        }
    } catch (...) {
        core::BvLogger::error(settings_texts::logUpdateCheckFailed, std::current_exception());
        if (self)
            notify(failure);
    }
    if (!self)
        co_return;
    m_checkingForUpdates = false;
    refresh();
}

} // namespace ui
