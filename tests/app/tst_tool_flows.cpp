/*
 * Checks what the tool flows do to the install queue, the workspace snapshot, the stored statuses
 * and the notices shown to the user. Tests build a Bench, which wires the flows to a real
 * workspace service and queue over a scripted process runner, and records dialogs and notices
 * instead of showing them. Work enters either by calling a flow directly or by ending a queued
 * task through its session producer; the results are then read from the bench's records. Scripted
 * answers, a blocked queue and dialog replies must be in place before the flow starts. Much of the
 * work runs in coroutines, so many checks wait on the event loop.
 */
#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "core/version/app_version_info.h"
#include "support/await_task.h"
#include "support/ui_rig/ui_rig.h"
#include "tooling/catalog/tool_status_cache.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/git/git_messages.h"
#include "tooling/git/git_texts.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/progress/tool_install_progress.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/main_scaffold/tool_flows/tool_flows.h"
#include "ui/main_scaffold/workspace_snapshot_notifier.h"

#include <QCoroTimer>
#include <QSet>
#include <QtTest>

using core::DeveloperToolInstallState;
using core::DeveloperToolStatus;
using tooling::ToolInstallTaskPtr;
using tooling::ToolInstallTaskStatus;

// Lets the enum travel through QTest's data columns, which store values as QVariant. The macro has
// to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(core::DeveloperToolInstallState)

namespace {

using namespace std::chrono_literals;

// The rig's scripted runner, except that requests naming a held word wait until it is released:
// an inspection that takes its time, as a real one does.
class GatedRunner : public platform::ProcessRunner
{
public:
    explicit GatedRunner(std::shared_ptr<platform::ProcessRunner> inner)
        : m_inner(std::move(inner))
    {
    }

    // A held word affects requests that arrive later as well as those already waiting, because
    // each request looks at the set again on every poll. With no word held, requests pass straight
    // to the inner runner.
    void hold(const QString &word) { m_held.insert(word); }
    void release(const QString &word) { m_held.remove(word); }
    // Counts waiting requests, not held words: two requests that name the same word count as two.
    int waiting() const { return m_waiting; }

    // Parks the request while a held word matches, then forwards it unchanged. Waiting is a 5 ms
    // poll on the event loop, so a release takes effect only once the test lets the loop run.
    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) override
    {
        // Remembers that this request is in m_waiting, so that many polls raise the count once and
        // the matching decrement below happens only for a request that did wait.
        bool counted = false;
        while (isHeld(request)) {
            if (!counted)
                ++m_waiting;
            counted = true;
            co_await QCoro::sleepFor(5ms);
        }
        if (counted)
            --m_waiting;
        // The request is moved only here, after the last isHeld check, since that check still
        // needs its program and arguments.
        platform::ProcessResult result = co_await m_inner->run(std::move(request));
        co_return result;
    }

private:
    bool isHeld(const platform::ProcessRequest &request) const
    {
        for (const QString &word : m_held) {
            // Matches a case-sensitive substring of the program or of the arguments joined by
            // spaces. Holding "claude" therefore stops both a program path containing it and a
            // call that merely passes it as an argument.
            if (request.program.contains(word) || request.arguments.join(QLatin1Char(' ')).contains(word))
                return true;
        }
        return false;
    }

    std::shared_ptr<platform::ProcessRunner> m_inner;
    QSet<QString> m_held;
    int m_waiting = 0;
};

// The main window as far as the flows see it: it exists, and it holds the English table.
class Window : public QWidget, public ui::l10n::LocalizationScope
{
public:
    const ui::AppLocalizations &localizations() const override { return m_table; }

private:
    ui::AppLocalizationsEn m_table;
};

// One recorded bottom notification. The callbacks are kept and not run, so a test can play the
// user's tap or dismissal whenever it wants.
struct Notice
{
    QString message;
    std::function<void()> open;
    std::function<void()> closed;
};

// Looks the tool up by executable, not by display name. An id that is not among the samples still
// gives a usable status, with the id as both name and executable.
DeveloperToolStatus sampleTool(const QString &id)
{
    for (const DeveloperToolStatus &status : UiRig::sampleToolStatuses()) {
        if (status.executable == id)
            return status;
    }
    DeveloperToolStatus status;
    status.name = id;
    status.executable = id;
    return status;
}

// Works on its own copy of the list, so the caller's list keeps its Git entry.
QList<DeveloperToolStatus> withoutGit(QList<DeveloperToolStatus> tools)
{
    tools.removeIf([](const DeveloperToolStatus &status) { return status.executable == QLatin1String("git"); });
    return tools;
}

