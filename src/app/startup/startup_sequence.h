#pragma once

#include "app/startup/startup_options.h"

#include <QCoroTask>
#include <QStringList>

namespace app {

// The composition root: builds every long-lived service in a fixed order and registers it in
// core::di. Each registration is guarded (a type registered already is kept); the steps that
// build and initialise a service before their guard run all the same. Never throws: a failure
// is logged (and so reported) and gives false, and the caller shows that the app could not
// start.
QCoro::Task<bool> registerSingletons(QStringList arguments, StartupOptions options = {});

// Workspace mode, before the first screen: signs in with the bootstrap token (or restores the
// stored session), selects the workspace's organization, prepares the workspace defaults and
// starts the workspace agent. Never fails: the start-up screen tries again.
QCoro::Task<void> bootstrapWorkspaceAgentBeforeUi();

// Local mode: creates the tray service; it shows no tray icon. Never fails.
QCoro::Task<void> initializeTrayIconSafely();

} // namespace app
