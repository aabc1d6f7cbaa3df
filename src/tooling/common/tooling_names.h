#pragma once

#include <QString>

namespace tooling::tooling_names {

// Tool ids that the screens and the workspace agent single out. They are stored in tool status
// caches and sent in the agent's answers, so they keep their exact form.
inline const QString gitToolId = QStringLiteral("git");
inline const QString dockerToolId = QStringLiteral("docker");
inline const QString codeServerToolId = QStringLiteral("code-server");
inline const QString extensionToolId = QStringLiteral("application-corvane-extension");

// Metadata keys of a tool status, and the manager that an asdf-managed tool names.
inline const QString managerKey = QStringLiteral("manager");
inline const QString pluginNameKey = QStringLiteral("pluginName");
inline const QString asdfManager = QStringLiteral("asdf");

// The key-value store's key of the tool that opens projects by default.
inline const QString defaultProjectToolKey = QStringLiteral("corvane_default_project_tool");

} // namespace tooling::tooling_names