// The tool flows of one window over the real developer workspace service (on the rig's
// scripted runner and store) and a real install queue, with every dialog and notice faked.
struct Bench
{
    // Declared first because the runner's initializer below reads rig.runner, and because members
    // are destroyed in reverse order: the rig's store must outlive the workspace service that
    // points to it.
    UiRig rig;
    std::shared_ptr<GatedRunner> runner = std::make_shared<GatedRunner>(rig.runner);
    std::unique_ptr<tooling::DeveloperWorkspaceService> workspace;
    tooling::ToolInstallQueueService queue;
    std::unique_ptr<Window> window = std::make_unique<Window>();
    // Counts calls of the notifier's handOver function after the bench is set up.
    int handOvers = 0;
    std::unique_ptr<ui::WorkspaceSnapshotNotifier> holder;

    // The fakes' records and answers.
    QList<ui::ConfirmDialogOptions> confirmations;
    // Read when a question is asked, so it has to be set before the flow is started. The same
    // answer goes to every question.
    bool confirmAnswer = false;
    QList<Notice> notices;
    QStringList snackBars;
    QList<ToolInstallTaskPtr> detailsOpened;
    int dockerDialogs = 0;
    // Stays true once set, so a dialog opened afterwards closes immediately.
    bool dockerDialogClosed = false;
    // Keeps the queue busy, so what a flow queues stays queued and no installer runs.
    std::optional<tooling::ToolInstallSessionProducer> blocker;

    // Declared last and so destroyed first, while the workspace, queue, holder and window it was
    // given as raw pointers still exist.
    std::unique_ptr<ui::ToolFlows> flows;

    Bench()
    {
        // The gated runner goes in twice, for the service itself and for its extensions part, so a
        // held word applies to processes started by either.
        tooling::DeveloperWorkspaceServiceOptions options;
        options.processRunner = runner;
        options.keyValueStore = &rig.keyValues;
        options.extensions.processRunner = runner;
        workspace = std::make_unique<tooling::DeveloperWorkspaceService>(options);

        ui::WorkspaceSnapshotFunctions functions;
        functions.handOver = [this](const core::DeveloperWorkspaceSnapshot &) { ++handOvers; };
        holder = std::make_unique<ui::WorkspaceSnapshotNotifier>(functions);
        holder->applySnapshot(
            core::DeveloperWorkspaceSnapshot{QStringLiteral("/work/acme"), UiRig::sampleToolStatuses(), {}});
        // Discards any hand-over caused by the seeding snapshot above, so tests count only what
        // their own flows cause.
        handOvers = 0;

        ui::ToolFlows::Options flowOptions;
        flowOptions.session = &core::di.get<core::AuthSessionService>();
        flowOptions.workspace = workspace.get();
        flowOptions.installQueue = &queue;
        flowOptions.holder = holder.get();
        flowOptions.window = window.get();
        // Records the question before answering, so even a refused dialog leaves its title and
        // label to compare.
        flowOptions.dialogs.confirm = [this](ui::ConfirmDialogOptions asked) -> QCoro::Task<bool> {
            confirmations << asked;
            co_return confirmAnswer;
        };
        flowOptions.dialogs.taskDetails = [this](ToolInstallTaskPtr task) -> QCoro::Task<void> {
            detailsOpened << task;
            co_return;
        };
        // Behaves like an open dialog: it is counted at once, then stays suspended until the test
        // closes it. The lambda is itself the coroutine and reads its captured pointer after each
        // suspension, so the stored function object must outlive the open dialog.
        flowOptions.dialogs.dockerDesktopConfirm = [this]() -> QCoro::Task<void> {
            ++dockerDialogs;
            while (!dockerDialogClosed)
                co_await QCoro::sleepFor(5ms);
        };
        flowOptions.notices.bottomNotification = [this](QString message, std::function<void()> open,
                                                        std::function<void()> closed) {
            notices << Notice{message, std::move(open), std::move(closed)};
        };
        flowOptions.notices.snackBar = [this](QString text) { snackBars << text; };
        flowOptions.notices.hideCurrentSnackBar = [] {};
        flows = std::make_unique<ui::ToolFlows>(std::move(flowOptions));
    }

    // Resolves the texts through the window, so expected messages come from the window's own table
    // and not from literals repeated in the tests.
    const ui::AppLocalizations &texts() const { return ui::AppLocalizations::of(window.get()); }

