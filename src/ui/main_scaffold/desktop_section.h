#pragma once

#include <QString>

namespace ui {

// The main window's sections, in the sidebar's order.
enum class DesktopSection { projects, remoteDevelopment, devSetup, settings };

// The section every main window starts on: the one selected last in this process, so a window
// opened again after a sign-out and a new sign-in shows where the developer left off.
DesktopSection persistedMainScaffoldSection();
void setPersistedMainScaffoldSection(DesktopSection section);

} // namespace ui
