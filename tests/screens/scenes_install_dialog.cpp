/*
 * Adds pictures of the install dialog during a clone, after a failure and after a success, and of
 * the Docker Desktop confirmation in two sizes. No tool is installed: a session producer created
 * by the scene plays a list of progress events into the open dialog. The failed and succeeded
 * scenes extend the running one by a final event and also open the log. The order in installScene
 * matters: show the dialog, report the events, settle, then look for the log button.
 */
#include "scenes.h"

#include "tooling/progress/tool_install_session.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_confirm_dialog.h"
#include "ui/dev_setup/install_dialog/install_tool_dialog.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"

#include <QPushButton>

namespace {

using core::DeveloperToolInstallState;
using tooling::InstallProgressStep;
using Status = tooling::InstallProgressStepStatus;

// Keeps ids, labels and order the same from event to event, so successive reports describe the
// same five steps and differ only in their statuses.
QList<InstallProgressStep> cloneSteps(Status repositories, Status web, Status api, Status cli, Status links)
{
    return {{QStringLiteral("load-repos"), QStringLiteral("Repositories laden"), repositories},
            {QStringLiteral("repo:web"), QStringLiteral("web klonen"), web},
            {QStringLiteral("repo:api"), QStringLiteral("api klonen"), api},
            {QStringLiteral("cv-cli"), QStringLiteral("cv CLI prüfen"), cli},
            {QStringLiteral("config-links"), QStringLiteral("Konfiguration verknüpfen"), links}};
}

// The dialog for a clone that has got as far as `events` and then waits. It is shown straight
// on the host, so a success stays in the picture instead of closing it.
Scene installScene(const QString &name, QList<tooling::ToolInstallProgress> events, bool showLog)
{
    Scene scene;
    scene.name = name;
    scene.prepare = [events, showLog](UiRig &, ui::CorvaneApp &app) {
        // On the heap because the session has to go on after prepare returns, while the picture is
        // taken.
        auto *producer = new tooling::ToolInstallSessionProducer(
            tooling::ToolInstallSessionProducer::cancellable(QStringLiteral("Klonen abgebrochen.")));
        ui::InstallToolDialogOptions options;
        options.reducedMotion = true;
        options.host = app.navigator().dialogHost();
        const ui::AppLocalizations &t = app.localizations();
        auto *dialog = new ui::InstallToolDialog(t.local_clone_project_title(QStringLiteral("Kundenportal")),
                                                 producer->session(), t, options);
        // destroyed is emitted from the QObject base destructor, after the dialog's own destructor
        // has run. The producer thus outlives the dialog code that may still use its session.
        QObject::connect(dialog, &QObject::destroyed, [producer] { delete producer; });
        ui::DialogOptions dialogOptions;
        dialogOptions.barrierDismissible = false;
        dialogOptions.identifier = QStringLiteral("local-install-tool-dialog");
        app.navigator().showDialog(dialog, dialogOptions);
        // Reported once the dialog is showing, so the events arrive as live updates and in list
        // order.
        for (const tooling::ToolInstallProgress &event : events)
            producer->report(event);
        UiRig::settle(50);
        if (showLog) {
            // Found by object name. If there is no such button, the scene goes on with the log as
            // it is.
            if (auto *toggle = dialog->findChild<QPushButton *>(QStringLiteral("local-install-log-toggle")))
                toggle->click();
        }
        UiRig::settle(50);
    };
    return scene;
}

// Without steps the event carries a message and an empty step list, as for the "Klone web nach"
// line below.
tooling::ToolInstallProgress running(const QString &message, QList<InstallProgressStep> steps = {})
{
    return {message, DeveloperToolInstallState::running, std::move(steps), std::nullopt};
}

} // namespace

void addInstallDialogScenes(QList<Scene> &scenes)
{
    // Four events. The last one leaves the repositories loaded, web done, api skipped, the cv CLI
    // running and the links pending.
    const QList<tooling::ToolInstallProgress> underWay{
        running(QStringLiteral("Repositories werden geladen…"),
                cloneSteps(Status::running, Status::pending, Status::pending, Status::pending, Status::pending)),
        running(QStringLiteral("2 Repositories gefunden."),
                cloneSteps(Status::done, Status::running, Status::pending, Status::pending, Status::pending)),
        running(
            QStringLiteral("Klone web nach C:\\Users\\dev\\Documents\\application-corvane\\acme\\kundenportal\\web…")),
        running(QStringLiteral("web geklont."),
                cloneSteps(Status::done, Status::done, Status::skipped, Status::running, Status::pending)),
    };
    scenes << installScene(QStringLiteral("install-dialog-running"), underWay, false);

    // A copy, so the fifth event added here does not show up in underWay, which the success scene
    // starts from again.
    QList<tooling::ToolInstallProgress> failed = underWay;
    failed << tooling::ToolInstallProgress{
        QStringLiteral("cv CLI konnte nicht installiert werden: winget wurde nicht gefunden."),
        DeveloperToolInstallState::failure,
        cloneSteps(Status::done, Status::done, Status::skipped, Status::failed, Status::pending), std::nullopt};
    scenes << installScene(QStringLiteral("install-dialog-failed"), failed, true);

    QList<tooling::ToolInstallProgress> succeeded = underWay;
    succeeded << tooling::ToolInstallProgress{
        QStringLiteral("Projekt ist bereit."), DeveloperToolInstallState::success,
        cloneSteps(Status::done, Status::done, Status::skipped, Status::done, Status::done), std::nullopt};
    scenes << installScene(QStringLiteral("install-dialog-succeeded"), succeeded, true);

    // Docker Desktop waiting for its own confirmation window, in front of the install.
    for (const QSize size : {QSize(1280, 720), QSize(860, 640)}) {
        Scene confirm;
        // The width keeps the two names apart: they end in -1280 and -860.
        confirm.name = QStringLiteral("install-dialog-docker-desktop-confirm-%1").arg(size.width());
        confirm.size = size;
        confirm.prepare = [](UiRig &, ui::CorvaneApp &app) {
            // The task stays allocated after prepare returns, because the dialog is still waiting
            // for an answer when the picture is taken.
            new QCoro::Task<void>(ui::showDockerDesktopConfirmDialog(app.navigator().dialogHost()));
            UiRig::settle(50);
        };
        scenes << confirm;
    }
}
