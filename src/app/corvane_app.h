#pragma once

#include "app/app_entry.h"

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace app {

// What the app library's entry point runs: creates the application object (once, for the whole
// process) from the entry-point arguments, installs the process's stores and runner, starts the
// start-up sequence and gives the root view, which the engine embeds in the host window; the
// view shows the launch placeholder until the start-up sequence has handed over to the first
// route. The event loop is the engine's. A start while the app runs already hands its deep link
// (or, without one, the request to show the window) over and ends (exit code 0) instead.
// `lifecycle` (may be null) brings the engine's exit and takes the app's teardown.
QWidget *startCorvaneApp(std::vector<std::string> entryPointArguments, CorvaneAppLifecycle *lifecycle = nullptr);

// The main window as the host shows it: the app shell (ui::CorvaneApp), titled "Corvane App",
// at (10, 10), 1280 x 720, on `initialRoute` (none for an empty name).
std::unique_ptr<QMainWindow> createMainWindow(const QString &initialRoute = QStringLiteral("/startup"));

// The main window as it opens, before the start-up sequence has run: on the launch placeholder.
std::unique_ptr<QMainWindow> createLaunchWindow();

} // namespace app
