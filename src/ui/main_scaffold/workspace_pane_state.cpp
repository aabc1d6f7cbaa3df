/*
 * Derives the pane's state from the inputs alone, with the settings section taking precedence over
 * every load flag.
 */
#include "ui/main_scaffold/workspace_pane_state.h"

namespace ui {

WorkspacePaneState workspacePaneState(const WorkspacePaneInputs &in)
{
    if (in.section == DesktopSection::settings)
        return WorkspacePaneState::settings;
    const bool visiblyLoading = in.isInitialLoading || (in.isReloading && !in.isQuietReload);
    if (!in.hasSnapshot && visiblyLoading)
        return in.section == DesktopSection::projects ? WorkspacePaneState::skeleton : WorkspacePaneState::spinner;
    if (!in.hasSnapshot && !in.isInitialLoading && !in.isReloading && !in.isQuietReload && in.hasError)
        return WorkspacePaneState::loadFailed;
    if (in.hasSnapshot)
        return WorkspacePaneState::content;
    // Reached without a snapshot when no error is held, or during a quiet reload, which also keeps
    // an earlier error off the pane.
    return WorkspacePaneState::spinner;
}

bool showsReloadBar(const WorkspacePaneInputs &in)
{
    return in.hasSnapshot && in.isReloading && !in.isQuietReload;
}

} // namespace ui
