/*
 * Drives the install dialog inside a real application shell and checks what a user would see:
 * percentage, step rows, log, buttons, follow-up questions and the final result. A dialog test
 * creates a Shell, then a session producer, then an OpenDialog that starts the dialog on the
 * producer's session. The test then plays the running tool by reporting events on the producer and
 * closing or finishing it. Events reach the dialog through the event loop, so the tests wait for
 * an event count or a state before reading widgets. Helpers turn short letter strings into step
 * lists, so that expected and reported steps come from the same source.
 */
#include "app_shell_host.h"
#include "support/await_task.h"
#include "support/ui_rig/fixed_brightness.h"
#include "tooling/progress/tool_install_session.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_confirm_dialog.h"
#include "ui/dev_setup/dialog_parts/install_cancel_confirm_dialog.h"
#include "ui/dev_setup/dialog_parts/install_log_box.h"
#include "ui/dev_setup/dialog_parts/install_log_toggle.h"
#include "ui/dev_setup/install_dialog/install_progress_header.h"
#include "ui/dev_setup/install_dialog/install_progress_step_row.h"
#include "ui/dev_setup/install_dialog/install_tool_dialog.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/theme/app_colors.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace ui;
using core::DeveloperToolInstallState;
using tooling::InstallProgressStep;
using tooling::InstallProgressStepStatus;
using tooling::ToolInstallProgress;
using tooling::ToolInstallSessionProducer;
using State = DeveloperToolInstallState;
using Step = InstallProgressStepStatus;

namespace {

// Gives tests short access to the running application. The accessors search anew on each call, so
// dialog() returns null while no install dialog is in the widget tree.
struct Shell : kit_test::AppShellHost
{
    const AppLocalizations &t() const { return app->localizations(); }
    DialogHost *host() const { return app->navigator().dialogHost(); }
    InstallToolDialog *dialog() const { return app->findChild<InstallToolDialog *>(); }
    int openDialogs() const { return host()->openDialogCount(); }
};

// "ddspp": one step per letter (p pending, r running, d done, f failed, s skipped).
QList<InstallProgressStep> stepsOf(const QString &letters)
{
    QList<InstallProgressStep> steps;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        // Any letter without a case, 'p' included, stays pending, so a mistyped letter yields a
        // pending step and no error.
        Step status = Step::pending;
        switch (letters[i].toLatin1()) {
        case 'r':
            status = Step::running;
            break;
        case 'd':
            status = Step::done;
            break;
        case 'f':
            status = Step::failed;
            break;
        case 's':
            status = Step::skipped;
            break;
        default:
            break;
        }
        // Id and label depend on the position alone. Two lists built from the same letters are
        // therefore equal, which lets tests compare dialog->steps() with a fresh stepsOf(). Going
        // from "ddspp" to "dddrp" keeps all five ids and changes the status of steps 2 and 3.
        steps.append(
            InstallProgressStep{QStringLiteral("step-%1").arg(i), QStringLiteral("Schritt %1").arg(i), status});
    }
    return steps;
}

ToolInstallProgress progressEvent(State state, const QString &message, const QString &steps = {},
                                  std::optional<QString> action = std::nullopt)
{
    // Leaving out the letters gives an empty step list, which the dialog takes as "steps
    // unchanged".
    return ToolInstallProgress{message, state, stepsOf(steps), std::move(action)};
}

// The dialog on the shell, its result awaited at the end of the test.
struct OpenDialog
{
    OpenDialog(Shell &shell, const tooling::ToolInstallSession &session, int *reveals = nullptr)
    {
        InstallToolDialogOptions options;
        options.reducedMotion = true;
        // The callback holds the caller's pointer, so the counter has to outlive the dialog.
        // Without a counter the option keeps its default.
        if (reveals)
            options.revealDockerDesktop = [reveals] { ++*reveals; };
        // A QCoro task runs eagerly up to its first suspension, so the dialog is expected in the
        // widget tree by the time the next line looks it up.
        result.emplace(showInstallToolDialog(QStringLiteral("Projekt klonen"), session, options));
        dialog = shell.dialog();
    }
    // Moves the task out, so call it at most once per OpenDialog. The inner optional separates
    // three endings: true, false and no answer.
    std::optional<bool> await() { return awaitTask(std::move(*result)); }

