/*
 * Adds pictures of the install queue dialog and of the detail dialog for a failed task. The scenes
 * fill the ToolInstallQueueService from the dependency container with operations that they steer
 * by hand, so the state stays where they leave it. enqueue() links the two sides: the queue
 * receives a function that returns the session, and the scene receives a pointer to the producer
 * behind it. Tasks are queued and reported on first, then the dialog opens; one scene also cancels
 * a task afterwards.
 */
#include "scenes.h"

#include "core/di.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "ui/dev_setup/install_queue/install_queue_dialog.h"
#include "ui/dev_setup/install_queue/install_task_detail_dialog.h"
#include "ui/shell/corvane_app.h"

#include <list>
#include <memory>

namespace {

using State = core::DeveloperToolInstallState;

// Prefers the rig's sample entry for the id and otherwise builds a minimal one. Either way
// executable equals the id, which the cancelling scene relies on to find its task.
core::DeveloperToolStatus sampleTool(const QString &id, const QString &name)
{
    for (const core::DeveloperToolStatus &status : UiRig::sampleToolStatuses()) {
        if (status.executable == id)
            return status;
    }
    core::DeveloperToolStatus status;
    status.name = name;
    status.executable = id;
    status.installLabel = QStringLiteral("Installieren");
    return status;
}

// Operations that stay where the scene puts them: they live as long as the program.
tooling::ToolInstallSessionProducer &keptOperation()
{
    // A list, not a vector: push_back leaves earlier elements in place, so references and pointers
    // already handed out stay valid.
    static std::list<tooling::ToolInstallSessionProducer> operations;
    operations.push_back(tooling::ToolInstallSessionProducer::cancellable(QStringLiteral("Abgebrochen.")));
    return operations.back();
}

tooling::ToolInstallTaskPtr enqueue(const QString &id, const QString &name,
                                    tooling::ToolInstallSessionProducer **operation = nullptr,
                                    tooling::ToolInstallTaskKind kind = tooling::ToolInstallTaskKind::install)
{
    tooling::ToolInstallSessionProducer &producer = keptOperation();
    // Optional: Docker passes no pointer because the scene reports nothing for it.
    if (operation)
        *operation = &producer;
    // The queue works with this copy while the scene reports through the original, so both have to
    // stand for the same operation. The session is only fetched when the queue calls the function.
    const tooling::ToolInstallSessionProducer copy = producer;
    return core::di.get<tooling::ToolInstallQueueService>().enqueue(
        name, [copy] { return copy.session(); }, sampleTool(id, name), kind);
}

// A failed Node.js installation with a few log lines, then Git running and Docker waiting.
tooling::ToolInstallTaskPtr fillQueue()
{
    tooling::ToolInstallSessionProducer *node = nullptr;
    // enqueue() sets node before it returns, so it can be used right away.
    const tooling::ToolInstallTaskPtr failed = enqueue(QStringLiteral("nvm"), QStringLiteral("Node.js (nvm)"), &node);
    node->running(QStringLiteral("Starte: nvm-windows installieren"));
    node->running(QStringLiteral("winget install CoreyButler.NVMforWindows"));
    node->running(QStringLiteral("Lade Installationspaket herunter…"));
    node->finish(State::failure, QStringLiteral("Installation fehlgeschlagen (Exit-Code 1603)."));
    // Gives the queue time to deal with the failure before Git and Docker are added behind it.
    UiRig::settle(50);

    tooling::ToolInstallSessionProducer *git = nullptr;
    enqueue(QStringLiteral("git"), QStringLiteral("Git"), &git);
    enqueue(QStringLiteral("docker"), QStringLiteral("Docker Desktop"));
    git->running(QStringLiteral("Lade Git for Windows herunter (48 %)"));
    UiRig::settle(50);
    // The detail scene needs the failed task; the other callers ignore the result.
    return failed;
}

} // namespace

void addInstallQueueScenes(QList<Scene> &scenes)
{
    Scene queue;
    queue.name = QStringLiteral("install-queue");
    queue.prepare = [](UiRig &, ui::CorvaneApp &app) {
        fillQueue();
        // Left running: the picture is taken while the dialog is open.
        auto *pending = new QCoro::Task<void>(ui::showInstallQueueDialog(QPointer<QWidget>(&app)));
        Q_UNUSED(pending);
        UiRig::settle(100);
    };
    scenes << queue;

    // The dialog follows the queue: the waiting task cancelled while it is open.
    Scene changed;
    changed.name = QStringLiteral("install-queue-cancelled-while-open");
    changed.prepare = [](UiRig &, ui::CorvaneApp &app) {
        fillQueue();
        auto *pending = new QCoro::Task<void>(ui::showInstallQueueDialog(QPointer<QWidget>(&app)));
        Q_UNUSED(pending);
        UiRig::settle(100);
        // The same service that fillQueue() used, so the cancellation reaches the queue the open
        // dialog shows.
        auto &queue = core::di.get<tooling::ToolInstallQueueService>();
        for (const tooling::ToolInstallTaskPtr &task : queue.tasks()) {
            if (task->tool().executable == QLatin1String("docker"))
                queue.cancel(task);
        }
        // Settles again so that the cancellation can reach the dialog before the picture.
        UiRig::settle(100);
    };
    scenes << changed;

    Scene removal;
    removal.name = QStringLiteral("install-queue-removal");
    removal.prepare = [](UiRig &, ui::CorvaneApp &app) {
        // Does not call fillQueue(): this scene adds a single task, of the uninstall kind.
        tooling::ToolInstallSessionProducer *cursor = nullptr;
        enqueue(QStringLiteral("cursor"), QStringLiteral("Uninstall Cursor"), &cursor,
                tooling::ToolInstallTaskKind::uninstall);
        cursor->running(QStringLiteral("winget uninstall Anysphere.Cursor"));
        auto *pending = new QCoro::Task<void>(ui::showInstallQueueDialog(QPointer<QWidget>(&app)));
        Q_UNUSED(pending);
        UiRig::settle(100);
    };
    scenes << removal;

    Scene detail;
    detail.name = QStringLiteral("install-task-detail");
    detail.prepare = [](UiRig &, ui::CorvaneApp &app) {
        // Git and Docker are queued as well, but the dialog is given the failed Node.js task.
        const tooling::ToolInstallTaskPtr failed = fillQueue();
        auto *pending = new QCoro::Task<void>(ui::showInstallTaskDetailDialog(QPointer<QWidget>(&app), failed));
        Q_UNUSED(pending);
        UiRig::settle(100);
    };
    scenes << detail;
}
