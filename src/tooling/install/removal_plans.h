#pragma once

#include "tooling/install/install_step.h"

#include <QList>
#include <QString>

namespace tooling {

// Whether the developer setup offers a removal for the tool.
bool supportsToolUninstall(const QString &toolId);
// The removal plan: the asdf plug-in removal for "asdf-plugin-<name>", else the fixed plan.
QList<InstallStep> resolveUninstallationSteps(const QString &toolId);
// The fixed removal plan of one id; empty for an id that cannot be removed.
QList<InstallStep> windowsUninstallationStepsFor(const QString &toolId);

} // namespace tooling