    // Optional so that the task can be created in the constructor body, once the options are
    // filled in.
    std::optional<QCoro::Task<std::optional<bool>>> result;
    // Not owned, and looked up once at opening; it isn't reset when the dialog closes.
    InstallToolDialog *dialog = nullptr;
};

void waitForEvents(InstallToolDialog *dialog, int count)
{
    // Runs the event loop until the total equals count. The count covers all events since the
    // dialog opened, so a later wait has to include the earlier ones. On a timeout the macro
    // returns from this helper, not from the calling test.
    QTRY_COMPARE(static_cast<int>(dialog->events().size()), count);
}

} // namespace

// QtTest runs the private slots, and a slot with a _data partner once per row. The objects are
// locals of the test function, so each row starts with a new shell and session.
class TestInstallToolDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePercentageCountsSettledStepsRoundedHalfUp_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("percent");
        // An empty list has no steps to divide by; the result must be 0.
        QTest::newRow("no steps") << "" << 0;
        // Skipped counts as settled like done: 2 + 1 of 5 is 60.
        QTest::newRow("two done, one skipped of five") << "ddspp" << 60;
        QTest::newRow("running is not settled") << "rppp" << 0;
        QTest::newRow("failed counts") << "fppp" << 25;
        // 100 / 8 is 12.5. Truncating or rounding half to even would give 12, so this row pins the
        // rounding direction.
        QTest::newRow("an eighth is 12.5, shown 13") << "dppppppp" << 13;
        QTest::newRow("a third") << "dpp" << 33;
        QTest::newRow("two thirds") << "ddp" << 67;
        QTest::newRow("all settled") << "dfs" << 100;
    }

    void thePercentageCountsSettledStepsRoundedHalfUp()
    {
        QFETCH(QString, steps);
        QFETCH(int, percent);
        // Checks the bare calculation first, then that the header shows the same number.
        QCOMPARE(installProgressPercent(stepsOf(steps)), percent);
        Shell shell;
        InstallProgressHeader header(shell.t());
        header.setSteps(stepsOf(steps));
        QCOMPARE(header.percentText(), shell.t().local_progress_percent(percent));
        // The bar takes the unrounded fraction: for "dpp" the text says 33 while the bar stands at
        // one third. The value is dereferenced, so the bar must hold one even for an empty list.
        QCOMPARE(*header.bar()->value(), installProgressFraction(stepsOf(steps)));
    }

    void eachStepShowsItsStatusInTheStateColour_data()
    {
        QTest::addColumn<int>("index");
        // Colours travel as names because the palette is known only once a row exists in the
        // shell.
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("dimmed");
        QTest::addColumn<bool>("spinning");
        // Steps of "prdfs" in that order.
        QTest::newRow("pending") << 0 << "textSecondary" << true << false;
        QTest::newRow("running") << 1 << "primary" << false << true;
        QTest::newRow("done") << 2 << "success" << false << false;
        QTest::newRow("failed") << 3 << "warning" << false << false;
        QTest::newRow("skipped") << 4 << "textSecondary" << false << false;
    }

    void eachStepShowsItsStatusInTheStateColour()
    {
        QFETCH(int, index);
        QFETCH(QString, colour);
        QFETCH(bool, dimmed);
        QFETCH(bool, spinning);
        Shell shell;
        ToolInstallSessionProducer producer;
        OpenDialog open(shell, producer.session());
        producer.report(
            progressEvent(State::running, QStringLiteral("Repositories werden geklont"), QStringLiteral("prdfs")));
        // The rows are read only after the event has arrived, as the steps come with it.
        waitForEvents(open.dialog, 1);
        const QList<InstallProgressStepRow *> rows = open.dialog->stepRows();
        QCOMPARE(rows.size(), 5);
        // Rows keep the order of the reported steps, so index 3 is the 'f' of "prdfs".
        InstallProgressStepRow *row = rows[index];
        // Taken from the row itself, so the expected colours follow the theme in effect there.
        const AppColorPalette &colors = AppColors::of(row);
        const QHash<QString, QColor> palette{{"textSecondary", colors.textSecondary},
                                             {"primary", colors.primary},
                                             {"success", colors.success},
                                             {"warning", colors.warning}};
        QCOMPARE(row->statusColor(), palette.value(colour));
        QCOMPARE(row->statusText(), installStepStatusText(row->step().status, shell.t()));
        QCOMPARE(row->isDimmed(), dimmed);
        QCOMPARE(row->isSpinning(), spinning);
        // A border under every row but the last.
        QCOMPARE(row->hasDivider(), index < 4);
        producer.finish(State::failure, QStringLiteral("Klonen fehlgeschlagen."));
    }

    void theLogMarksEachStateInItsColour_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("colour");
        // The tone is stored as int in the table and cast back at the call. It varies only for
        // failure, the state whose colour differs between the two places named in the rows.
        const int lightRed = int(InstallLogFailureTone::lightRed);
        const int warning = int(InstallLogFailureTone::warning);
        QTest::newRow("running") << State::running << lightRed << "primary";
        QTest::newRow("success") << State::success << lightRed << "success";
        QTest::newRow("failure, progress dialog") << State::failure << lightRed << "#ffff7f8b";
        QTest::newRow("failure, task detail") << State::failure << warning << "warning";
        QTest::newRow("cancelled") << State::cancelled << lightRed << "textSecondary";
    }

    void theLogMarksEachStateInItsColour()
    {
        QFETCH(State, state);
        QFETCH(int, tone);
        QFETCH(QString, colour);
        const AppColorPalette &colors = AppColorPalette::dark();
        const QHash<QString, QColor> palette{{"textSecondary", colors.textSecondary},
                                             {"primary", colors.primary},
                                             {"success", colors.success},
                                             {"warning", colors.warning}};
        // A name from the hash gives the palette colour; any other text is parsed as a colour.
        // "#ffff7f8b" takes that second path and reads as alpha ff, red ff, green 7f, blue 8b.
        const QColor expected = palette.value(colour, QColor::fromString(colour));
        QCOMPARE(InstallLogBox::iconColor(state, colors, InstallLogFailureTone(tone)), expected);
    }

    void theLatestEventDecidesAndEmptyStepListsKeepTheSteps()
    {
        Shell shell;
        ToolInstallSessionProducer producer;
        OpenDialog open(shell, producer.session());
        InstallToolDialog *dialog = open.dialog;
        QVERIFY(dialog);
        // No event has been reported yet: the dialog shows its own preparing text and loading
        // indicator, and has no log to offer.
        QCOMPARE(dialog->message(), shell.t().local_install_preparing());
        QVERIFY(shell.find<QWidget>(QStringLiteral("local-install-loading"))->isVisible());
        QVERIFY(!shell.find<QWidget>(QStringLiteral("local-install-log-toggle"))->isVisible());
        // A progress dialog that must not be lost: a tap outside does nothing.
        QTest::mouseClick(shell.find<QWidget>(QStringLiteral("corvaneDialogBarrier")), Qt::LeftButton, {},
                          QPoint(3, 3));
        QCOMPARE(shell.openDialogs(), 1);

        // The first event carries steps, the second none. The message must come from the second
        // and the steps from the first, so an empty list must not clear them.
        producer.report(progressEvent(State::running, QStringLiteral("Lade Repositories"), QStringLiteral("ddspp")));
        producer.report(progressEvent(State::running, QStringLiteral("Klone web")));
        waitForEvents(dialog, 2);
        QCOMPARE(dialog->message(), QStringLiteral("Klone web"));
        QCOMPARE(dialog->steps(), stepsOf(QStringLiteral("ddspp")));
        QCOMPARE(shell.find<QLabel>(QStringLiteral("local-install-progress-percent"))->text(),
                 shell.t().local_progress_percent(60));
        // Two done and one skipped of five: 3 / 5 = 0.6.
        QCOMPARE(*shell.find<RoundedProgressBar>(QStringLiteral("local-install-progress-bar"))->value(), 0.6);
        QVERIFY(!shell.find<QWidget>(QStringLiteral("local-install-loading"))->isVisible());
        // The same button serves the whole session: disabled with a running label now, enabled as
        // Close after the end. The pointer is used again below, so the button must be relabelled,
        // not replaced.
        auto *main = shell.find<QPushButton>(QStringLiteral("local-install-dialog-close"));
        QVERIFY(!main->isEnabled());
        QCOMPARE(main->text(), shell.t().local_action_running());

        // The log: the count of events so far, and it follows new ones while shown.
        auto *toggle = shell.find<InstallLogToggle>(QStringLiteral("local-install-log-toggle"));
        QCOMPARE(toggle->text(), shell.t().local_install_log_show(2));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->text(), shell.t().local_install_log_hide());
        InstallLogBox *log = dialog->logBox();
        QVERIFY(log->isVisible());
        QCOMPARE(log->lineCount(), 2);
        QCOMPARE(log->lineText(0), QStringLiteral("Lade Repositories"));
        QVERIFY(log->height() <= 280);

        // Step 2 turns from skipped to done and step 3 from pending to running. Settled steps are
        // still 3 of 5, so the percentage stays at 60.
        producer.report(progressEvent(State::running, QStringLiteral("Klone api"), QStringLiteral("dddrp")));
        waitForEvents(dialog, 3);
        QCOMPARE(log->lineCount(), 3);
        QCOMPARE(log->lineText(2), QStringLiteral("Klone api"));
        QCOMPARE(shell.find<QLabel>(QStringLiteral("local-install-progress-percent"))->text(),
                 shell.t().local_progress_percent(60));

        producer.finish(State::failure, QStringLiteral("Klonen fehlgeschlagen."));
        // The final event counts as a log entry too: 3 running events plus this one make 4, the
        // number the toggle shows below.
        waitForEvents(dialog, 4);
        QVERIFY(dialog->isFinished());
        QCOMPARE(dialog->message(), QStringLiteral("Klonen fehlgeschlagen."));
        QVERIFY(main->isEnabled());
        QCOMPARE(main->text(), shell.t().corvane_action_close());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->text(), shell.t().local_install_log_show(4));
        QVERIFY(!log->isVisible());
        // Messages come from the tool's output. With Qt's default automatic format, a label would
        // render text that looks like markup instead of showing it literally.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QTest::mouseClick(main, Qt::LeftButton);
        // Closing after a failure answers false, which differs from an empty result.
        QCOMPARE(open.await(), std::optional(false));
    }

    void theResultIsTrueFalseOrNothing_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<std::optional<bool>>("result");
        QTest::newRow("success closes by itself") << "success" << std::optional(true);
        QTest::newRow("Close after a failure") << "failure" << std::optional(false);
        // The empty optional is spelled out with its type because QtTest requires the data to
        // match the column type.
        QTest::newRow("removed otherwise") << "removed" << std::optional<bool>();
    }

    void theResultIsTrueFalseOrNothing()
    {
        QFETCH(QString, ending);
        QFETCH(std::optional<bool>, result);
        Shell shell;
        ToolInstallSessionProducer producer;
        OpenDialog open(shell, producer.session());
        if (ending == QLatin1String("success")) {
            // No click follows: on success the dialog has to close itself, or the await below
            // would not get its result.
            producer.finish(State::success, QStringLiteral("Git-Konfiguration abgeschlossen."));
        } else if (ending == QLatin1String("failure")) {
            producer.finish(State::failure, QStringLiteral("Git wurde nicht gefunden."));
            waitForEvents(open.dialog, 1);
            // A failure leaves the dialog open so that the message can be read; the click on Close
            // ends it.
            QCOMPARE(shell.openDialogs(), 1);
            QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("local-install-dialog-close")), Qt::LeftButton);
        } else {
            // Closes through the host's handle without passing an answer, so the task yields an
            // empty optional.
            shell.host()->findChild<DialogHandle *>()->close();
        }
        QCOMPARE(open.await(), result);
        // Polled, since the host may drop the dialog slightly after the result is delivered.
        QTRY_COMPARE(shell.openDialogs(), 0);
    }

    void refusingTheCancelQuestionLeavesTheOperationRunning_data()
    {
        QTest::addColumn<QString>("refusal");
        // This value is the button's object name and is used directly for the lookup. "close" and
        // "outside" are keywords with branches of their own; a new row with any other text is
        // treated as a button name.
        QTest::newRow("Back") << "local-install-cancel-confirm-back";
        QTest::newRow("close icon") << "close";
        QTest::newRow("tap outside") << "outside";
    }

    void refusingTheCancelQuestionLeavesTheOperationRunning()
    {
        QFETCH(QString, refusal);
        Shell shell;
        // A producer made this way gives the dialog a cancel button. The text becomes the message
        // of the cancelled event.
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Klonen abgebrochen."));
        OpenDialog open(shell, producer.session());
        producer.running(QStringLiteral("Klone web"));
        waitForEvents(open.dialog, 1);
        auto *cancel = shell.find<QPushButton>(QStringLiteral("local-install-dialog-cancel"));
        QVERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(shell.app->findChild<InstallCancelConfirmDialog *>());
        auto *question = shell.app->findChild<InstallCancelConfirmDialog *>();
        QCOMPARE(question->findChild<QLabel *>(QStringLiteral("local-install-cancel-confirm-title"))->text(),
                 shell.t().local_install_cancel_confirm_title(QStringLiteral("Projekt klonen")));
        // Both open dialogs have a barrier with the same object name. The last one found is taken
        // as that of the question, which was opened later.
        if (refusal == QLatin1String("outside")) {
            const QList<QWidget *> barriers =
                shell.app->findChildren<QWidget *>(QStringLiteral("corvaneDialogBarrier"));
            QTest::mouseClick(barriers.constLast(), Qt::LeftButton, {}, QPoint(3, 3));
        } else if (refusal == QLatin1String("close")) {
            QTest::mouseClick(question->findChild<QToolButton *>(), Qt::LeftButton);
        } else {
            QTest::mouseClick(question->findChild<QPushButton *>(refusal), Qt::LeftButton);
        }
        QTRY_COMPARE(shell.openDialogs(), 1);
        // Lets pending events run before the negative checks, so that a cancel request arriving
        // late would still be noticed.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(!producer.isCancelled());
        QVERIFY(!open.dialog->isCancelRequested());
        QVERIFY(cancel->isEnabled());
        producer.finish(State::failure, QStringLiteral("Klonen fehlgeschlagen."));
    }

    void confirmingTheCancelWaitsForTheCancelledEvent()
    {
        Shell shell;
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Klonen abgebrochen."));
        // The steps are set on the producer because running() is called with a message alone. The
        // dialog must still show "dr" after the cancel.
        producer.setSteps(stepsOf(QStringLiteral("dr")));
        OpenDialog open(shell, producer.session());
        producer.running(QStringLiteral("Klone web"));
        waitForEvents(open.dialog, 1);
        auto *cancel = shell.find<QPushButton>(QStringLiteral("local-install-dialog-cancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(shell.find<QPushButton>(QStringLiteral("local-install-cancel-confirm-action")));
        QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("local-install-cancel-confirm-action")),
                          Qt::LeftButton);
        // Confirming reaches the producer through the session; the test itself never calls
        // requestCancel() or finish() here.
        QTRY_VERIFY(producer.isCancelled());
        QVERIFY(open.dialog->isCancelRequested());
        // The dialog stays: it waits for the cancelled event, then offers Close.
        waitForEvents(open.dialog, 2);
        // Event 2 is the cancelled one, after one running event, and carries the text given to
        // cancellable().
        QCOMPARE(open.dialog->message(), QStringLiteral("Klonen abgebrochen."));
        QVERIFY(open.dialog->isFinished());
        QVERIFY(!cancel->isVisible());
        // Cancelling doesn't rewrite the statuses: the step that was running stays 'r'.
        QCOMPARE(open.dialog->steps(), stepsOf(QStringLiteral("dr")));
        auto *main = shell.find<QPushButton>(QStringLiteral("local-install-dialog-close"));
        QCOMPARE(main->text(), shell.t().corvane_action_close());
        QTest::mouseClick(main, Qt::LeftButton);
        // A cancelled operation answers false, the same as a failed one.
        QCOMPARE(open.await(), std::optional(false));
    }

    void anOperationWithoutCancelHasNoCancelButton()
    {
        Shell shell;
        ToolInstallSessionProducer producer;
        OpenDialog open(shell, producer.session());
        // The button exists but is hidden, so the lookup must find it. Its visibility is checked
        // before the first event, while running and after the end.
        auto *cancel = shell.find<QPushButton>(QStringLiteral("local-install-dialog-cancel"));
        QVERIFY(!cancel->isVisible());
        producer.running(QStringLiteral("Schreibe Konfiguration"));
        waitForEvents(open.dialog, 1);
        QVERIFY(!cancel->isVisible());
        producer.finish(State::failure, QStringLiteral("Git wurde nicht gefunden."));
        waitForEvents(open.dialog, 2);
        QVERIFY(!cancel->isVisible());
    }

    // The stream's end without a final event finishes the dialog; it never stays on "Running…".
    void anEndWithoutAFinalEventFinishesTheDialog_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("message");
        // The empty message stands for the dialog's own failure text, which the test looks up in
        // the localizations.
        QTest::newRow("closed") << "close" << State::failure << "";
        // The producer gets only "Prozess abgestürzt"; the part before it is added on the way to
        // the dialog.
        QTest::newRow("error") << "error" << State::failure << "Installation fehlgeschlagen: Prozess abgestürzt";
        QTest::newRow("cancel, then running lines") << "cancel" << State::cancelled << "Klonen abgebrochen.";
    }

    void anEndWithoutAFinalEventFinishesTheDialog()
    {
        QFETCH(QString, end);
        QFETCH(State, state);
        QFETCH(QString, message);
        Shell shell;
        auto producer = ToolInstallSessionProducer::cancellable(QStringLiteral("Klonen abgebrochen."));
        OpenDialog open(shell, producer.session());
        producer.running(QStringLiteral("Klone web"));
        if (end == QLatin1String("cancel")) {
            // A running line after the cancel must not revive the session: the last event and the
            // message must still be the cancelled ones once the stream closes.
            producer.requestCancel();
            producer.running(QStringLiteral("Räume auf"));
            producer.close();
        } else if (end == QLatin1String("error")) {
            producer.closeWithError(QStringLiteral("Prozess abgestürzt"));
        } else {
            producer.close();
        }
        // Waits for the finished state rather than a count, as the three endings report different
        // numbers of events.
        QTRY_VERIFY(open.dialog->isFinished());
        // For a plain close the test reported nothing but a running event, yet the last one must
        // be a failure. The end of the stream therefore has to show up as an event of its own.
        QCOMPARE(open.dialog->events().constLast().state, state);
        QCOMPARE(open.dialog->message(), message.isEmpty() ? shell.t().local_install_queue_status_failure() : message);
        QVERIFY(!open.dialog->hasSucceeded());
        QVERIFY(!shell.find<QWidget>(QStringLiteral("local-install-loading"))->isVisible());
        QVERIFY(!shell.find<QPushButton>(QStringLiteral("local-install-dialog-cancel"))->isVisible());
        auto *main = shell.find<QPushButton>(QStringLiteral("local-install-dialog-close"));
        QVERIFY(main->isEnabled());
        QCOMPARE(main->text(), shell.t().corvane_action_close());
        QTest::mouseClick(main, Qt::LeftButton);
        QCOMPARE(open.await(), std::optional(false));
    }

    void dockerDesktopIsAskedForOnceAndWaitedForUntilTheEnd()
    {
        Shell shell;
        ToolInstallSessionProducer producer;
        // Declared before the dialog because the reveal callback increments it through a pointer.
        int reveals = 0;
        OpenDialog open(shell, producer.session(), &reveals);
        const QString action = QString::fromLatin1(tooling::kDockerDesktopConfirmActionId);
        // Two events carry the action id and a third doesn't. The question must open once for the
        // pair, and the third must not end the waiting state.
        producer.running(QStringLiteral("Warte auf Docker Desktop"), action);
        producer.running(QStringLiteral("Docker Desktop wartet weiter"), action);
        producer.running(QStringLiteral("Docker Engine startet"));
        waitForEvents(open.dialog, 3);
        QTRY_VERIFY(shell.app->findChild<DockerDesktopConfirmDialog *>());
        // Gives a second question time to appear before they are counted.
        QTest::qWait(20);
        QCOMPARE(shell.app->findChildren<DockerDesktopConfirmDialog *>().size(), 1);
        QVERIFY(open.dialog->hasShownDockerPrompt());
        // The banner stays through running events without the id, until a final one.
        QVERIFY(open.dialog->isWaitingForDockerDesktop());
        QVERIFY(shell.find<QWidget>(QStringLiteral("local-docker-desktop-waiting"))->isVisible());

        auto *confirmation = shell.app->findChild<DockerDesktopConfirmDialog *>();
        QTest::mouseClick(confirmation->findChild<QPushButton *>(QStringLiteral("local-docker-desktop-open")),
                          Qt::LeftButton);
        QCOMPARE(reveals, 1);
        // Open reveals Docker Desktop but leaves the question up: install dialog plus question
        // make 2. Continue then closes the question, leaving 1.
        QCOMPARE(shell.openDialogs(), 2);
        QTest::mouseClick(
            confirmation->findChild<QPushButton *>(QStringLiteral("local-docker-desktop-confirm-continue")),
            Qt::LeftButton);
        QTRY_COMPARE(shell.openDialogs(), 1);
        // The banner's own button does the same.
        QTest::mouseClick(open.dialog->findChild<QPushButton *>(QStringLiteral("local-docker-desktop-open")),
                          Qt::LeftButton);
        QCOMPARE(reveals, 2);

        // The id arrives again after the question has been answered. No new one may open, so the
        // dialog count below stays at 1, and the final event removes the banner.
        producer.running(QStringLiteral("Noch einmal"), action);
        producer.finish(State::failure, QStringLiteral("Docker Desktop nicht bereit."));
        // Three events from before the question plus these two.
        waitForEvents(open.dialog, 5);
        QTest::qWait(20);
        QCOMPARE(shell.openDialogs(), 1);
        QVERIFY(!open.dialog->isWaitingForDockerDesktop());
        QVERIFY(!shell.find<QWidget>(QStringLiteral("local-docker-desktop-waiting"))->isVisible());
    }
};

// Generates main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestInstallToolDialog)
#include "tst_install_tool_dialog.moc"
