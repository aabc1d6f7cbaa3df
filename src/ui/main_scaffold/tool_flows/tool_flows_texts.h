/*
 * Gathers the fixed messages for tool flows that fail, so their wording stays in one place.
 */
#pragma once

#include "ui/main_scaffold/main_scaffold_texts.h"

#include <QString>

namespace ui::tool_flows_texts {

// The tool flows' own log lines.
inline const QString logRefreshFailed =
    QStringLiteral("[MainScaffold] Re-inspecting the tools after an install task failed; the snapshot stays");
inline const QString logGitPatchFailed =
    QStringLiteral("[MainScaffold] Patching the Git status failed; the snapshot stays");
// A reference, not a copy: the text belongs to main_scaffold_texts, and a change there shows here
// too.
inline const QString &logFlowFailed = main_scaffold_texts::logToolFlowFailed;
inline const QString logDockerDesktopDialogFailed =
    QStringLiteral("[MainScaffold] The Docker Desktop confirmation failed");

} // namespace ui::tool_flows_texts
