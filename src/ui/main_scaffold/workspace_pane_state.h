#pragma once

#include "ui/main_scaffold/desktop_section.h"

namespace ui {

// What the content area under the top bar shows.
enum class WorkspacePaneState {
    // Placeholder project cards while the projects section has nothing to show yet.
    skeleton,
    // A centred progress indicator: the other sections while loading, or nothing known yet.
    spinner,
    // No snapshot and the last load failed: Reload and Go to login.
    loadFailed,
    // The section over the snapshot.
    content,
    // The settings pane, which needs no snapshot.
    settings,
};

struct WorkspacePaneInputs
{
    DesktopSection section = DesktopSection::projects;
    bool hasSnapshot = false;
    bool isInitialLoading = false;
    bool isReloading = false;
    bool isQuietReload = false;
    bool hasError = false;
};

WorkspacePaneState workspacePaneState(const WorkspacePaneInputs &inputs);

// The 2-pixel bar over the content while a visible reload runs.
bool showsReloadBar(const WorkspacePaneInputs &inputs);

} // namespace ui
