#pragma once

#include "tooling/install_queue/tool_install_queue_service.h"

#include <QColor>
#include <QString>

namespace ui {

class AppLocalizations;
struct AppColorPalette;
class Pill;

// The status text of a task as both queue dialogs show it. A running task whose tool's action
// is a start (Docker Desktop, for one) reads "Starting…" rather than "Installing…", and a
// running removal "Uninstalling…".
QString installTaskStatusLabel(const AppLocalizations &localizations, const tooling::ToolInstallTask &task);
// The running part of it, shared with the tool cards' queue badge: a removal reads
// "Uninstalling…", a start "Starting…", anything else "Installing…".
QString installTaskRunningLabel(const AppLocalizations &localizations, const core::DeveloperToolStatus &tool,
                                tooling::ToolInstallTaskKind kind);
QColor installTaskStatusColor(const AppColorPalette &colors, tooling::ToolInstallTaskStatus status);

// The status pill of a task: its label in small bold text on its colour at 14 %.
Pill *makeInstallTaskStatusPill(const AppLocalizations &localizations, const AppColorPalette &colors,
                                const tooling::ToolInstallTask &task, QWidget *parent = nullptr);
void updateInstallTaskStatusPill(Pill *pill, const AppLocalizations &localizations, const AppColorPalette &colors,
                                 const tooling::ToolInstallTask &task);

} // namespace ui
