/*
 * Keeps the last selected section in one process-wide variable that starts at projects and is lost
 * at exit.
 */
#include "ui/main_scaffold/desktop_section.h"

namespace ui {

namespace {
DesktopSection g_persistedSection = DesktopSection::projects;
}

DesktopSection persistedMainScaffoldSection()
{
    return g_persistedSection;
}

void setPersistedMainScaffoldSection(DesktopSection section)
{
    g_persistedSection = section;
}

} // namespace ui
