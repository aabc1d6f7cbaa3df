#include "ui/main_scaffold/section_placeholders.h"

#include "core/session/auth_session_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/empty_state.h"
#include "ui/main_scaffold/shell/panel_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

QLabel *plain(const QString &text, const QString &role = QString())
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("corvaneRole", role);
    return label;
}

// One row of a brief list: a bold title and a secondary line under it.
QWidget *briefRow(const QString &title, const QString &detail)
{
    auto *row = new QFrame;
    row->setProperty("corvaneBox", QStringLiteral("panel"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(2);
    QLabel *name = plain(title);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    if (!detail.isEmpty())
        layout->addWidget(plain(detail, QStringLiteral("secondary")));
    return row;
}

} // namespace

QWidget *buildSectionPlaceholder(const AppLocalizations &t, DesktopSection section,
                                 const core::DeveloperWorkspaceSnapshot &snapshot)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("workspace-section-placeholder"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    switch (section) {
    case DesktopSection::projects:
        if (snapshot.projects.isEmpty()) {
            layout->addWidget(new EmptyState(t.local_empty_no_projects_title(), t.local_empty_no_projects_body()));
            break;
        }
        layout->addWidget(new EmptyState(t.local_tab_projects(), QString()));
        for (const core::WorkspaceProject &project : snapshot.projects)
            layout->addWidget(briefRow(project.name, project.localPath));
        break;
    case DesktopSection::devSetup:
        layout->addWidget(new EmptyState(t.local_tab_dev_setup(), QString()));
        for (const core::DeveloperToolStatus &tool : snapshot.tools)
            layout->addWidget(briefRow(tool.name, tool.versionLabel));
        break;
    case DesktopSection::remoteDevelopment:
        layout->addWidget(new EmptyState(t.local_tab_remote_development(), QString()));
        break;
    case DesktopSection::settings:
        break;
    }
    return new PanelSurface(panel);
}

QWidget *buildSettingsPlaceholder(const AppLocalizations &t, const core::AuthSessionService &session,
                                  SettingsPlaceholderActions actions)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("settings_content"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QString account;
    if (const std::optional<core::AuthenticatedUser> &user = session.user())
        account = user->email;
    layout->addWidget(new EmptyState(t.local_tab_settings(), account));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *organization = new QPushButton(t.corvane_tooltip_switch_org());
    organization->setObjectName(QStringLiteral("settings-switch-organization"));
    QObject::connect(organization, &QPushButton::clicked, organization, [actions] {
        if (actions.switchOrganization)
            actions.switchOrganization();
    });
    auto *logout = new QPushButton(t.corvane_action_logout());
    logout->setObjectName(QStringLiteral("settings-logout"));
    QObject::connect(logout, &QPushButton::clicked, logout, [actions] {
        if (actions.logout)
            actions.logout();
    });
    buttons->addWidget(organization);
    buttons->addWidget(logout);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return panel;
}

} // namespace ui
