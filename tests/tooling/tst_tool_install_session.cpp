/*
 * Runs scripted install operations against a producer and its session, and checks what a listener
 * sees, how the outcome resolves and when the cancel hook runs. Most tests take a session from a
 * producer, attach a Recorder to its progress stream, call running, finish or close, and run
 * settle before comparing. Delivery goes through the event loop, so a check made before settle
 * finds the recorder still empty. Other tests await session.outcome(), which reads the same
 * stream. That stream accepts one listener, so a test with a Recorder attached cannot also obtain
 * the operation's real outcome.
 */
#include "core/logger.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "tooling/progress/tool_install_session.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace core;
using namespace tooling;

namespace {

using State = DeveloperToolInstallState;

// Every delivery is a posted call; a few turns of the loop run all that is due.
void settle()
{
    // processEvents returns once nothing is pending instead of waiting. That suits posted calls
    // but not a timer still running, so the test that sleeps awaits the outcome instead.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// Keeps one listener's events in parallel lists: the same index in messages, states and steps
// belongs to the same event. Both handlers hold the shared pointer, so the recorder stays valid
// for as long as the stream keeps them.
struct Recorder
{
    QStringList messages;
    QList<State> states;
    QList<QList<InstallProgressStep>> steps;
    // A count and not a flag, so that an end delivered twice would show up.
    int ends = 0;
    // Empty after a plain close and also before any end, so it only means something together with
    // ends.
    std::optional<QString> error;

    // Returns a recorder even when the stream refuses the listener; that one simply stays empty.
    // Pass accepted to tell a refusal from a stream that has delivered nothing yet.
    static std::shared_ptr<Recorder> listen(const std::shared_ptr<ToolInstallProgressStream> &stream,
                                            QObject *context = nullptr, bool *accepted = nullptr)
    {
        auto recorder = std::make_shared<Recorder>();
        const bool ok = stream->listen(
            context,
            [recorder](const ToolInstallProgress &event) {
                recorder->messages << event.message;
                recorder->states << event.state;
                recorder->steps << event.steps;
            },
            [recorder](const std::optional<QString> &error) {
                ++recorder->ends;
                recorder->error = error;
            });
        if (accepted)
            *accepted = ok;
        return recorder;
    }
};

// Rows of the scripted streams below: "<state>:<message>" per event, "error:<text>" to end
// with an error, "open" to leave the stream without an end of its own.
void play(ToolInstallProgressStream &stream, const QStringList &script)
{
    bool closeAtEnd = true;
    for (const QString &step : script) {
        // Splits at the first colon only: "success:ok" gives the kind "success" and the text "ok",
        // and any further colon stays in the text. A row without a colon has an empty text.
        const QString kind = step.section(u':', 0, 0);
        const QString text = step.section(u':', 1);
        if (kind == QLatin1String("error")) {
            // The error is itself the end of the stream, so returning here skips both the
            // remaining rows and the close below.
            stream.closeWithError(text);
            return;
        }
        if (kind == QLatin1String("open")) {
            closeAtEnd = false;
            continue;
        }
        // An unknown state name fails here, before the optional is dereferenced.
        const auto state = developerToolInstallStateFromName(kind);
        QVERIFY2(state.has_value(), qPrintable(step));
        // The event goes straight into the stream and not through a producer. A producer drops
        // whatever follows its first success or failure, and the scripts need such sequences.
        stream.add(ToolInstallProgress{text, *state, {}, std::nullopt});
    }
    if (closeAtEnd)
        stream.close();
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies rows, and its namesake
// runs once per row.
class TestToolInstallSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventsArriveInOrderAfterTheCallThatMadeThem_data()
    {
        QTest::addColumn<bool>("listenAfterTheEnd");
        QTest::newRow("listening from the start") << false;
        QTest::newRow("listening after the operation ended") << true;
    }

    // Both rows expect the same events and a single end. For the late listener this means the
    // stream has to keep its events, and the fact that it ended, until somebody listens.
    void eventsArriveInOrderAfterTheCallThatMadeThem()
    {
        QFETCH(bool, listenAfterTheEnd);
        // The text given here becomes the message of the cancelled event, should a cancel take
        // effect.
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Installation abgebrochen."));
        const ToolInstallSession session = producer.session();
        std::shared_ptr<Recorder> recorder;
        if (!listenAfterTheEnd)
            recorder = Recorder::listen(session.progress);

        producer.running(QStringLiteral("Starte: Git installieren"));
        producer.running(QStringLiteral("winget: Found Git"));
        // A success both adds the final event and ends the stream, which is why one end is
        // expected without a call to close.
        producer.finish(State::success, QStringLiteral("Installation abgeschlossen."));
        if (recorder)
            QCOMPARE(recorder->messages.size(), 0); // never from inside the producer's call

        if (listenAfterTheEnd) {
            // Turns the loop with no listener attached, to show that buffered events are not lost
            // while nobody listens.
            settle();
            recorder = Recorder::listen(session.progress);
            QCOMPARE(recorder->messages.size(), 0); // nor from inside listen
        }
        settle();
        QCOMPARE(recorder->messages,
                 QStringList({QStringLiteral("Starte: Git installieren"), QStringLiteral("winget: Found Git"),
                              QStringLiteral("Installation abgeschlossen.")}));
        QCOMPARE(recorder->states, QList<State>({State::running, State::running, State::success}));
        QCOMPARE(recorder->ends, 1);
        QVERIFY(!recorder->error);
        // After the success the operation is over: a cancel must not add an event.
        session.requestCancel();
        settle();
        QCOMPARE(recorder->messages.size(), 3);
    }

    void aSecondListenerIsRefused()
    {
        ToolInstallSessionProducer producer;
        const ToolInstallSession session = producer.session();
        // Both flags start with the opposite of the expected value, so the checks only pass if
        // listen really reported its result.
        bool firstAccepted = false;
        bool secondAccepted = true;
        auto first = Recorder::listen(session.progress, nullptr, &firstAccepted);
        auto second = Recorder::listen(session.progress, nullptr, &secondAccepted);
        QVERIFY(firstAccepted);
        QVERIFY(!secondAccepted);

        producer.finish(State::failure, QStringLiteral("Fehlgeschlagen bei: Git (Exit-Code 1)"));
        settle();
        QCOMPARE(first->messages.size(), 1);
        QCOMPARE(first->ends, 1);
        QCOMPARE(second->messages.size(), 0);
        // A refused listener gets no end either, so a caller must look at the result of listen and
        // not wait for an end to arrive.
        QCOMPARE(second->ends, 0);
        // The refused consumer's outcome cannot be anything but failure.
        QCOMPARE(awaitTask(session.outcome()).state(), State::failure);
    }

    // A cancel is not the end of the stream. It fixes the result, still lets running events
    // through, drops later final events, and leaves the end to close.
    void cancelEmitsOneCancelledEventAndOnlyRunningEventsAfterIt()
    {
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Klonen abgebrochen."));
        int hookCalls = 0;
        producer.setCancelHook([&hookCalls] { ++hookCalls; });
        producer.setSteps({InstallProgressStep{QStringLiteral("load-repos"), QStringLiteral("Repositories laden"),
                                               InstallProgressStepStatus::running}});
        const ToolInstallSession session = producer.session();
        QVERIFY(session.canCancel());
        auto recorder = Recorder::listen(session.progress);

        producer.running(QStringLiteral("Klonen: web"));
        // The cancel acts within this call: the flag and the hook count are checked straight
        // afterwards without a turn of the loop. Only the event reaches the listener later.
        session.requestCancel();
        QVERIFY(producer.isCancelled());
        QCOMPARE(hookCalls, 1);
        // Repeating the cancel from the session or the producer neither runs the hook again nor
        // adds an event.
        session.requestCancel();
        producer.requestCancel();
        QCOMPARE(hookCalls, 1);

        // Work already under way may still report; its end may not override the cancel.
        producer.running(QStringLiteral("Aktualisiere: api"));
        // Neither of these two finishes gets through: one would override the cancel, the other
        // would repeat it. Hence three messages below and not five.
        producer.finish(State::success, QStringLiteral("Fertig."));
        producer.finish(State::cancelled, QStringLiteral("noch einmal abgebrochen"));
        settle();
        QCOMPARE(recorder->messages,
                 QStringList({QStringLiteral("Klonen: web"), QStringLiteral("Klonen abgebrochen."),
                              QStringLiteral("Aktualisiere: api")}));
        QCOMPARE(recorder->states, QList<State>({State::running, State::cancelled, State::running}));
        QCOMPARE(recorder->steps.at(1).size(), 1); // the cancelled event carries the step list
        QCOMPARE(recorder->ends, 0); // open until the work under way has ended

        // Needed because a finish after a cancel does not end the stream. Without this call the
        // listener would still be waiting.
        producer.close();
        session.requestCancel();
        settle();
        QCOMPARE(recorder->ends, 1);
        QCOMPARE(recorder->messages.size(), 3);
        QCOMPARE(hookCalls, 1);
    }

    // Relies on requestCancel adding the cancelled event before it calls the hook. With the hook
    // first, the failure reported inside it would close the stream and the user's cancel would
    // show up as a failed install.
    void theCancelledEventComesBeforeWhatTheKillSetsOff()
    {
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Installation abgebrochen."));
        // As the executor's kill: the stopped child reports at once, from inside the hook.
        ToolInstallSessionProducer *work = &producer;
        // The hook gets a plain pointer and not a copy of the producer. Copies share one
        // operation, so a copy stored in the hook would help keep alive the very operation it
        // belongs to. The pointer is valid here because the cancel happens while the local
        // producer exists.
        producer.setCancelHook([work] {
            work->running(QStringLiteral("Prozess beendet (Exit-Code 1)"));
            work->finish(State::failure, QStringLiteral("Fehlgeschlagen bei: Git installieren (Exit-Code 1)"));
        });
        const ToolInstallSession session = producer.session();
        auto recorder = Recorder::listen(session.progress);
        producer.running(QStringLiteral("Starte: Git installieren"));
        session.requestCancel();
        // The failure from inside the hook was dropped, so it did not end the stream; this call
        // does.
        producer.close();
        settle();
        QCOMPARE(recorder->messages,
                 QStringList({QStringLiteral("Starte: Git installieren"), QStringLiteral("Installation abgebrochen."),
                              QStringLiteral("Prozess beendet (Exit-Code 1)")}));
        // The third entry is the hook's running event. Its failure is absent because the cancel
        // had already fixed the result.
        QCOMPARE(recorder->states, QList<State>({State::running, State::cancelled, State::running}));
        QCOMPARE(recorder->ends, 1);
    }

    void aSessionWithoutAStreamHasAFailedOutcome()
    {
        // With a null stream there is nothing to listen to, so outcome has to resolve by itself to
        // a failure that carries an error.
        const ToolInstallSession session{nullptr, [] {}};
        const ToolInstallOutcome outcome = awaitTask(session.outcome());
        QCOMPARE(outcome.state(), State::failure);
        QVERIFY(outcome.error());
    }

    void cancelAfterTheEndDoesNothing()
    {
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Deinstallation abgebrochen."));
        int hookCalls = 0;
        producer.setCancelHook([&hookCalls] { ++hookCalls; });
        const ToolInstallSession session = producer.session();
        producer.running(QStringLiteral("Starte: Git entfernen"));
        // Closes with only a running event behind it. That event is not final, so the outcome
        // below is a failure, and the cancel that follows finds the operation over and leaves the
        // hook alone.
        producer.close();
        session.requestCancel();
        QCOMPARE(hookCalls, 0);
        QCOMPARE(awaitTask(session.outcome()).state(), State::failure);
    }

    void aSessionWithoutCancelOffersNone()
    {
        // A default-constructed producer has no cancel text and offers no cancel.
        ToolInstallSessionProducer producer;
        const ToolInstallSession session = producer.session();
        QVERIFY(!session.canCancel());
        producer.requestCancel();
        QVERIFY(!producer.isCancelled());
        // Also shows that the refused cancel left no trace: had it taken effect, this success
        // would be dropped and the outcome could not be success.
        producer.finish(State::success, QStringLiteral("Extension installiert."));
        QCOMPARE(awaitTask(session.outcome()).state(), State::success);
    }

    void nothingFollowsTheFirstSuccessOrFailure()
    {
        ToolInstallSessionProducer producer;
        const ToolInstallSession session = producer.session();
        auto recorder = Recorder::listen(session.progress);
        producer.finish(State::failure, QStringLiteral("Git Bash fehlt. Bitte zuerst Git installieren."));
        // The producer is closed as soon as finish returns, although the listener hears of the end
        // only after settle. Both calls below are therefore ignored without an error.
        QVERIFY(producer.isClosed());
        producer.finish(State::success, QStringLiteral("Installation abgeschlossen."));
        producer.running(QStringLiteral("spät"));
        settle();
        QCOMPARE(recorder->states, QList<State>({State::failure}));
        QCOMPARE(recorder->ends, 1);
    }

    // The last final event wins in either direction, so a success can replace a failure. Running
    // events never count as final: "cancelled, running" stays cancelled, and running alone gives a
    // failure with an empty message. An error at the end outranks an earlier success and supplies
    // the message.
    void outcomeFollowsTheLastFinalEvent_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("expectedMessage");

        QTest::newRow("success") << QStringList{"running:a", "success:ok"} << int(State::success) << "ok";
        QTest::newRow("success then failure")
            << QStringList{"success:ok", "failure:kaputt"} << int(State::failure) << "kaputt";
        QTest::newRow("failure then success")
            << QStringList{"failure:kaputt", "success:ok"} << int(State::success) << "ok";
        QTest::newRow("cancelled then running")
            << QStringList{"cancelled:abgebrochen", "running:noch"} << int(State::cancelled) << "abgebrochen";
        QTest::newRow("running only") << QStringList{"running:a", "running:b"} << int(State::failure) << "";
        QTest::newRow("nothing at all") << QStringList{} << int(State::failure) << "";
        QTest::newRow("error after success")
            << QStringList{"success:ok", "error:boom"} << int(State::failure) << "boom";
    }

    void outcomeFollowsTheLastFinalEvent()
    {
        QFETCH(QStringList, script);
        QFETCH(int, expected);
        QFETCH(QString, expectedMessage);
        ToolInstallSession session{ToolInstallProgressStream::create(), {}};
        // The whole script is played before outcome starts to listen, so this also depends on the
        // stream buffering its events.
        play(*session.progress, script);
        QStringList seen;
        const ToolInstallOutcome outcome =
            awaitTask(session.outcome([&seen](const ToolInstallProgress &event) { seen << event.message; }));
        QCOMPARE(int(outcome.state()), expected);
        QCOMPARE(outcome.message(), expectedMessage);
        // An "error:" row ends the stream without being an event, so it is left out of the count:
        // "success:ok", "error:boom" must give one seen message.
        QCOMPARE(seen.size(), script.filter(QRegularExpression("^(running|success|failure|cancelled):")).size());
    }

    void workThatEndsWithoutAFinalEventIsAFailure()
    {
        // Declared outside the block so that it outlives the producer. A session does not count as
        // a producer: the stream has to end while this one still exists, or the await below would
        // have nothing to finish on.
        ToolInstallSession session;
        {
            ToolInstallSessionProducer producer;
            session = producer.session();
            producer.running(QStringLiteral("Starte: Docker Desktop installieren"));
            // The producer's state goes without a final event or a close, as when its work
            // died on an exception.
        }
        const ToolInstallOutcome outcome = awaitTask(session.outcome());
        QCOMPARE(outcome.state(), State::failure);
        // No event reported this failure; it is inferred from the end of the stream, so there is
        // no final event to show.
        QVERIFY(!outcome.finalEvent());
    }

    void detachedWorkRunsAtOnceAndAnEscapingErrorEndsTheStream()
    {
        LogCapture log;
        ToolInstallSessionProducer producer;
        bool reachedFirstWait = false;
        // Producer and flag are parameters because a coroutine copies its parameters into its
        // frame, whereas captures stay in the lambda object and are lost if that goes before the
        // coroutine resumes.
        auto work = [](ToolInstallSessionProducer producer, bool *reachedFirstWait) -> QCoro::Task<void> {
            producer.running(QStringLiteral("Starte: Hugo installieren"));
            *reachedFirstWait = true;
            // Splits the work in two. Everything above runs inside the call that starts it; the
            // throw happens later, on resumption from the event loop, where no caller is left to
            // catch it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("process error");
        };
        producer.runDetached(work(producer, &reachedFirstWait));
        QVERIFY(reachedFirstWait);
        // Must be taken before the next line, since the new producer stands for a different
        // operation.
        const ToolInstallSession session = producer.session();
        producer = ToolInstallSessionProducer(); // only the work holds the operation now

        QStringList seen;
        const ToolInstallOutcome outcome =
            awaitTask(session.outcome([&seen](const ToolInstallProgress &event) { seen << event.message; }));
        QCOMPARE(outcome.state(), State::failure);
        // The exception adds no event of its own; it shows only in the failed outcome and in the
        // log.
        QCOMPARE(seen, QStringList{QStringLiteral("Starte: Hugo installieren")});
        QVERIFY(log.contains(QStringLiteral("[ToolInstallSession] operation failed unexpectedly")));
    }

    void theEndArrivesEvenWhenEveryHandleIsDropped()
    {
        std::shared_ptr<Recorder> recorder;
        {
            ToolInstallSessionProducer producer;
            ToolInstallSession session = producer.session();
            producer.running(QStringLiteral("a"));
            producer.finish(State::success, QStringLiteral("b"));
            // Attached last, so nothing has been delivered when producer and session go at the end
            // of the block. The pending deliveries must themselves keep alive what they need.
            recorder = Recorder::listen(session.progress);
        }
        settle();
        QCOMPARE(recorder->messages, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(recorder->ends, 1);
    }

    void aDestroyedContextEndsTheSubscription()
    {
        ToolInstallSessionProducer producer;
        const ToolInstallSession session = producer.session();
        auto context = std::make_unique<QObject>();
        // Doubles as a probe for the handlers' lifetime: each handler holds a copy, so the use
        // count returns to one only when both have been destroyed.
        auto captured = std::make_shared<int>(0);
        QStringList seen;
        QVERIFY(session.progress->listen(
            context.get(), [&seen, captured](const ToolInstallProgress &event) { seen << event.message; },
            [captured](const std::optional<QString> &) { ++*captured; }));
        producer.running(QStringLiteral("vorher"));
        settle();
        // Posted but not yet delivered when the context is destroyed on the next line. It must be
        // dropped, because seen holds only the message settled before it.
        producer.running(QStringLiteral("nachher"));
        context.reset();
        QCOMPARE(captured.use_count(), 1); // the handlers are released with the subscription
        producer.finish(State::success, QStringLiteral("fertig"));
        settle();
        QCOMPARE(seen, QStringList{QStringLiteral("vorher")});
        // The end handler goes with the context as well, so code waiting for the end must not
        // outlive its context.
        QCOMPARE(*captured, 0);
    }

    void aThrowingListenerDoesNotStopTheStream()
    {
        LogCapture log;
        ToolInstallSessionProducer producer;
        const ToolInstallSession session = producer.session();
        QStringList seen;
        int ends = 0;
        QVERIFY(session.progress->listen(
            [&seen](const ToolInstallProgress &event) {
                // Recorded before the throw, so the first message proves delivery and the second
                // proves that the stream carried on afterwards. The exception has to be caught on
                // the stream's side, as Qt does not support exceptions passing through its event
                // loop.
                seen << event.message;
                if (seen.size() == 1)
                    throw std::runtime_error("listener bug");
            },
            [&ends](const std::optional<QString> &) { ++ends; }));
        producer.running(QStringLiteral("eins"));
        producer.finish(State::success, QStringLiteral("zwei"));
        settle();
        QCOMPARE(seen, QStringList({QStringLiteral("eins"), QStringLiteral("zwei")}));
        QCOMPARE(ends, 1);
        QVERIFY(log.contains(QStringLiteral("[ToolInstallSession] progress listener failed")));
    }

    // Each event holds the step list as it stood when the event was added, not as it stands on
    // delivery.
    void eventsCarryTheStepListAsItWasThen()
    {
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Klonen abgebrochen."));
        const ToolInstallSession session = producer.session();
        auto recorder = Recorder::listen(session.progress);
        const QString repo = QStringLiteral("repo:apps/web");
        producer.setSteps({InstallProgressStep{QStringLiteral("load-repos"), QStringLiteral("Repositories laden"),
                                               InstallProgressStepStatus::done},
                           InstallProgressStep{repo, QStringLiteral("apps/web"), InstallProgressStepStatus::pending}});
        producer.running(QStringLiteral("Klonen: apps/web"));
        // The id decides what happens: this one is already in the list and its entry is replaced,
        // while "cv-cli" below is unknown and gets appended, taking the list from two steps to
        // three.
        producer.updateStep(InstallProgressStep{repo, QStringLiteral("apps/web"), InstallProgressStepStatus::done});
        producer.updateStep(
            InstallProgressStep{QStringLiteral("cv-cli"), QStringLiteral("cv"), InstallProgressStepStatus::skipped});
        producer.finish(State::success, QStringLiteral("Fertig."));
        settle();

        // Only running and finish add events; setSteps and updateStep change the list silently,
        // and the change travels with the next event.
        QCOMPARE(recorder->steps.size(), 2);
        QCOMPARE(recorder->steps.at(0).size(), 2);
        // Still pending although delivery came after the step was set to done, so the event cannot
        // share the producer's live list.
        QCOMPARE(recorder->steps.at(0).at(1).status, InstallProgressStepStatus::pending);
        const QList<InstallProgressStep> last = recorder->steps.at(1);
        QCOMPARE(last.size(), 3);
        QCOMPARE(last.at(1).id, repo); // replaced in place, not appended
        QCOMPARE(last.at(1).status, InstallProgressStepStatus::done);
        QCOMPARE(last.at(2).id, QStringLiteral("cv-cli"));
        QCOMPARE(enumText(last.at(2).status), QStringLiteral("InstallProgressStepStatus.skipped"));
    }

    void dockerDesktopConfirmation_data()
    {
        QTest::addColumn<std::optional<QString>>("userActionId");
        QTest::addColumn<bool>("expected");
        QTest::newRow("docker-desktop-confirm")
            << std::optional<QString>(QStringLiteral("docker-desktop-confirm")) << true;
        QTest::newRow("no action") << std::optional<QString>() << false;
        // The id has to match in full; sharing the beginning of the expected id is not enough.
        QTest::newRow("another action") << std::optional<QString>(QStringLiteral("docker-desktop")) << false;
    }

    void dockerDesktopConfirmation()
    {
        QFETCH(std::optional<QString>, userActionId);
        QFETCH(bool, expected);
        QCOMPARE(ToolInstallProgress::running(QStringLiteral("Warte auf Docker Desktop"), userActionId)
                     .needsDockerDesktopConfirmation(),
                 expected);
    }
};

// Creates a QCoreApplication without a GUI, which provides the event loop that settle and the
// awaited tasks need. The moc include below is required because a class with Q_OBJECT is defined
// in a source file.
QTEST_GUILESS_MAIN(TestToolInstallSession)
#include "tst_tool_install_session.moc"
