#pragma once

#include <QString>

namespace ui {

// The tool flows' own log lines and the tool ids and metadata keys they match on.
struct ToolFlowsTexts
{
    static inline const QString logRefreshFailed =
        QStringLiteral("[MainScaffold] Re-inspecting the tools after an install task failed; the snapshot stays");
    static inline const QString logGitPatchFailed =
        QStringLiteral("[MainScaffold] Patching the Git status failed; the snapshot stays");
    static inline const QString logFlowFailed = QStringLiteral("[MainScaffold] A tool flow failed");
    static inline const QString logDockerDesktopDialogFailed =
        QStringLiteral("[MainScaffold] The Docker Desktop confirmation failed");

    static inline const QString gitId = QStringLiteral("git");
    static inline const QString dockerId = QStringLiteral("docker");
    static inline const QString extensionId = QStringLiteral("application-corvane-extension");

    static inline const QString managerKey = QStringLiteral("manager");
    static inline const QString pluginNameKey = QStringLiteral("pluginName");
    static inline const QString asdfManager = QStringLiteral("asdf");
};

} // namespace ui