    // Scripts the lookup "where bash" to exit with 0 and print a path. It must run before the flow
    // that goes through the Git Bash gate.
    void answerGitBash()
    {
        rig.runner->answer(QStringLiteral("where"), {QStringLiteral("bash")},
                           ScriptedProcessRunner::exited(0, "C:\\Program Files\\Git\\bin\\bash.exe\r\n"));
    }

    // Enqueues a task whose session no test finishes. Call it before the flow under test, or the
    // first tool queued would find the queue idle and its session could start.
    void occupyQueue()
    {
        blocker.emplace();
        // The closure captures a copy of the producer, so it doesn't depend on the optional or on
        // the bench.
        const tooling::ToolInstallSessionProducer producer = *blocker;
        queue.enqueue(
            QStringLiteral("busy"), [producer] { return producer.session(); }, sampleTool("busy"));
    }

    // A task of the tool whose end the test decides.
    std::pair<ToolInstallTaskPtr, tooling::ToolInstallSessionProducer>
    enqueueControlled(const QString &id, tooling::ToolInstallTaskKind kind = tooling::ToolInstallTaskKind::install)
    {
        // Copies of a producer drive the same session: the queue's closure opens it, and the copy
        // returned to the test reports its progress and its end.
        const tooling::ToolInstallSessionProducer producer;
        const DeveloperToolStatus tool = sampleTool(id);
        ToolInstallTaskPtr task = queue.enqueue(
            tool.name, [producer] { return producer.session(); }, tool, kind);
        return {task, producer};
    }

    // Gives the executables in the queue's own order, leaving out the blocker. Finished tasks
    // still held by the queue would be listed too.
    QStringList queuedIds() const
    {
        QStringList ids;
        for (const ToolInstallTaskPtr &task : queue.tasks()) {
            if (task->tool().executable != QLatin1String("busy"))
                ids << task->tool().executable;
        }
        return ids;
    }

    // The id must be in the current snapshot, since the lookup result is dereferenced directly.
    // The result is a copy, so a later snapshot doesn't change a value a test has kept.
    DeveloperToolStatus shown(const QString &id) const { return *holder->snapshot()->toolByExecutable(id); }

    // What the tool status cache holds in the store, read afresh.
    QList<DeveloperToolStatus> storedStatuses()
    {
        // A new cache object over the same store sees only what was really written, not what
        // another cache holds in memory. If nothing can be loaded, the result is an empty list.
        tooling::ToolStatusCache cache([this]() -> platform::KeyValueStore & { return rig.keyValues; },
                                       [] { return core::AppVersionInfo::version(); });
        return cache.load().value_or(QList<DeveloperToolStatus>{});
    }

    // Also true before any refresh has begun. After ending a task, first wait for a sign that the
    // flow has seen the end, or let the loop settle; otherwise this can pass too early.
    bool refreshesDone() const { return flows->pendingRefreshCount() == 0; }
};

} // namespace

class TestToolFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theGitBashGateDecidesWhatIsQueued_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("bashPresent");
        QTest::addColumn<bool>("installGit");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<bool>("retryNotice");
        // The gate's outcome for each row: with Bash present, nvm is queued and nobody is asked.
        // With Bash missing there is one question, and the answer decides between queuing git in
        // place of nvm and queuing nothing.
        QTest::newRow("present: queued") << "nvm" << true << false << 0 << QStringList{"nvm"} << false;
        QTest::newRow("missing, Install Git: Git queued instead")
            << "nvm" << false << true << 1 << QStringList{"git"} << true;
        QTest::newRow("missing, Cancel: nothing") << "nvm" << false << false << 1 << QStringList{} << false;
        QTest::newRow("missing, Docker needs no Git Bash")
            << "docker" << false << false << 0 << QStringList{"docker"} << false;
    }

    void theGitBashGateDecidesWhatIsQueued()
    {
        QFETCH(QString, tool);
        QFETCH(bool, bashPresent);
        QFETCH(bool, installGit);
        QFETCH(int, questions);
        QFETCH(QStringList, queued);
        QFETCH(bool, retryNotice);
        Bench bench;
        QVERIFY(bench.rig.isReady());
        // Keeps the queued tasks active until the checks, so activeTaskFor can still find Git
        // further down.
        bench.occupyQueue();
        if (bashPresent)
            bench.answerGitBash();
        bench.confirmAnswer = installGit;
        // No Git in the snapshot: the gate installs the Git the app assumes.
        bench.holder->applySnapshot({QStringLiteral("/work/acme"), withoutGit(UiRig::sampleToolStatuses()), {}});

        awaitTask(bench.flows->installTool(sampleTool(tool)));

        QCOMPARE(bench.confirmations.size(), questions);
        // Rows that expect no question leave the list empty, so its first entry may be read only
        // here.
        if (questions) {
            QCOMPARE(bench.confirmations[0].title, bench.texts().local_git_bash_required_title());
            QCOMPARE(bench.confirmations[0].confirmLabel, bench.texts().local_tool_install_git());
        }
        QCOMPARE(bench.queuedIds(), queued);
        // One bottom notice per queued task: a cancelled question gives none, and the Git
        // substitute gives exactly one.
        QCOMPARE(bench.notices.size(), queued.size());
        // Only the "Install Git" row gets here. As the snapshot has no Git, the queued tool must
        // equal the built-in fallback status in every compared field, not a sample entry.
        if (queued == QStringList{"git"}) {
            const DeveloperToolStatus git = bench.queue.activeTaskFor(QStringLiteral("git"))->tool();
            QCOMPARE(git, tooling::gitFallbackToolStatus());
            QCOMPARE(git.installHint, QStringLiteral("Git und Git Bash für Versionsverwaltung und Installationen"));
            QCOMPARE(bench.notices[0].message, bench.texts().local_install_queue_enqueued(QStringLiteral("Git")));
        }
        // The snack bar comes on top of the bottom notice, and only when Git was queued in place
        // of the requested tool.
        QCOMPARE(bench.snackBars,
                 retryNotice ? QStringList{bench.texts().local_git_bash_install_queued()} : QStringList{});
    }

    void aToolIsQueuedOnceAndItsNoticeOpensTheTaskThere_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("label");
        QTest::newRow("a tool by its name") << "nvm"
                                            << "Node.js (nvm)";
        // The sample extension has an update.
        QTest::newRow("the extension's update") << "application-corvane-extension"
                                                << "local_tool_update_application_corvane_extension";
    }

    void aToolIsQueuedOnceAndItsNoticeOpensTheTaskThere()
    {
        QFETCH(QString, tool);
        QFETCH(QString, label);
        Bench bench;
        QVERIFY(bench.rig.isReady());
        bench.occupyQueue();
        bench.answerGitBash();
        // The data function has no bench and so no texts. A label starting with "local_" is a
        // marker, replaced here by the localized update label; "Node.js (nvm)" is used as it
        // stands.
        if (label.startsWith(QLatin1String("local_")))
            label = bench.texts().local_tool_update_application_corvane_extension();

        awaitTask(bench.flows->installTool(sampleTool(tool)));
        // Asking again while the first task is still active adds no task, but does show a second
        // notice: one queued id, two notices.
        awaitTask(bench.flows->installTool(sampleTool(tool)));

        QCOMPARE(bench.queuedIds(), QStringList{tool});
        const ToolInstallTaskPtr task = bench.queue.activeTaskFor(tool);
        QCOMPARE(task->label(), label);
        QCOMPARE(bench.notices.size(), 2);
        QCOMPARE(bench.notices[1].message, bench.texts().local_install_queue_enqueued(label));
        // Opens the notice of the second request, which must lead to the task created by the
        // first.
        bench.notices[1].open();
        QTRY_COMPARE(bench.detailsOpened.size(), 1);
        QCOMPARE(bench.detailsOpened[0], task);
    }

    void removalIsConfirmedAndQueuedWithoutTheGate_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Uninstall") << true;
        QTest::newRow("Cancel or a tap outside") << false;
    }

    void removalIsConfirmedAndQueuedWithoutTheGate()
    {
        QFETCH(bool, confirmed);
        Bench bench;
        QVERIFY(bench.rig.isReady());
        bench.occupyQueue();
        bench.confirmAnswer = confirmed;
        const DeveloperToolStatus cursor = sampleTool(QStringLiteral("cursor"));

        // What the tool settings dialog does with the answer.
        if (awaitTask(bench.flows->confirmToolUninstall(cursor)))
            bench.flows->uninstallTool(cursor);

        // Bash isn't scripted here, so a Git Bash question would raise this count to two.
        QCOMPARE(bench.confirmations.size(), 1);
        QCOMPARE(bench.confirmations[0].title, bench.texts().local_tool_uninstall_confirm_title(cursor.name));
        QCOMPARE(bench.confirmations[0].confirmLabel, bench.texts().local_action_uninstall());
        QCOMPARE(bench.confirmations[0].tone, ui::ConfirmTone::warning);
        QCOMPARE(bench.queuedIds(), confirmed ? QStringList{"cursor"} : QStringList{});
        QCOMPARE(bench.notices.size(), confirmed ? 1 : 0);
        if (confirmed) {
            const ToolInstallTaskPtr task = bench.queue.activeTaskFor(QStringLiteral("cursor"));
            QCOMPARE(task->label(), bench.texts().local_tool_uninstall_queue_label(cursor.name));
            // So the queue's views and the end notice speak of a removal.
            QCOMPARE(task->kind(), tooling::ToolInstallTaskKind::uninstall);
        }
    }

    void aFinishedTaskIsReportedOnce_data()
    {
        QTest::addColumn<DeveloperToolInstallState>("end");
        QTest::addColumn<QStringList>("reinspected");
        QTest::addColumn<bool>("removal");
        // The second column names the executables whose status must change. Success re-inspects
        // the editor and the extension that lives in it, failure only the editor, and cancellation
        // nothing. Removals follow the same pattern.
        QTest::newRow("success: the editor and its extension")
            << DeveloperToolInstallState::success << QStringList{"code", "application-corvane-extension"} << false;
        QTest::newRow("failure: the editor alone")
            << DeveloperToolInstallState::failure << QStringList{"code"} << false;
        QTest::newRow("cancelled: nothing") << DeveloperToolInstallState::cancelled << QStringList{} << false;
        QTest::newRow("removal succeeds")
            << DeveloperToolInstallState::success << QStringList{"code", "application-corvane-extension"} << true;
        QTest::newRow("removal fails") << DeveloperToolInstallState::failure << QStringList{"code"} << true;
    }

    void aFinishedTaskIsReportedOnce()
    {
        QFETCH(DeveloperToolInstallState, end);
        QFETCH(QStringList, reinspected);
        QFETCH(bool, removal);
        Bench bench;
        QVERIFY(bench.rig.isReady());
        const QList<DeveloperToolStatus> before = UiRig::sampleToolStatuses();
        // The queue isn't blocked in this test, so the task can start and take its end from the
        // producer.
        auto [task, producer] = bench.enqueueControlled(QStringLiteral("code"),
                                                        removal ? tooling::ToolInstallTaskKind::uninstall
                                                                : tooling::ToolInstallTaskKind::install);

        producer.finish(end, QStringLiteral("fertig"));
        producer.close();
        QTRY_VERIFY(task->isFinished());
        // Gives the flows time to react to the end before pending refreshes are checked; with none
        // started yet, the next check would pass at once.
        UiRig::settle();
        QTRY_VERIFY(bench.refreshesDone());

        const bool reported = end != DeveloperToolInstallState::cancelled;
        // A cancelled task is left unmarked, as the flows report nothing for it.
        QCOMPARE(task->finishHandled(), reported);
        // Checks both directions for every sample: listed tools must differ from their sample and
        // all others must be unchanged. This relies on the scripted runner's answers giving a
        // status unlike the sample.
        for (const DeveloperToolStatus &sample : before)
            QCOMPARE(bench.shown(sample.executable) != sample, reinspected.contains(sample.executable));
        // One hand-over per finished task, even when success re-inspects two tools.
        QCOMPARE(bench.handOvers, reported ? 1 : 0);
        // The store must follow the snapshot after a report, and still hold the untouched samples
        // after a cancellation.
        QCOMPARE(bench.storedStatuses(), reported ? bench.holder->snapshot()->tools : before);

        const QString label = task->label();
        const bool success = end == DeveloperToolInstallState::success;
        QString message = success ? bench.texts().local_install_queue_finished_success(label)
                                  : bench.texts().local_install_queue_finished_failure(label);
        // Removal messages take the tool's plain name, because the task label of a removal may
        // already be a phrase of its own.
        if (removal)
            message = success ? bench.texts().local_install_queue_finished_uninstall_success(task->tool().name)
                              : bench.texts().local_install_queue_finished_uninstall_failure(task->tool().name);
        QCOMPARE(bench.notices.size(), reported ? 1 : 0);
        if (!reported)
            return;
        QCOMPARE(bench.notices[0].message, message);

        // Published again (or seen by a second window): no second notice.
        bench.queue.finishedTasks().publish(task);
        // A second notice would arrive through the event loop, so the loop has to run before its
        // absence means anything.
        UiRig::settle();
        QCOMPARE(bench.notices.size(), 1);

        // Opening the details leaves the task in the queue; only closing the notice removes it.
        bench.notices[0].open();
        QTRY_COMPARE(bench.detailsOpened, QList<ToolInstallTaskPtr>{task});
        QVERIFY(bench.queue.tasks().contains(task));
        bench.notices[0].closed();
        QVERIFY(!bench.queue.tasks().contains(task));
    }

    // Guards against lost updates. If a refresh wrote back the whole list it had read at its
    // start, the slow claude refresh would overwrite the docker result that arrived in the
    // meantime.
    void twoTasksEndingTogetherKeepBothRefreshedTools()
    {
        Bench bench;
        QVERIFY(bench.rig.isReady());
        const DeveloperToolStatus claudeBefore = sampleTool(QStringLiteral("claude"));
        const DeveloperToolStatus dockerBefore = sampleTool(QStringLiteral("docker"));
        // The first tool's inspection is slow; the second's is over at once.
        bench.runner->hold(QStringLiteral("claude"));
        auto [first, firstEnd] = bench.enqueueControlled(QStringLiteral("claude"));
        auto [second, secondEnd] = bench.enqueueControlled(QStringLiteral("docker"));

        firstEnd.finish(DeveloperToolInstallState::success, QStringLiteral("fertig"));
        // The end counts as handled while the inspection is still held, so marking it doesn't wait
        // for the refresh.
        QTRY_VERIFY(first->finishHandled());
        // Proves that the first inspection is under way before the second task ends; without this
        // the two refreshes might not overlap.
        QTRY_VERIFY(bench.runner->waiting() > 0);
        secondEnd.finish(DeveloperToolInstallState::success, QStringLiteral("fertig"));
        QTRY_VERIFY(second->finishHandled());
        // Lets docker's refresh proceed while claude's is still held, so the slower one finishes
        // against a snapshot that has moved on.
        UiRig::settle();
        bench.runner->release(QStringLiteral("claude"));
        // Both refreshes have patched the snapshot.
        QTRY_COMPARE(bench.handOvers, 2);
        QTRY_VERIFY(bench.refreshesDone());

        QVERIFY(bench.shown(QStringLiteral("claude")) != claudeBefore);
        QVERIFY(bench.shown(QStringLiteral("docker")) != dockerBefore);
        const QList<DeveloperToolStatus> stored = bench.storedStatuses();
        // Both results must reach the store as well as the snapshot, so neither write may drop the
        // other's tool.
        QCOMPARE(stored, bench.holder->snapshot()->tools);
        QVERIFY(stored.contains(bench.shown(QStringLiteral("claude"))));
        QVERIFY(stored.contains(bench.shown(QStringLiteral("docker"))));
        QCOMPARE(bench.notices.size(), 2);
    }

    void oneDockerDesktopConfirmationAtATime()
    {
        Bench bench;
        QVERIFY(bench.rig.isReady());
        auto [task, producer] = bench.enqueueControlled(QStringLiteral("docker"));
        const QString confirm = QString::fromLatin1(tooling::kDockerDesktopConfirmActionId);

        // A running update with another action id must not open the dialog; the message text alone
        // doesn't matter.
        producer.running(QStringLiteral("Docker Desktop wartet"), QStringLiteral("other-action"));
        UiRig::settle();
        QCOMPARE(bench.dockerDialogs, 0);
        producer.running(QStringLiteral("Docker Desktop wartet"), confirm);
        // Arrives while the first dialog is still open and must be absorbed, so the count stays at
        // one.
        producer.running(QStringLiteral("Docker Desktop wartet noch"), confirm);
        QTRY_COMPARE(bench.dockerDialogs, 1);
        UiRig::settle();
        QCOMPARE(bench.dockerDialogs, 1);

        bench.dockerDialogClosed = true;
        // Wait for the flows to notice the closing. A request sent before that would still count
        // as belonging to the open dialog.
        QTRY_VERIFY(!bench.flows->isDockerDesktopDialogOpen());
        // Once it has closed, the next request opens it again.
        producer.running(QStringLiteral("Docker Desktop wartet wieder"), confirm);
        // The second dialog returns at once because the closed flag is still set, so it needs no
        // further step to end.
        QTRY_COMPARE(bench.dockerDialogs, 2);
        producer.finish(DeveloperToolInstallState::success, QStringLiteral("fertig"));
        QTRY_VERIFY(bench.refreshesDone());
    }
};

// The test class is declared in a source file and uses Q_OBJECT, so its generated moc code has to
// be included after it.
QTEST_MAIN(TestToolFlows)
#include "tst_tool_flows.moc"
