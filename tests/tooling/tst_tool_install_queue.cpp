/*
 * Drives ToolInstallQueueService with sessions the test controls and checks when tasks start, how
 * they end and who is told. A task runs the start function it was enqueued with, listens to the
 * stream of the returned session and turns its events into log entries and a final status; then
 * the queue starts the next one. Events and broadcasts travel through the event loop, so a test
 * sends them and then waits with settle or QTRY, while starting on an idle queue and cancelling a
 * queued task take effect within the call. A custom application object collects exceptions that
 * escape listeners.
 */
#include "core/logger.h"
#include "tooling/install_queue/tool_install_queue_service.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace core;
using namespace tooling;

namespace {

using State = DeveloperToolInstallState;
using Status = ToolInstallTaskStatus;

// One delivery can post the next, for instance when a finished task lets another start, so a
// single round might stop half way. It does not wait for time to pass, which makes it fit for
// showing that something did not happen; for an expected change the tests mostly use QTRY.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

DeveloperToolStatus tool(const QString &id)
{
    DeveloperToolStatus status;
    status.name = id;
    status.executable = id;
    return status;
}

// One operation the test drives by hand: it reports whatever the test tells it to.
struct ScriptedOperation
{
    // The text is what a cancelled session reports; it turns up in the task's log at the point of
    // the cancel request.
    ToolInstallSessionProducer producer =
        ToolInstallSessionProducer::cancellable(QStringLiteral("Installation abgebrochen."));
    // Stays 0 for a task that was refused as a duplicate or cancelled before its turn, which is
    // how the tests show that no work was begun.
    int starts = 0;
    int cancelHooks = 0;

    ToolInstallTask::StartFunction start()
    {
        return [this] {
            ++starts;
            // Set at the start and not earlier, so the count covers cancel requests that reached a
            // started session.
            producer.setCancelHook([this] { ++cancelHooks; });
            return producer.session();
        };
    }
};

// A session whose events the test writes straight into the stream, also sequences that no
// well-behaved producer would send.
ToolInstallTask::StartFunction rawStart(std::shared_ptr<ToolInstallProgressStream> stream)
{
    // The second member is the cancel function. It is left empty, so a task started this way
    // cannot be cancelled while it runs.
    return [stream] { return ToolInstallSession{stream, {}}; };
}

// Stands in for the application's event handler, which reports what escapes a listener; here it
// keeps the errors for the tests to read.
class ReportingApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            escaped << QString::fromUtf8(error.what());
        }
        // Reached after an exception alone; the event then counts as not handled.
        return false;
    }

    QStringList escaped;
};

// The cast relies on main creating a ReportingApplication; with a plain QCoreApplication it would
// be invalid.
QStringList escapedErrors()
{
    return static_cast<ReportingApplication *>(QCoreApplication::instance())->escaped;
}

QStringList messagesOf(const ToolInstallTaskPtr &task)
{
    QStringList messages;
    for (const auto &entry : task->log())
        messages << entry.message;
    return messages;
}

} // namespace

class TestToolInstallQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Nothing else is running, so enqueue starts the task itself: on return the start function has
    // been called and the cancel function is there, but the log is still empty because no event
    // has been sent.
    void anIdleQueueStartsTheTaskBeforeEnqueueReturns()
    {
        ToolInstallQueueService queue;
        QSignalSpy changes(&queue, &ToolInstallQueueService::changed);
        ScriptedOperation git;
        const ToolInstallTaskPtr task = queue.enqueue(QStringLiteral("Git"), git.start(), tool(QStringLiteral("git")));

        QCOMPARE(task->status(), Status::running);
        QCOMPARE(git.starts, 1);
        QVERIFY(task->startedAt());
        QVERIFY(!task->finishedAt());
        QVERIFY(task->cancel());
        QVERIFY(task->log().isEmpty());
        QVERIFY(changes.size() >= 2); // appended, then started
        QCOMPARE(queue.activeCount(), 1);

        git.producer.running(QStringLiteral("Starte: Git installieren"));
        git.producer.finish(State::success, QStringLiteral("Installation abgeschlossen."));
        // The two events are delivered by the event loop, so the status has to be waited for. Once
        // it is final, the log is complete too.
        QTRY_COMPARE(task->status(), Status::success);
        QCOMPARE(
            messagesOf(task),
            QStringList({QStringLiteral("Starte: Git installieren"), QStringLiteral("Installation abgeschlossen.")}));
        QCOMPARE(task->log().at(1).state, State::success);
        QVERIFY(task->log().at(1).time.isValid());
        QCOMPARE(task->lastMessage(), QStringLiteral("Installation abgeschlossen."));
        QVERIFY(task->finishedAt());
        // A finished task gives up its cancel function, so a caller can use its presence to decide
        // whether cancelling makes sense.
        QVERIFY(!task->cancel());
        QCOMPARE(queue.activeCount(), 0);
        QVERIFY(!queue.hasFailedTasks());
    }

    // A second request for a tool that is running or queued gets the existing task back. The new
    // label and start function are dropped, and no change is signalled because the list stayed the
    // same.
    void oneActiveTaskPerTool()
    {
        ToolInstallQueueService queue;
        ScriptedOperation git;
        ScriptedOperation docker;
        ScriptedOperation dockerAgain;
        const auto gitTask = queue.enqueue(QStringLiteral("Git"), git.start(), tool(QStringLiteral("git")));
        const auto dockerTask = queue.enqueue(QStringLiteral("Docker"), docker.start(), tool(QStringLiteral("docker")));

        QSignalSpy changes(&queue, &ToolInstallQueueService::changed);
        ScriptedOperation gitAgain;
        QCOMPARE(queue.enqueue(QStringLiteral("Git erneut"), gitAgain.start(), tool(QStringLiteral("git"))), gitTask);
        QCOMPARE(queue.enqueue(QStringLiteral("Docker erneut"), dockerAgain.start(), tool(QStringLiteral("docker"))),
                 dockerTask);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(queue.tasks().size(), 2);
        QCOMPARE(dockerTask->label(), QStringLiteral("Docker"));
        QCOMPARE(queue.activeTaskFor(QStringLiteral("docker")), dockerTask);
        // The lookup goes by the tool's id and not by the label: "Docker" is this task's label,
        // yet it finds nothing.
        QVERIFY(!queue.activeTaskFor(QStringLiteral("Docker"))); // ids match exactly

        git.producer.finish(State::failure, QStringLiteral("Fehlgeschlagen bei: Git (Exit-Code 1)"));
        QTRY_COMPARE(gitTask->status(), Status::failure);
        QVERIFY(queue.hasFailedTasks());
        // The failed task no longer blocks its tool, so the same id gets a new task. The old one
        // stays listed, which makes three: failed git, docker and the retry.
        ScriptedOperation retry;
        const auto retryTask = queue.enqueue(QStringLiteral("Git"), retry.start(), tool(QStringLiteral("git")));
        QVERIFY(retryTask != gitTask);
        QCOMPARE(queue.tasks().size(), 3);
        QCOMPARE(dockerAgain.starts, 0);
        QCOMPARE(gitAgain.starts, 0);
    }

    void tasksRunStrictlyOneAfterAnotherInOrder()
    {
        ToolInstallQueueService queue;
        QStringList started;
        int runningAtStart = 0;
        ScriptedOperation ops[3];
        const QStringList ids{QStringLiteral("git"), QStringLiteral("nvm"), QStringLiteral("hvm")};
        QList<ToolInstallTaskPtr> tasks;
        for (int i = 0; i < 3; ++i) {
            // Looks at the queue from inside the start function, the moment when two tasks could
            // overlap.
            auto start = [&, i] {
                started << ids[i];
                int running = 0;
                for (const auto &task : queue.tasks())
                    running += task->status() == Status::running;
                // The peak is expected to be 1 and not 0: the task is already marked as running
                // when its start function is called, and its predecessor no longer is.
                runningAtStart = std::max(runningAtStart, running);
                return ops[i].start()();
            };
            tasks << queue.enqueue(ids[i], start, tool(ids[i]));
        }
        QCOMPARE(started, QStringList{QStringLiteral("git")});
        QCOMPARE(tasks[1]->status(), Status::queued);

        ops[0].producer.running(QStringLiteral("läuft"));
        settle();
        QCOMPARE(started.size(), 1); // a running event does not end the task
        ops[0].producer.finish(State::success, QStringLiteral("ok"));
        QTRY_COMPARE(started.size(), 2);
        QCOMPARE(tasks[0]->status(), Status::success);
        QCOMPARE(tasks[1]->status(), Status::running);
        QCOMPARE(tasks[2]->status(), Status::queued);

        // A failure moves the queue on just as a success does; the tasks do not depend on each
        // other.
        ops[1].producer.finish(State::failure, QStringLiteral("kaputt"));
        QTRY_COMPARE(started.size(), 3);
        ops[2].producer.finish(State::success, QStringLiteral("ok"));
        QTRY_COMPARE(tasks[2]->status(), Status::success);
        QCOMPARE(started, ids);
        QCOMPARE(runningAtStart, 1);
        QCOMPARE(tasks[1]->status(), Status::failure);
    }

    // A queued task has no session to ask, so it ends inside the call, without a start time and
    // without a log entry. Task and queue each signal one change.
    void cancellingAQueuedTaskFinishesItAtOnce()
    {
        ToolInstallQueueService queue;
        ScriptedOperation first, second, third;
        const auto a = queue.enqueue(QStringLiteral("Git"), first.start(), tool(QStringLiteral("git")));
        const auto b = queue.enqueue(QStringLiteral("Docker"), second.start(), tool(QStringLiteral("docker")));
        const auto c = queue.enqueue(QStringLiteral("Hugo"), third.start(), tool(QStringLiteral("hvm")));
        QList<ToolInstallTaskPtr> finished;
        queue.finishedTasks().listen(this, [&finished](const ToolInstallTaskPtr &task) { finished << task; });
        QSignalSpy taskChanges(b.get(), &ToolInstallTask::changed);
        QSignalSpy queueChanges(&queue, &ToolInstallQueueService::changed);

        queue.cancel(b);
        QCOMPARE(b->status(), Status::cancelled);
        QVERIFY(b->finishedAt());
        QVERIFY(!b->startedAt());
        QVERIFY(b->log().isEmpty());
        QCOMPARE(taskChanges.size(), 1);
        QCOMPARE(queueChanges.size(), 1);
        QVERIFY(finished.isEmpty()); // published after the call has returned
        settle();
        QCOMPARE(finished, QList<ToolInstallTaskPtr>{b});
        QCOMPARE(queue.tasks().size(), 3); // it stays listed

        first.producer.finish(State::success, QStringLiteral("ok"));
        QTRY_COMPARE(c->status(), Status::running);
        // The cancelled task is passed over: when the first one ends, the third gets its turn and
        // the second's start function is never called.
        QCOMPARE(second.starts, 0);
        queue.cancel(b); // finished: nothing happens
        settle();
        // The order is that of ending, not that of the list: b was cancelled while a was still
        // running. The second cancel of b published nothing.
        QCOMPARE(finished, QList<ToolInstallTaskPtr>({b, a}));
    }

    // For a running task, cancel just passes the request on. The producer logs its cancel text at
    // once, and the second request does not reach the hook again.
    void cancellingARunningTaskGoesThroughItsSession()
    {
        ToolInstallQueueService queue;
        ScriptedOperation op;
        const auto task = queue.enqueue(QStringLiteral("Docker"), op.start(), tool(QStringLiteral("docker")));
        op.producer.running(QStringLiteral("Starte: Docker Desktop installieren"));
        queue.cancel(task);
        queue.cancel(task);
        QCOMPARE(op.cancelHooks, 1);
        QCOMPARE(task->status(), Status::running); // until the session has ended

        op.producer.running(QStringLiteral("winget beendet"));
        op.producer.finish(State::failure,
                           QStringLiteral("Fehlgeschlagen bei: Docker Desktop installieren (Exit-Code 1)"));
        // After a cancel request the producer's finish does not end the task: the failure is
        // swallowed, and its text is absent from the log below. The line "winget beendet" sent
        // before it still gets through.
        settle();
        QCOMPARE(task->status(), Status::running);
        // Closing says that the work has really stopped, and that is when the status turns to
        // cancelled and the queue may go on.
        op.producer.close();
        QTRY_COMPARE(task->status(), Status::cancelled);
        QCOMPARE(messagesOf(task),
                 QStringList({QStringLiteral("Starte: Docker Desktop installieren"),
                              QStringLiteral("Installation abgebrochen."), QStringLiteral("winget beendet")}));
        QVERIFY(!task->cancel());
    }

    // The start function holds a copy of the producer, while finish is called on the one out here.
    // It still reaches the task, so copies of a producer stand for the same session.
    void aRunningTaskWithoutCancelCannotBeCancelled()
    {
        ToolInstallQueueService queue;
        ToolInstallSessionProducer extension; // as the editor extension sessions: no cancel request
        const auto task = queue.enqueue(
            QStringLiteral("Extension"), [extension] { return extension.session(); },
            tool(QStringLiteral("application-corvane-extension")));
        QVERIFY(!task->cancel());
        // Without a cancel function the request has no effect, and the later success counts as
        // usual.
        queue.cancel(task);
        extension.finish(State::success, QStringLiteral("Extension installiert."));
        QTRY_COMPARE(task->status(), Status::success);
    }

    // Each step is written as kind:text. The rows show that the status is settled when the stream
    // ends: a later final event replaces an earlier one, a running event does not undo it, and a
    // stream error outweighs a success already reported. A stream with no final event at all is a
    // failure, without an extra log entry.
    void theLastFinalEventDecides_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("expectedLog");

        QTest::newRow("success then failure")
            << QStringList{"success:ok", "failure:kaputt"} << int(Status::failure) << QStringList{"ok", "kaputt"};
        QTest::newRow("failure then success")
            << QStringList{"failure:kaputt", "success:ok"} << int(Status::success) << QStringList{"kaputt", "ok"};
        QTest::newRow("cancelled") << QStringList{"running:a", "cancelled:abgebrochen", "running:b"}
                                   << int(Status::cancelled) << QStringList{"a", "abgebrochen", "b"};
        QTest::newRow("only running events")
            << QStringList{"running:a", "running:b"} << int(Status::failure) << QStringList{"a", "b"};
        QTest::newRow("stream error") << QStringList{"running:a", "error:Verbindung verloren"} << int(Status::failure)
                                      << QStringList{"a", "Installation fehlgeschlagen: Verbindung verloren"};
        QTest::newRow("error after success") << QStringList{"success:ok", "error:boom"} << int(Status::failure)
                                             << QStringList{"ok", "Installation fehlgeschlagen: boom"};
    }

    void theLastFinalEventDecides()
    {
        QFETCH(QStringList, script);
        QFETCH(int, expected);
        QFETCH(QStringList, expectedLog);
        ToolInstallQueueService queue;
        auto stream = ToolInstallProgressStream::create();
        const auto task = queue.enqueue(QStringLiteral("Git"), rawStart(stream), tool(QStringLiteral("git")));
        for (const QString &step : script) {
            const QString kind = step.section(u':', 0, 0);
            // Everything after the first colon, so the text may contain colons itself:
            // "error:Verbindung verloren" splits into "error" and "Verbindung verloren".
            const QString text = step.section(u':', 1);
            if (kind == QLatin1String("error"))
                stream->closeWithError(text);
            else
                stream->add(ToolInstallProgress{text, *developerToolInstallStateFromName(kind), {}, std::nullopt});
        }
        // All steps are in the stream before the event loop runs again, so the task meets them in
        // order and then the end.
        stream->close();
        QTRY_VERIFY(task->isFinished());
        QCOMPARE(int(task->status()), expected);
        QCOMPARE(messagesOf(task), expectedLog);
    }

    // The exception is caught inside enqueue and does not reach its caller. The task comes back
    // already failed, with the exception's text as its one entry, and has both times because the
    // start was attempted.
    void aThrowingStartFunctionFailsTheTaskWithOneEntry()
    {
        ToolInstallQueueService queue;
        QList<ToolInstallTaskPtr> finished;
        queue.finishedTasks().listen(this, [&finished](const ToolInstallTaskPtr &task) { finished << task; });
        ScriptedOperation next;
        const auto task = queue.enqueue(
            QStringLiteral("Git"),
            []() -> ToolInstallSession { throw std::runtime_error("Git Bash wurde nicht gefunden."); },
            tool(QStringLiteral("git")));
        QCOMPARE(task->status(), Status::failure);
        QCOMPARE(messagesOf(task),
                 QStringList{QStringLiteral("Installation fehlgeschlagen: Git Bash wurde nicht gefunden.")});
        QCOMPARE(task->log().at(0).state, State::failure);
        QVERIFY(task->startedAt());
        QVERIFY(task->finishedAt());

        // The queue goes on: the next task starts at once.
        const auto nextTask = queue.enqueue(QStringLiteral("Docker"), next.start(), tool(QStringLiteral("docker")));
        QCOMPARE(nextTask->status(), Status::running);
        settle();
        // Only the failed task is published; the next one is still running when the test looks.
        QCOMPARE(finished, QList<ToolInstallTaskPtr>{task});
    }

    // The stream accepts a single listener, and the test has taken that place before the queue
    // asks. The task then could not hear anything, so it fails at once and does not wait for an
    // end it would never see.
    void aSessionAlreadyListenedToFailsTheTask()
    {
        ToolInstallQueueService queue;
        auto stream = ToolInstallProgressStream::create();
        QVERIFY(stream->listen([](const ToolInstallProgress &) {}));
        const auto task = queue.enqueue(QStringLiteral("Git"), rawStart(stream), tool(QStringLiteral("git")));
        QCOMPARE(task->status(), Status::failure);
        QCOMPARE(task->log().size(), 1);
        QVERIFY(task->log().at(0).message.startsWith(QStringLiteral("Installation fehlgeschlagen: ")));
    }

    void dockerDesktopConfirmationStaysPendingUntilTheFinalEvent()
    {
        ToolInstallQueueService queue;
        QList<ToolInstallTaskPtr> needsAction;
        queue.userActionRequired().listen(this,
                                          [&needsAction](const ToolInstallTaskPtr &task) { needsAction << task; });
        ScriptedOperation docker;
        const auto task = queue.enqueue(QStringLiteral("Docker"), docker.start(), tool(QStringLiteral("docker")));
        QSignalSpy taskChanges(task.get(), &ToolInstallTask::changed);
        const QString confirm = QString::fromLatin1(kDockerDesktopConfirmActionId);

        // The action id comes with this event and stays on the task. It is published once, when it
        // arrives.
        docker.producer.running(QStringLiteral("Bitte Docker Desktop bestätigen"), confirm);
        settle();
        QCOMPARE(task->pendingUserActionId(), confirm);
        QCOMPARE(needsAction, QList<ToolInstallTaskPtr>{task});

        // Carries no action id, which must not be read as "no longer needed": the confirmation may
        // still be open while progress goes on.
        docker.producer.running(QStringLiteral("Warte auf Docker Engine ..."));
        settle();
        QCOMPARE(task->pendingUserActionId(), confirm);
        QCOMPARE(needsAction.size(), 1);

        docker.producer.finish(State::success, QStringLiteral("Installation abgeschlossen."));
        QTRY_VERIFY(task->isFinished());
        QVERIFY(!task->pendingUserActionId());
        // The spy was set up after the start, so the four are the two running entries, the final
        // entry and the change of status.
        QCOMPARE(taskChanges.size(), 4); // three entries and the status
    }

    // Four tasks in four conditions: failed at once, running, cancelled while queued, and still
    // queued. Two of them may be removed and two must stay, because taking an active task off the
    // list would hide work that is still to be done.
    void removeAndClearTouchOnlyFinishedTasks()
    {
        ToolInstallQueueService queue;
        ScriptedOperation running, neverStarted, queued;
        const auto failing = queue.enqueue(
            QStringLiteral("A"), []() -> ToolInstallSession { throw std::runtime_error("x"); },
            tool(QStringLiteral("a")));
        const auto runningTask = queue.enqueue(QStringLiteral("B"), running.start(), tool(QStringLiteral("b")));
        const auto cancelled = queue.enqueue(QStringLiteral("C"), neverStarted.start(), tool(QStringLiteral("c")));
        const auto queuedTask = queue.enqueue(QStringLiteral("D"), queued.start(), tool(QStringLiteral("d")));
        queue.cancel(cancelled);
        const QList<ToolInstallTaskPtr> before = queue.tasks();

        QSignalSpy changes(&queue, &ToolInstallQueueService::changed);
        queue.remove(runningTask);
        queue.remove(queuedTask);
        // A refused removal leaves the list as it was and therefore signals nothing.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(queue.tasks().size(), 4);

        queue.remove(failing);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(queue.tasks(), QList<ToolInstallTaskPtr>({runningTask, cancelled, queuedTask}));
        QCOMPARE(before.size(), 4); // a copy taken earlier does not change

        queue.clearFinished();
        QCOMPARE(queue.tasks(), QList<ToolInstallTaskPtr>({runningTask, queuedTask}));
        queue.clearFinished();
        // One from remove and one from each clearFinished, so unlike a refused remove the second
        // clear does signal.
        QCOMPARE(changes.size(), 3); // also when nothing was left to remove
    }

    // The operation and the task are declared outside the block so that both outlive the queue.
    // The running event is sent while the queue still exists but is not delivered by then, which
    // is why the log stays empty.
    void aQueueThatGoesAwayLeavesRunningSessionsAlone()
    {
        ScriptedOperation op;
        ToolInstallTaskPtr task;
        {
            ToolInstallQueueService queue;
            task = queue.enqueue(QStringLiteral("Git"), op.start(), tool(QStringLiteral("git")));
            op.producer.running(QStringLiteral("Starte: Git installieren"));
        }
        op.producer.finish(State::success, QStringLiteral("Installation abgeschlossen."));
        settle();
        // The task keeps its last status for good, as there is no longer a queue to carry the end
        // over to it.
        QCOMPARE(task->status(), Status::running);
        QVERIFY(task->log().isEmpty());
    }
    // The session comes with a cancel function but no stream to listen to. It has to fail like a
    // start that throws, and its cancel function must not be called later on behalf of another
    // task.
    void aSessionWithoutAStreamFailsTheTaskAndTheQueueGoesOn()
    {
        ToolInstallQueueService queue;
        QList<ToolInstallTaskPtr> finished;
        queue.finishedTasks().listen(this, [&finished](const ToolInstallTaskPtr &task) { finished << task; });
        int cancels = 0;
        const auto task = queue.enqueue(
            QStringLiteral("Git"),
            [&cancels] {
                return ToolInstallSession{nullptr, [&cancels] { ++cancels; }};
            },
            tool(QStringLiteral("git")));
        QCOMPARE(task->status(), Status::failure);
        QCOMPARE(task->log().size(), 1);
        QVERIFY(task->log().at(0).message.startsWith(QStringLiteral("Installation fehlgeschlagen: ")));
        QCOMPARE(task->log().at(0).state, State::failure);
        QVERIFY(!task->cancel()); // the cancel of a session that never ran is not kept
        QVERIFY(task->finishedAt());

        ScriptedOperation next;
        const auto nextTask = queue.enqueue(QStringLiteral("Docker"), next.start(), tool(QStringLiteral("docker")));
        QCOMPARE(nextTask->status(), Status::running);
        queue.cancel(nextTask);
        // The request went to the running task's own session: its hook was called once, the failed
        // session's function not at all.
        QCOMPARE(cancels, 0);
        QCOMPARE(next.cancelHooks, 1);
        settle();
        QCOMPARE(finished.first(), task);
    }

    // Both broadcasts get the same four rows, eight in all. The rule is that a listener hears a
    // task if it was subscribed when the event happened and still is when the delivery comes.
    void broadcastsReachTheListenersSubscribedAtTheEvent_data()
    {
        QTest::addColumn<bool>("finishedChannel");
        QTest::addColumn<QString>("subscription");
        QTest::addColumn<int>("expected");
        for (const bool finishedChannel : {true, false}) {
            const char *channel = finishedChannel ? "finishedTasks" : "userActionRequired";
            QTest::addRow("%s: subscribed at the event", channel)
                << finishedChannel << QStringLiteral("at the event") << 1;
            QTest::addRow("%s: subscribed after the event", channel)
                << finishedChannel << QStringLiteral("after the event") << 0;
            QTest::addRow("%s: cancelled before the delivery", channel)
                << finishedChannel << QStringLiteral("cancelled before the delivery") << 0;
            QTest::addRow("%s: context gone before the delivery", channel)
                << finishedChannel << QStringLiteral("context gone before the delivery") << 0;
        }
    }

    void broadcastsReachTheListenersSubscribedAtTheEvent()
    {
        QFETCH(bool, finishedChannel);
        QFETCH(QString, subscription);
        QFETCH(int, expected);
        ToolInstallQueueService queue;
        ScriptedOperation docker, git;
        const auto running = queue.enqueue(QStringLiteral("Docker"), docker.start(), tool(QStringLiteral("docker")));
        const auto queued = queue.enqueue(QStringLiteral("Git"), git.start(), tool(QStringLiteral("git")));
        ToolInstallTaskBroadcast &broadcast = finishedChannel ? queue.finishedTasks() : queue.userActionRequired();

        auto context = std::make_unique<QObject>();
        QList<ToolInstallTaskPtr> heard;
        const auto listener = [&heard](const ToolInstallTaskPtr &task) { heard << task; };
        ToolInstallTaskBroadcast::SubscriptionId id = 0;
        // In three of the four cases the listener is there from the start; what differs is what
        // happens to it before the delivery.
        if (subscription != QLatin1String("after the event"))
            id = broadcast.listen(context.get(), listener);
        // The step between event and delivery. For "at the event" none of the branches applies and
        // the subscription stays untouched.
        const auto afterTheEvent = [&] {
            if (subscription == QLatin1String("after the event"))
                broadcast.listen(context.get(), listener);
            else if (subscription == QLatin1String("cancelled before the delivery"))
                broadcast.cancelSubscription(id);
            else if (subscription == QLatin1String("context gone before the delivery"))
                context.reset();
        };

        ToolInstallTaskPtr published;
        // Declared after what the connected lambda uses, so it is destroyed first and takes the
        // connection with it.
        QObject watching;
        if (finishedChannel) {
            // The cancel publishes the task for later delivery and returns. No event is processed
            // before the next line, so that line falls exactly into the gap.
            queue.cancel(queued);
            afterTheEvent();
            published = queued;
        } else {
            // The second event's entry is told while the first one's publication is still due.
            connect(running.get(), &ToolInstallTask::changed, &watching, [&] {
                // A log of size 1 means the entry with the action has just been added; at size 2
                // that event has been handled in full and its publication is waiting.
                if (running->log().size() == 2)
                    afterTheEvent();
            });
            docker.producer.running(QStringLiteral("Bitte Docker Desktop bestätigen"),
                                    QString::fromLatin1(kDockerDesktopConfirmActionId));
            docker.producer.running(QStringLiteral("Warte auf Docker Engine ..."));
            QTRY_COMPARE(running->log().size(), 2);
            published = running;
        }
        settle();
        QCOMPARE(heard.size(), expected);
        // The list is empty in the other rows, and first must not be called on an empty list.
        if (expected)
            QCOMPARE(heard.first(), published);
    }

    void aListenerToldOfTheEndSeesTheTaskFinishedWhole_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("expected");
        QTest::newRow("cancelled while queued") << QStringLiteral("cancelled while queued") << int(Status::cancelled);
        QTest::newRow("success event") << QStringLiteral("success event") << int(Status::success);
        QTest::newRow("failure event") << QStringLiteral("failure event") << int(Status::failure);
        QTest::newRow("stream error") << QStringLiteral("stream error") << int(Status::failure);
        QTest::newRow("start function throws") << QStringLiteral("start function throws") << int(Status::failure);
        QTest::newRow("no stream") << QStringLiteral("no stream") << int(Status::failure);
    }

    // A listener on changed may look at the task at once, so status, finish time and the loss of
    // the cancel function have to be in place before the signal, whichever way the task ends.
    void aListenerToldOfTheEndSeesTheTaskFinishedWhole()
    {
        QFETCH(QString, ending);
        QFETCH(int, expected);
        // Every reading of the clock is one minute later, so each time stamp shows when it was taken.
        const QDateTime base(QDate(2026, 3, 1), QTime(9, 0));
        int ticks = 0;
        ToolInstallQueueService::Options options;
        // The first reading is 09:01, the second 09:02 and so on. The counter and the base are
        // declared before the queue and so outlive the clock it holds.
        options.now = [&] { return base.addSecs(60 * ++ticks); };
        ToolInstallQueueService queue(options);

        ScriptedOperation blocker;
        // Keeps the task under test queued, so that the watcher below can be connected in time. On
        // an idle queue the throwing and the streamless task would be over before enqueue
        // returned.
        queue.enqueue(QStringLiteral("Blocker"), blocker.start(), tool(QStringLiteral("blocker")));
        auto stream = ToolInstallProgressStream::create();
        // Gives the session a cancel function, if an empty one, so that finding none after the end
        // means it was taken away.
        ToolInstallTask::StartFunction start = [stream] { return ToolInstallSession{stream, [] {}}; };
        if (ending == QLatin1String("start function throws"))
            start = []() -> ToolInstallSession { throw std::runtime_error("Git Bash wurde nicht gefunden."); };
        else if (ending == QLatin1String("no stream"))
            start = [] { return ToolInstallSession{nullptr, [] {}}; };
        const auto task = queue.enqueue(QStringLiteral("Git"), start, tool(QStringLiteral("git")));

        struct Seen
        {
            ToolInstallTaskStatus status;
            std::optional<QDateTime> finishedAt;
            bool hasCancel;
        };
        QList<Seen> seenFinished;
        QObject watching;
        connect(task.get(), &ToolInstallTask::changed, &watching, [&] {
            if (task->isFinished())
                seenFinished << Seen{task->status(), task->finishedAt(), bool(task->cancel())};
        });

        if (ending == QLatin1String("cancelled while queued")) {
            queue.cancel(task);
        } else {
            blocker.producer.finish(State::success, QStringLiteral("ok"));
            // The throwing and the streamless task go from queued straight to failure, so the wait
            // is for any change and the part for running tasks is skipped for them.
            QTRY_VERIFY(task->status() != Status::queued);
            if (task->status() == Status::running) {
                QVERIFY(task->cancel());
                if (ending == QLatin1String("stream error")) {
                    stream->closeWithError(QStringLiteral("Verbindung verloren"));
                } else {
                    stream->add(ToolInstallProgress::running(QStringLiteral("Starte: Git installieren")));
                    stream->add(ToolInstallProgress::finished(ending == QLatin1String("success event") ? State::success
                                                                                                       : State::failure,
                                                              QStringLiteral("Ende")));
                    stream->close();
                }
            }
        }
        QTRY_VERIFY(task->isFinished());
        QCOMPARE(int(task->status()), expected);
        QVERIFY(!seenFinished.isEmpty());
        for (const Seen &seen : seenFinished) {
            QCOMPARE(seen.status, task->status());
            QVERIFY(seen.finishedAt);
            // A listener must have seen the same time that the task shows afterwards. If it were
            // taken again after the signal, the two would differ by at least a minute.
            QCOMPARE(*seen.finishedAt, *task->finishedAt());
            QVERIFY(!seen.hasCancel);
        }
        // Taken at the end, after everything else the task went through.
        if (task->startedAt())
            QVERIFY(*task->startedAt() < *task->finishedAt());
        for (const auto &entry : task->log())
            QVERIFY(entry.time <= *task->finishedAt());
        // A negative distance to the base means the end lies after it, as each reading of the
        // test's clock does.
        QVERIFY(task->finishedAt()->secsTo(base) < 0);
    }

    // The listener throws on each change of the queue and on each finished task, later on the
    // changes of both tasks as well. The queue must still start, log and finish everything.
    void aThrowingListenerDoesNotStallTheQueue()
    {
        ToolInstallQueueService queue;
        ScriptedOperation first, second;
        QObject faulty;
        const auto thrower = [] { throw std::runtime_error("listener bug"); };
        connect(&queue, &ToolInstallQueueService::changed, &faulty, thrower);
        queue.finishedTasks().listen(&faulty,
                                     [](const ToolInstallTaskPtr &) { throw std::runtime_error("listener bug"); });
        const int escapedBefore = escapedErrors().size();

        // The faulty listener's error reaches the caller of enqueue; the task still gets started.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 queue.enqueue(QStringLiteral("Git"), first.start(), tool(QStringLiteral("git"))));
        QCOMPARE(queue.tasks().size(), 1);
        // enqueue left with an exception and returned nothing, so the task is fetched from the
        // list. It was added before the listener threw.
        const ToolInstallTaskPtr a = queue.tasks().at(0);
        // The start was skipped by the exception and happens later from the event loop, unlike the
        // immediate start on an idle queue.
        QTRY_COMPARE(first.starts, 1);
        QCOMPARE(a->status(), Status::running);
        connect(a.get(), &ToolInstallTask::changed, &faulty, thrower);

        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            queue.enqueue(QStringLiteral("Docker"), second.start(), tool(QStringLiteral("docker"))));
        const ToolInstallTaskPtr b = queue.tasks().at(1);
        connect(b.get(), &ToolInstallTask::changed, &faulty, thrower);
        // The first task is still running, so being queued is right here and no effect of the
        // exception.
        QCOMPARE(b->status(), Status::queued);

        first.producer.running(QStringLiteral("läuft"));
        first.producer.finish(State::success, QStringLiteral("Installation abgeschlossen."));
        // Both the log entries and the end of the first task passed through throwing listeners
        // before the second could start, so each of these steps has to survive an exception.
        QTRY_COMPARE(second.starts, 1);
        QCOMPARE(a->status(), Status::success);
        QCOMPARE(messagesOf(a), QStringList({QStringLiteral("läuft"), QStringLiteral("Installation abgeschlossen.")}));
        QVERIFY(a->finishedAt());

        second.producer.finish(State::failure,
                               QStringLiteral("Fehlgeschlagen bei: Docker Desktop installieren (Exit-Code 1)"));
        QTRY_COMPARE(b->status(), Status::failure);
        QCOMPARE(queue.activeCount(), 0);
        // What escaped the listeners went to the application's handler.
        QTRY_VERIFY(escapedErrors().size() > escapedBefore);
        QVERIFY(escapedErrors().constLast() == QStringLiteral("listener bug"));
    }

    void aKillThatReportsStillEndsTheTaskCancelled()
    {
        ToolInstallQueueService queue;
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Installation abgebrochen."));
        // As the executor's kill: the stopped child's end arrives as more lines and a failure.
        ToolInstallSessionProducer *work = &producer;
        producer.setCancelHook([work] {
            work->running(QStringLiteral("Prozess beendet (Exit-Code 1)"));
            work->finish(State::failure, QStringLiteral("Fehlgeschlagen bei: Git installieren (Exit-Code 1)"));
        });
        const auto task = queue.enqueue(
            QStringLiteral("Git"), [producer] { return producer.session(); }, tool(QStringLiteral("git")));
        producer.running(QStringLiteral("Starte: Git installieren"));
        queue.cancel(task);
        producer.close();
        QTRY_VERIFY(task->isFinished());
        QCOMPARE(task->status(), Status::cancelled);
        // The cancel text is logged before the hook's own line, so the request is reported first
        // and the stopped process after it. The failure the hook sends leaves no entry and does
        // not decide the status.
        QCOMPARE(messagesOf(task),
                 QStringList({QStringLiteral("Starte: Git installieren"), QStringLiteral("Installation abgebrochen."),
                              QStringLiteral("Prozess beendet (Exit-Code 1)")}));
    }
};

// Written out instead of using QTEST_GUILESS_MAIN because the tests need the ReportingApplication:
// with the stock application, the exceptions thrown by the faulty listeners would not be caught
// during event delivery.
int main(int argc, char *argv[])
{
    ReportingApplication app(argc, argv);
    TestToolInstallQueue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tool_install_queue.moc"
