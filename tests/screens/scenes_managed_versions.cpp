/*
 * Adds two pictures of the managed versions dialog for FVM, one with seven versions and one with
 * none. versionsScene() stores the list in the prepare function, which later opens the dialog on
 * the root navigator's host with the tool described by fvm().
 */
#include "scenes.h"

#include "tooling/catalog/catalog_texts.h"
#include "ui/dev_setup/managed_versions/managed_versions_dialog.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/navigator.h"

namespace {

core::DeveloperToolStatus fvm()
{
    core::DeveloperToolStatus tool;
    tool.executable = QStringLiteral("fvm");
    tool.name = QStringLiteral("FVM");
    tool.category = core::DeveloperToolCategory::versionManager;
    tool.installed = true;
    tool.versionLabel = QStringLiteral("3.2.1");
    tool.installHint = tooling::catalog_texts::fvmHint;
    // Matches the executable, so the entry names itself as the manager.
    tool.metadata.insert(QStringLiteral("manager"), QStringLiteral("fvm"));
    return tool;
}

Scene versionsScene(const QString &name, QStringList versions)
{
    Scene scene;
    scene.name = name;
    scene.prepare = [versions](UiRig &, ui::CorvaneApp &) {
        // Taken from the global navigator key instead of the app argument. Without a current
        // navigator the scene opens no dialog.
        ui::Navigator *navigator = ui::rootNavigatorKey.currentState();
        if (!navigator)
            return;
        ui::openManagedVersionsDialog(*navigator->dialogHost(), fvm(), versions);
        UiRig::settle(50);
    };
    return scene;
}

} // namespace

void addManagedVersionsScenes(QList<Scene> &scenes)
{
    // Enough versions to wrap into a second row of pills.
    scenes << versionsScene(QStringLiteral("managed-versions"),
                            {QStringLiteral("3.24.5"), QStringLiteral("3.22.3"), QStringLiteral("3.19.6"),
                             QStringLiteral("3.16.9"), QStringLiteral("3.13.9"), QStringLiteral("stable"),
                             QStringLiteral("beta")});
    // An empty list still opens the dialog, which then has no versions to show.
    scenes << versionsScene(QStringLiteral("managed-versions-empty"), {});
}
