#pragma once

#include "core/models/workspace_models.h"
#include "ui/main_scaffold/desktop_section.h"

#include <functional>

class QWidget;

namespace core {
class AuthSessionService;
}

namespace ui {

class AppLocalizations;

// What a section shows over the snapshot until its own tab takes its place: a panel with the
// section's name and, for projects and the developer setup, the snapshot's rows in brief.
QWidget *buildSectionPlaceholder(const AppLocalizations &t, DesktopSection section,
                                 const core::DeveloperWorkspaceSnapshot &snapshot);

struct SettingsPlaceholderActions
{
    std::function<void()> logout;
    std::function<void()> switchOrganization;
};

// The settings pane until the settings content takes its place: the account, switching the
// organization and logging out.
QWidget *buildSettingsPlaceholder(const AppLocalizations &t, const core::AuthSessionService &session,
                                  SettingsPlaceholderActions actions);

} // namespace ui
