#pragma once

#include "tooling/progress/tool_install_session.h"

#include <QStringList>

namespace tooling {

class ApplicationCorvaneExtensionService;

// The long operations that install or remove the extension in every editor at once. Both return
// their session at once, without a cancel request; the service must outlive them.
ToolInstallSession installApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service,
                                                      bool reinstall);
ToolInstallSession uninstallApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service);

// The final state and text of each operation from its per-editor result lines.
struct ExtensionSessionEnd
{
    bool success = false;
    QString message;
};
ExtensionSessionEnd installSessionEnd(const QStringList &lines);
ExtensionSessionEnd uninstallSessionEnd(const QStringList &lines);

} // namespace tooling
