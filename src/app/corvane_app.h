#pragma once

// The app library's entry point, called by the host program with its command line.
// Returns the process exit code once the main window has been closed.
int runCorvaneApp(int argc, char **argv);
