#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

namespace app {

// What the app library's entry point runs: creates the application object (once, for the whole
// process) from the entry-point arguments, installs the process's stores and runner, and gives
// the root view, which the engine embeds in the host window. The event loop is the engine's.
QWidget *startCorvaneApp(std::vector<std::string> entryPointArguments);

// The main window as the host shows it: the app shell (ui::CorvaneApp), titled "Corvane App",
// at (10, 10), 1280 x 720.
std::unique_ptr<QMainWindow> createMainWindow();

} // namespace app
