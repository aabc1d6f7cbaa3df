/*
 * Builds the version-check scenes: each one opens the result dialog on a prepared check result
 * and, where install events are given, presses the install button so that the dialog shows that
 * stage of an install. The work sits in a prepare callback stored in the scene, so nothing is
 * shown while the list is being filled.
 */
#include "scenes.h"

#include "support/ui_rig/samples.h"
#include "ui/shell/corvane_app.h"
#include "ui/version/version_check_result_dialog.h"

#include <QPushButton>

namespace {

// An installation that has got as far as `events` say and then waits.
ui::VersionCheckResultDialogOptions installingUpTo(QList<core::AppUpdateProgress> events)
{
    ui::VersionCheckResultDialogOptions options;
    // The events are copied into the callback because it is called only after this function has
    // returned.
    options.install = [events](const core::RemoteAppUpdateAsset &) {
        core::AppUpdateSession session;
        session.progress = std::make_shared<core::AppUpdateProgressStream>();
        for (const core::AppUpdateProgress &event : events)
            session.progress->push(event);
        session.cancel = [] {};
        return session;
    };
    return options;
}

Scene versionScene(const QString &name, core::AppVersionCheckResult check,
                   std::optional<QList<core::AppUpdateProgress>> installEvents = std::nullopt)
{
    Scene scene;
    scene.name = name;
    scene.prepare = [check, installEvents](UiRig &, ui::CorvaneApp &app) {
        ui::VersionCheckResultDialogOptions options;
        // An empty list still counts as given: the button is pressed and the install reports
        // nothing. Without a list the default options stay and the button is left alone.
        if (installEvents)
            options = installingUpTo(*installEvents);
        ui::showVersionCheckResultDialog(app.navigator(), check, options);
        UiRig::settle(50);
        if (installEvents) {
            // Looked up by object name; if the dialog has no such button, the scene stays at the
            // opened dialog.
            if (auto *install = app.findChild<QPushButton *>(QStringLiteral("versionDialogInstall")))
                install->click();
        }
    };
    return scene;
}

} // namespace

void addVersionScenes(QList<Scene> &scenes)
{
    scenes << versionScene(QStringLiteral("version-up-to-date"), sampleVersionCheck(false, false));
    scenes << versionScene(QStringLiteral("version-update"), sampleVersionCheck(true, true));
    scenes << versionScene(QStringLiteral("version-download-only"), sampleVersionCheck(true, false));
    scenes << versionScene(QStringLiteral("version-downloading"), sampleVersionCheck(true, true),
                           QList<core::AppUpdateProgress>{{core::AppUpdateState::downloading, 420, 1000, {}}});
    scenes << versionScene(QStringLiteral("version-failed"), sampleVersionCheck(true, true),
                           QList<core::AppUpdateProgress>{{core::AppUpdateState::downloading, 420, 1000, {}},
                                                          {core::AppUpdateState::failed, 420, 1000,
                                                           QStringLiteral("Download failed with HTTP 503")}});
}
