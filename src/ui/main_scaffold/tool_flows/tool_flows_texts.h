#pragma once

#include "tooling/common/tooling_names.h"
#include "ui/main_scaffold/main_scaffold_texts.h"

#include <QString>

namespace ui {

// The tool flows' own log lines and the tool ids and metadata keys they match on.
struct ToolFlowsTexts
{
    static inline const QString logRefreshFailed =
        QStringLiteral("[MainScaffold] Re-inspecting the tools after an install task failed; the snapshot stays");
    static inline const QString logGitPatchFailed =
        QStringLiteral("[MainScaffold] Patching the Git status failed; the snapshot stays");
    static inline const QString &logFlowFailed = MainScaffoldTexts::logToolFlowFailed;
    static inline const QString logDockerDesktopDialogFailed =
        QStringLiteral("[MainScaffold] The Docker Desktop confirmation failed");

    static inline const QString &gitId = tooling::tooling_names::gitToolId;
    static inline const QString &dockerId = tooling::tooling_names::dockerToolId;
    static inline const QString &extensionId = tooling::tooling_names::extensionToolId;

    static inline const QString managerKey = QStringLiteral("manager");
    static inline const QString pluginNameKey = QStringLiteral("pluginName");
    static inline const QString asdfManager = QStringLiteral("asdf");
};

} // namespace ui
