#pragma once

#include "app/startup/startup_options.h"

#include <QCoroTask>
#include <QStringList>

namespace app {

// The composition root: builds every long-lived service in a fixed order and registers it in
// core::di, which owns it from then on. A type registered already is the one used: its step
// builds and initialises nothing, and what the step does beyond building (forcing a workspace's
// network access, wiring the agent) is done to the registered service. Never throws: a failure
// is logged (and so reported) and gives false, and the caller shows that the app could not
// start.
//
// The teardown at quit runs in reverse registration order, so every service goes before those it
// keeps pointers to: the agent (its parts are its children), the code-server controller, the
// tunnel, the computer's registration, the network access, deep links, the self-update, the
// version check, the tray, support reports, the install queue, the developer workspace, the
// session, the launch context.
QCoro::Task<bool> registerSingletons(QStringList arguments, StartupOptions options = {});

// Workspace mode, before the first screen: signs in with the bootstrap token (or restores the
// stored session), selects the workspace's organization, prepares the workspace defaults and
// starts the workspace agent. Never fails: the start-up screen tries again.
QCoro::Task<void> bootstrapWorkspaceAgentBeforeUi();

// Local mode: creates the tray service; it shows no tray icon. Never fails.
QCoro::Task<void> initializeTrayIconSafely();

} // namespace app
