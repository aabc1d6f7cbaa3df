#pragma once

#include "tooling/extensions/code_server_controller_port.h"
#include "tooling/progress/tool_install_session.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tooling {

class ApplicationCorvaneExtensionService;

// The long operations that install or remove the extension in every editor at once. Both return
// their session at once, without a cancel request; the service must outlive them.
ToolInstallSession installApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service,
                                                      bool reinstall);
ToolInstallSession uninstallApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service);

// Reinstalls into the service's editors for a session that another operation runs, each line
// on `progress` unless `cancelled` answers true. Holds the service, so the task may outlive
// the call that started it.
QCoro::Task<QStringList>
reinstallApplicationCorvaneExtensionWithProgress(std::shared_ptr<ApplicationCorvaneExtensionService> service,
                                                 std::shared_ptr<ToolInstallProgressStream> progress,
                                                 std::function<bool()> cancelled);

// The extensions folder the registered code-server controller shares; none without one.
QCoro::Task<std::optional<QString>> sharedCodeServerExtensionsDirectory(CodeServerControllerLookup lookup);

// The final state and text of each operation from its per-editor result lines.
struct ExtensionSessionEnd
{
    bool success = false;
    QString message;
};
ExtensionSessionEnd installSessionEnd(const QStringList &lines);
ExtensionSessionEnd uninstallSessionEnd(const QStringList &lines);

} // namespace tooling
