#pragma once

namespace ui {
class CorvaneApp;
class TrayNavigationHandler;
} // namespace ui

namespace app {

// Hands the registered tray service's navigation requests to the window: the settings route
// for the settings section, the home route (the main window) for the developer-setup and
// projects sections. Call once the registry is filled.
ui::TrayNavigationHandler *wireTrayNavigation(ui::CorvaneApp &root);

} // namespace app
