#pragma once

#include <QMainWindow>
#include <memory>

namespace app {

// The app library's entry point, called by the host program with its command line.
// Returns the process exit code once the main window has been closed.
int runCorvaneApp(int argc, char **argv);

// The main window as the host shows it: the app shell (ui::CorvaneApp), titled "Corvane App",
// at (10, 10), 1280 x 720.
std::unique_ptr<QMainWindow> createMainWindow();

} // namespace app
