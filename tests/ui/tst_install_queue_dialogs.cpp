/*
 * Tests the install queue dialog, the dialog of a single task and the status labels and colours
 * over a real queue service whose operations the tests drive by hand. Each enqueued tool gets its
 * own session producer; a test reports a running line or a result through it, the queue updates
 * the task and an open dialog follows. The queue runs one task at a time, so a first task that is
 * never finished keeps the later ones queued. Changes can arrive through the event loop, so tests
 * poll for them before they compare. The help tests also replace the URL opener and write reports
 * through the support service.
 */
#include "app_shell_host.h"
#include "platform/url_opener.h"
#include "support/test_environment.h"
#include "support/ui_rig/fixed_brightness.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/support/support_debug_service.h"
#include "ui/dev_setup/install_queue/install_queue_dialog.h"
#include "ui/dev_setup/install_queue/install_task_detail_dialog.h"
#include "ui/dev_setup/install_queue/install_task_log.h"
#include "ui/dev_setup/install_queue/install_task_status.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/pill.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/app_colors.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <deque>

using namespace ui;
using tooling::ToolInstallTaskPtr;
using Status = tooling::ToolInstallTaskStatus;
using State = core::DeveloperToolInstallState;

namespace {

// The id doubles as name and executable, so a test can find the row of a tool by it and expect it
// in titles. The install label is a parameter because the text of a running task depends on it.
core::DeveloperToolStatus tool(const QString &id, const QString &installLabel = QStringLiteral("Installieren"))
{
    core::DeveloperToolStatus status;
    status.name = id;
    status.executable = id;
    status.installLabel = installLabel;
    return status;
}

// The real queue over operations the test drives by hand.
struct QueueRig
{
    tooling::ToolInstallQueueService queue;
    std::deque<tooling::ToolInstallSessionProducer> operations;

    // The operation of the task enqueued last.
    const tooling::ToolInstallSessionProducer &last() const { return operations.back(); }

    // The deque and the lambda each hold a copy of the producer, and the copies act on the same
    // session: what a test reports through last() reaches the task. The first tool put into an
    // idle queue runs, the next ones stay queued behind it.
    ToolInstallTaskPtr enqueue(const core::DeveloperToolStatus &status,
                               tooling::ToolInstallTaskKind kind = tooling::ToolInstallTaskKind::install)
    {
        operations.push_back(tooling::ToolInstallSessionProducer::cancellable(QStringLiteral("Abgebrochen.")));
        const tooling::ToolInstallSessionProducer producer = operations.back();
        return queue.enqueue(
            status.name, [producer] { return producer.session(); }, status, kind);
    }

    // A task that has run and ended in `state`, with one running line and the final one.
    ToolInstallTaskPtr finished(const core::DeveloperToolStatus &status, State state)
    {
        const ToolInstallTaskPtr task = enqueue(status);
        last().running(QStringLiteral("Starte: ") + status.name);
        last().finish(state, state == State::success ? QStringLiteral("Fertig.") : QStringLiteral("Fehlgeschlagen."));
        // Needs a queue with nothing running: behind another task this one would not start, and
        // the wait would give up after 5 seconds. QVERIFY does not fit here, since it leaves its
        // function with a plain return and this one has a result.
        if (!QTest::qWaitFor([&] { return task->isFinished(); }))
            qWarning("the task did not finish");
        return task;
    }
};

struct Shell : kit_test::AppShellHost
{
    const AppLocalizations &texts() const { return AppLocalizations::of(app.get()); }
    // No snack bar gives an empty string, which lets a test expect silence with the same
    // comparison as a notice.
    QString snackText() const
    {
        SnackBarController *snack = app->messenger().current();
        return snack ? snack->text() : QString();
    }
};

// Null counts as not shown, so the result of findChild() can be passed in directly. Visibility is
// asked relative to the window, so a hidden parent hides the widget here too.
bool shown(const QWidget *widget)
{
    return widget && widget->isVisibleTo(widget->window());
}

// Without selection in the file manager, revealing a report goes through the URL opener with the
// folder's address, where a test handler can see and refuse it. The list of secret values is empty
// because these tests do not look at what a report says.
tooling::SupportDebugService::Options supportOptions()
{
    tooling::SupportDebugService::Options options;
    options.secretValues = [] { return QStringList(); };
    options.selectInExplorer = false;
    return options;
}

// A folder that does not exist lists as empty, so a report that could not be written counts as 0
// files without a special case.
QStringList reportsIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

// Empty when the queue dialog shows `expected` rows whole, inside its list and its card, without
// scrolling; otherwise what is wrong.
QString listFitsItsRows(const InstallQueueDialog *dialog, int expected)
{
    auto *list = dialog->findChild<QScrollArea *>(QStringLiteral("installQueueList"));
    const QWidget *card = dialog->parentWidget();
    if (!list || !list->isVisible())
        return QStringLiteral("no list");
    // The hyphen matters: the cancel and remove buttons inside a row are abstract buttons as well,
    // and their names begin with installQueueRow too, but without a hyphen.
    const QList<QAbstractButton *> rows =
        list->findChildren<QAbstractButton *>(QRegularExpression(QStringLiteral("^installQueueRow-")));
    if (rows.size() != expected)
        return QStringLiteral("%1 rows").arg(rows.size());
    for (const QAbstractButton *row : rows) {
        // The row's place is taken relative to the viewport, so one that would need scrolling lies
        // partly outside its rectangle. A row squeezed below the height its width asks for is
        // caught by the check before that, even if it lies inside.
        const QRect inViewport(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
        if (!row->isVisible() || row->height() < row->heightForWidth(row->width()))
            return row->objectName() + QStringLiteral(" not shown whole");
        if (!list->viewport()->rect().contains(inViewport))
            return row->objectName() + QStringLiteral(" outside the list of height %1").arg(list->height());
    }
    // The list may show its rows whole and still reach past the card, so its own rectangle is
    // checked against the card as well.
    const QRect inCard(list->mapTo(card, QPoint(0, 0)), list->size());
    if (!card->rect().contains(inCard))
        return QStringLiteral("the list leaves the card");
    return {};
}

} // namespace

class TestInstallQueueDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row. The handlers capture locals of the test by
    // reference, so none may stay installed once that test has returned.
    void cleanup() { platform::UrlOpener::setHandler({}); }

    // The text of a running task depends on its kind first and on the install label second, while
    // the colour follows the status alone: all three running texts share one colour. The reach
    // column names the state that the test has to bring the task into.
    void statusLabelsAndColours_data()
    {
        QTest::addColumn<QString>("reach");
        QTest::addColumn<QString>("installLabel");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::newRow("queued") << "queued"
                                << "Installieren"
                                << "Queued"
                                << "textSecondary";
        QTest::newRow("running") << "running"
                                 << "Installieren"
                                 << "Installing…"
                                 << "primary";
        QTest::newRow("running start action") << "running"
                                              << "Docker Desktop starten"
                                              << "Starting…"
                                              << "primary";
        QTest::newRow("running removal") << "running removal"
                                         << "Installieren"
                                         << "Uninstalling…"
                                         << "primary";
        // A removal of a tool whose install action is a start is still a removal.
        QTest::newRow("running removal of a start action") << "running removal"
                                                           << "Docker Desktop starten"
                                                           << "Uninstalling…"
                                                           << "primary";
        QTest::newRow("success") << "success"
                                 << "Installieren"
                                 << "Completed"
                                 << "success";
        QTest::newRow("failure") << "failure"
                                 << "Installieren"
                                 << "Failed"
                                 << "warning";
        QTest::newRow("cancelled") << "cancelled"
                                   << "Installieren"
                                   << "Cancelled"
                                   << "textSecondary";
    }

    // Brings a single task into the state the row names, then compares its label and colour.
    void statusLabelsAndColours()
    {
        QFETCH(QString, reach);
        QFETCH(QString, installLabel);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        Shell shell;
        QueueRig rig;
        const core::DeveloperToolStatus status = tool(QStringLiteral("docker"), installLabel);
        ToolInstallTaskPtr task;
        if (reach == QLatin1String("success") || reach == QLatin1String("failure")) {
            task = rig.finished(status, reach == QLatin1String("success") ? State::success : State::failure);
        } else if (reach == QLatin1String("running removal")) {
            task = rig.enqueue(status, tooling::ToolInstallTaskKind::uninstall);
        } else {
            // Whatever is not to run gets a task in front of it that is never finished, so it
            // stays queued. The cancelled row is cancelled from there, without ever having run.
            if (reach != QLatin1String("running"))
                rig.enqueue(tool(QStringLiteral("git")));
            task = rig.enqueue(status);
            if (reach == QLatin1String("cancelled"))
                rig.queue.cancel(task);
        }
        // Checks the setup itself before the labels. Only the first word of the row's target is
        // the status, so a running removal is compared as running.
        QCOMPARE(valueName(task->status()), reach.section(u' ', 0, 0));

        const AppColorPalette &colors = AppColorPalette::light();
        // An unknown colour name would give an invalid colour here, which equals none of the
        // palette's, so a misspelt row fails.
        const QHash<QString, QColor> named{{QStringLiteral("textSecondary"), colors.textSecondary},
                                           {QStringLiteral("primary"), colors.primary},
                                           {QStringLiteral("success"), colors.success},
                                           {QStringLiteral("warning"), colors.warning}};
        QCOMPARE(installTaskStatusLabel(shell.texts(), *task), label);
        QCOMPARE(installTaskStatusColor(colors, task->status()), named.value(colour));
    }

    void theQueueListsTasksInOrderWithTheirActionsAndClearsTheFinished()
    {
        Shell shell;
        QueueRig rig;
        const ToolInstallTaskPtr failed = rig.finished(tool(QStringLiteral("node")), State::failure);
        const ToolInstallTaskPtr running = rig.enqueue(tool(QStringLiteral("git")));
        // A copy is kept because last() moves on to the next tool with the following enqueue.
        const tooling::ToolInstallSessionProducer gitOperation = rig.last();
        const ToolInstallTaskPtr queued = rig.enqueue(tool(QStringLiteral("docker")));
        gitOperation.running(QStringLiteral("Lade Git herunter"));
        // The line has to be in the task's log before the dialog is opened, as the rows are
        // compared without waiting.
        QTRY_COMPARE(running->log().size(), 1);

        showInstallQueueDialog(QPointer<QWidget>(shell.app.get()), &rig.queue);
        auto *dialog = shell.find<InstallQueueDialog>(QStringLiteral("installQueueContent"));
        QVERIFY(dialog);
        QCOMPARE(dialog->shownToolIds(), QStringList({"node", "git", "docker"}));
        auto *clear = dialog->findChild<QPushButton *>(QStringLiteral("installQueueClearFinished"));
        QVERIFY(shown(clear));
        QVERIFY(!shown(dialog->findChild<QWidget *>(QStringLiteral("installQueueEmpty"))));

        struct Expected
        {
            QString id;
            QString status;
            bool cancel;
            bool remove;
            bool progress;
            QString message;
        };
        // A finished task can be removed and an unfinished one cancelled, never both, and only the
        // running one shows progress. The message is the newest log line: the failed task logged a
        // start line first, yet its final line is expected. The queued task has no line, so its
        // label is hidden.
        const QList<Expected> rows{{"node", "Failed", false, true, false, "Fehlgeschlagen."},
                                   {"git", "Installing…", true, false, true, "Lade Git herunter"},
                                   {"docker", "Queued", true, false, false, QString()}};
        for (const Expected &expected : rows) {
            auto *row = dialog->findChild<QAbstractButton *>(QStringLiteral("installQueueRow-") + expected.id);
            QVERIFY2(row, qPrintable(expected.id));
            QCOMPARE(row->findChild<Pill *>(QStringLiteral("installTaskStatus"))->text(), expected.status);
            QCOMPARE(shown(row->findChild<QToolButton *>(QStringLiteral("installQueueRowCancel"))), expected.cancel);
            QCOMPARE(shown(row->findChild<QToolButton *>(QStringLiteral("installQueueRowRemove"))), expected.remove);
            QCOMPARE(shown(row->findChild<QWidget *>(QStringLiteral("installQueueRowProgress"))), expected.progress);
            auto *message = row->findChild<ElidingLabel *>(QStringLiteral("installQueueRowMessage"));
            QCOMPARE(shown(message), !expected.message.isEmpty());
            QCOMPARE(message->text(), expected.message);
        }

        // Clearing takes out the failed task only. The running and the queued one keep their
        // order, and with nothing finished left the button itself goes away.
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(dialog->shownToolIds(), QStringList({"git", "docker"}));
        QVERIFY(!shown(clear));

        // A task that ends while the dialog is open offers clearing again, and its row its removal.
        gitOperation.finish(State::success, QStringLiteral("Fertig."));
        QTRY_VERIFY(shown(clear));
        // The row is looked up again and not kept from before, so the test does not rely on the
        // dialog reusing its row widgets.
        auto *gitRow = dialog->findChild<QAbstractButton *>(QStringLiteral("installQueueRow-git"));
        QCOMPARE(gitRow->findChild<Pill *>(QStringLiteral("installTaskStatus"))->text(), QStringLiteral("Completed"));
        QTest::mouseClick(gitRow->findChild<QToolButton *>(QStringLiteral("installQueueRowRemove")), Qt::LeftButton);
        QCOMPARE(dialog->shownToolIds(), QStringList({"docker"}));
        QCOMPARE(rig.queue.tasks().size(), 1);
        Q_UNUSED(failed);
        Q_UNUSED(running);
        Q_UNUSED(queued);
    }

    // The dialog follows the queue while it is open: every change measures the rows again.
    void theOpenListKeepsFittingItsRows()
    {
        Shell shell;
        QueueRig rig;
        const ToolInstallTaskPtr running = rig.enqueue(tool(QStringLiteral("git")));
        const tooling::ToolInstallSessionProducer gitOperation = rig.last();
        const ToolInstallTaskPtr queued = rig.enqueue(tool(QStringLiteral("docker")));
        rig.enqueue(tool(QStringLiteral("node")));
        showInstallQueueDialog(QPointer<QWidget>(shell.app.get()), &rig.queue);
        auto *dialog = shell.find<InstallQueueDialog>(QStringLiteral("installQueueContent"));
        QVERIFY(dialog);
        // Polled, because the layout settles in the event loop. The helper returns its complaint
        // as text, so a failure tells which row does not fit.
        QTRY_COMPARE(listFitsItsRows(dialog, 3), QString());

        // Cancelling a queued task leaves it in the list as a finished row, so there are still 3;
        // only remove() takes it down to 2.
        rig.queue.cancel(queued);
        QTRY_COMPARE(listFitsItsRows(dialog, 3), QString());
        rig.queue.remove(queued);
        QTRY_COMPARE(listFitsItsRows(dialog, 2), QString());
        // A running row that gains its message grows.
        gitOperation.running(QStringLiteral("Lade Git herunter"));
        QTRY_COMPARE(running->log().size(), 1);
        QTRY_COMPARE(listFitsItsRows(dialog, 2), QString());
        // The queued task above was cancelled at once, but this one is running: the test also
        // closes its operation and then waits for the status to change.
        rig.queue.cancel(running);
        gitOperation.close();
        QTRY_COMPARE(running->status(), Status::cancelled);
        QTRY_COMPARE(listFitsItsRows(dialog, 2), QString());
        QVERIFY(!shown(dialog->findChild<QWidget *>(QStringLiteral("installQueueEmpty"))));
    }

    // With no tasks the text takes the place of the list, and there is nothing to clear.
    void anEmptyQueueShowsOnlyItsText()
    {
        Shell shell;
        QueueRig rig;
        showInstallQueueDialog(QPointer<QWidget>(shell.app.get()), &rig.queue);
        auto *dialog = shell.find<InstallQueueDialog>(QStringLiteral("installQueueContent"));
        QVERIFY(dialog);
        QVERIFY(shown(dialog->findChild<QWidget *>(QStringLiteral("installQueueEmpty"))));
        QVERIFY(!shown(dialog->findChild<QWidget *>(QStringLiteral("installQueueList"))));
        QVERIFY(!shown(dialog->findChild<QWidget *>(QStringLiteral("installQueueClearFinished"))));
    }

    // The answer is the object name of the button to press, and an empty one stands for a click
    // beside the card. Only the confirming button may cancel; the three other ways out must leave
    // the task as it was.
    void cancellingARowAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("confirm") << "local-install-cancel-confirm-action" << true;
        QTest::newRow("back") << "local-install-cancel-confirm-back" << false;
        QTest::newRow("close icon") << "local-install-cancel-confirm-close" << false;
        QTest::newRow("tap outside") << QString() << false;
    }

    void cancellingARowAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, cancelled);
        Shell shell;
        QueueRig rig;
        // Keeps the queue busy, so that the second tool is still queued when its cancel button is
        // pressed and the unconfirmed rows can expect that state unchanged.
        rig.enqueue(tool(QStringLiteral("git")));
        const ToolInstallTaskPtr queued = rig.enqueue(tool(QStringLiteral("docker")));
        showInstallQueueDialog(QPointer<QWidget>(shell.app.get()), &rig.queue);
        auto *row = shell.find<QAbstractButton>(QStringLiteral("installQueueRow-docker"));
        QVERIFY(row);
        QTest::mouseClick(row->findChild<QToolButton *>(QStringLiteral("installQueueRowCancel")), Qt::LeftButton);
        QWidget *card = shell.find<QWidget>(QStringLiteral("local-install-cancel-confirm-dialog"));
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("local-install-cancel-confirm-title"))->text(),
                 QStringLiteral("Cancel installation of docker?"));
        // The card's parent covers the area around it, so a click at (5, 5) of that parent lands
        // outside the card.
        if (answer.isEmpty()) {
            QTest::mouseClick(card->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            auto *button = card->findChild<QAbstractButton *>(answer);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Two dialogs are open while the question is asked. One left means that the question is
        // gone and the queue behind it has stayed. This wait comes first, so the status is read
        // only after the answer has been handled.
        QTRY_COMPARE(shell.openDialogs(), 1);
        QTRY_COMPARE(queued->status(), cancelled ? Status::cancelled : Status::queued);
    }

    void openingARowClosesTheQueueAndShowsTheTask()
    {
        Shell shell;
        QueueRig rig;
        const ToolInstallTaskPtr task = rig.finished(tool(QStringLiteral("git")), State::failure);
        showInstallQueueDialog(QPointer<QWidget>(shell.app.get()), &rig.queue);
        QTest::mouseClick(shell.find<QAbstractButton>(QStringLiteral("installQueueRow-git")), Qt::LeftButton);
        // Both waits are polled, as one dialog has to go and the other to come. The count at the
        // end makes sure that they do not stay stacked.
        QTRY_VERIFY(shell.find<InstallTaskDetailDialog>(QStringLiteral("installTaskDetailContent")));
        QCOMPARE(shell.find<InstallTaskDetailDialog>(QStringLiteral("installTaskDetailContent"))->task(), task);
        QTRY_VERIFY(!shell.find<InstallQueueDialog>(QStringLiteral("installQueueContent")));
        QCOMPARE(shell.openDialogs(), 1);
    }

    // Until the toggle is pressed the log is visible exactly when the task has failed; from the
    // first press on the user's choice holds. A running task pressed twice goes from hidden to
    // shown to hidden, and a failure after that does not bring the log back. Pressed once, it is
    // shown and stays so.
    void theLogRule_data()
    {
        QTest::addColumn<bool>("failedAtOpen");
        QTest::addColumn<int>("pressesBefore");
        QTest::addColumn<bool>("failsWhileOpen");
        QTest::addColumn<bool>("visible");
        QTest::newRow("failed: shown by itself") << true << 0 << false << true;
        QTest::newRow("failed: one press hides") << true << 1 << false << false;
        QTest::newRow("failed: two presses show") << true << 2 << false << true;
        QTest::newRow("running: hidden") << false << 0 << false << false;
        QTest::newRow("running: a press shows") << false << 1 << false << true;
        QTest::newRow("fails while open: shows by itself") << false << 0 << true << true;
        QTest::newRow("hidden by choice stays hidden on failure") << false << 2 << true << false;
        QTest::newRow("shown by choice stays shown on failure") << false << 1 << true << true;
    }

    void theLogRule()
    {
        QFETCH(bool, failedAtOpen);
        QFETCH(int, pressesBefore);
        QFETCH(bool, failsWhileOpen);
        QFETCH(bool, visible);
        Shell shell;
        QueueRig rig;
        ToolInstallTaskPtr task;
        // A task that has failed before the dialog opens carries two log lines, a running one has
        // one, so the count in the toggle's text differs between the rows.
        if (failedAtOpen) {
            task = rig.finished(tool(QStringLiteral("git")), State::failure);
        } else {
            task = rig.enqueue(tool(QStringLiteral("git")));
            rig.last().running(QStringLiteral("Lade herunter"));
            QTRY_COMPARE(task->log().size(), 1);
        }
        showInstallTaskDetailDialog(QPointer<QWidget>(shell.app.get()), task, &rig.queue);
        auto *dialog = shell.find<InstallTaskDetailDialog>(QStringLiteral("installTaskDetailContent"));
        QVERIFY(dialog);
        for (int i = 0; i < pressesBefore; ++i)
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("installLogToggle")), Qt::LeftButton);
        if (failsWhileOpen) {
            rig.last().finish(State::failure, QStringLiteral("Fehlgeschlagen."));
            QTRY_COMPARE(task->status(), Status::failure);
        }

        QCOMPARE(dialog->isLogVisible(), visible);
        auto *box = dialog->findChild<TaskLogBox *>(QStringLiteral("installLogBox"));
        QCOMPARE(shown(box), visible);
        // The box must hold as many lines as the task logged, including the final line of a
        // failure that came while the dialog was open.
        if (visible)
            QCOMPARE(box->lineCount(), task->log().size());
        // A widget handed to deleteLater() is still found until the event loop has run. Waiting
        // for a single toggle makes sure that the text read next is not that of a button on its
        // way out.
        QTRY_COMPARE(dialog->findChildren<QPushButton *>(QStringLiteral("installLogToggle")).size(), 1);
        const QString toggle = dialog->findChild<QPushButton *>(QStringLiteral("installLogToggle"))->text();
        QCOMPARE(toggle,
                 visible ? shell.texts().local_install_log_hide()
                         : shell.texts().local_install_log_show(int(task->log().size())));
        // The help panel belongs to failed tasks only.
        QCOMPARE(shown(dialog->findChild<QWidget *>(QStringLiteral("installTaskHelpPanel"))),
                 failedAtOpen || failsWhileOpen);
    }

    // The mails column counts attempts, so it is 1 even when no mail program opens. Without a
    // report there is no attempt at all. The notice is the name of a text and not the text itself,
    // because the table of texts comes with the shell, which the test builds later; empty means no
    // notice.
    void getHelp_data()
    {
        QTest::addColumn<bool>("mailOpens");
        QTest::addColumn<bool>("pressAgainMeanwhile");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("mails");
        QTest::addColumn<QString>("notice");
        QTest::newRow("report and mail") << true << false << true << 1 << 1 << QString();
        QTest::newRow("no mail program") << false << false << true << 1 << 1 << "local_install_help_mail_failed";
        QTest::newRow("pressed again while busy") << true << true << true << 1 << 1 << QString();
        QTest::newRow("report cannot be written")
            << true << false << false << 0 << 0 << "local_install_help_file_failed";
    }

    void getHelp()
    {
        QFETCH(bool, mailOpens);
        QFETCH(bool, pressAgainMeanwhile);
        QFETCH(bool, folderWritable);
        QFETCH(int, reports);
        QFETCH(int, mails);
        QFETCH(QString, notice);
        TestEnvironment env;
        // Points the user's folder at a plain file, below which no directory can be made, so
        // writing the report must fail. It has to happen before supportFolder() is asked, as the
        // path is derived from this variable.
        if (!folderWritable)
            env.set(QStringLiteral("USERPROFILE"), env.writeFile(QStringLiteral("not-a-folder"), "x"));
        const QString folder = tooling::SupportDebugService::supportFolder();
        Shell shell;
        QueueRig rig;
        const tooling::SupportDebugService support(supportOptions());
        const ToolInstallTaskPtr task = rig.finished(tool(QStringLiteral("git")), State::failure);
        InstallTaskDetailDialog::Options options;
        options.support = &support;
        showInstallTaskDetailDialog(QPointer<QWidget>(shell.app.get()), task, &rig.queue, options);
        auto *dialog = shell.find<InstallTaskDetailDialog>(QStringLiteral("installTaskDetailContent"));
        QVERIFY(dialog);
        auto *help = dialog->findChild<QPushButton *>(QStringLiteral("installTaskHelpAction"));
        auto *reveal = dialog->findChild<QPushButton *>(QStringLiteral("installTaskHelpRevealFile"));
        QVERIFY(shown(help));
        QVERIFY(!shown(reveal));

        QList<QUrl> opened;
        // Starts as true, so the check further down holds only if the handler really ran and found
        // the button disabled.
        bool enabledWhileBusy = true;
        // Stands in for the mail program. It runs in the middle of the help request, the one
        // moment at which the busy state can be seen from outside. If the second request were not
        // turned away, it would come back into this handler and the count of opened addresses
        // would pass 1.
        platform::UrlOpener::setHandler([&](const QUrl &url) {
            opened << url;
            enabledWhileBusy = help->isEnabled();
            // Starting the mail program can run the event loop; a press then finds help busy.
            if (pressAgainMeanwhile)
                dialog->requestHelp();
            return mailOpens;
        });
        QTest::mouseClick(help, Qt::LeftButton);
        QTRY_VERIFY(!dialog->isHelpBusy());

        QCOMPARE(reportsIn(folder).size(), reports);
        QCOMPARE(opened.size(), mails);
        if (mails > 0) {
            QCOMPARE(opened.first().scheme(), QStringLiteral("mailto"));
            QVERIFY(!enabledWhileBusy);
        }
        // Turns the name from the row into the text of the shell's language. A notice other than
        // the mail one is taken as the file one.
        const QString expected = notice.isEmpty() ? QString()
            : notice == QLatin1String("local_install_help_mail_failed")
            ? shell.texts().local_install_help_mail_failed()
            : shell.texts().local_install_help_file_failed();
        // On rows without a notice this compares with an empty string, so a snack bar that shows
        // up for a successful request fails the test.
        QTRY_COMPARE(shell.snackText(), expected);
        // Whenever a report was written, it can be shown, with or without a mail program.
        QCOMPARE(shown(reveal), reports > 0);
        QCOMPARE(dialog->debugReportPath().has_value(), reports > 0);
        // Whatever the outcome, the button is offered again, so the user can ask for help once
        // more.
        QVERIFY(help->isEnabled());
    }

    void aFileManagerThatCannotStartIsANotice()
    {
        TestEnvironment env;
        Shell shell;
        QueueRig rig;
        const tooling::SupportDebugService support(supportOptions());
        const ToolInstallTaskPtr task = rig.finished(tool(QStringLiteral("git")), State::failure);
        InstallTaskDetailDialog::Options options;
        options.support = &support;
        showInstallTaskDetailDialog(QPointer<QWidget>(shell.app.get()), task, &rig.queue, options);
        auto *dialog = shell.find<InstallTaskDetailDialog>(QStringLiteral("installTaskDetailContent"));
        QVERIFY(dialog);
        QList<QUrl> opened;
        // Accepts the mail and refuses anything else, so the help request succeeds and only the
        // later attempt to show the folder fails.
        platform::UrlOpener::setHandler([&](const QUrl &url) {
            opened << url;
            return url.scheme() == QLatin1String("mailto");
        });
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("installTaskHelpAction")), Qt::LeftButton);
        // The path is set once the report has been written, and revealing needs it, so the second
        // button is pressed only after that.
        QTRY_VERIFY(dialog->debugReportPath());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("installTaskHelpRevealFile")),
                          Qt::LeftButton);
        QTRY_COMPARE(shell.snackText(), shell.texts().local_install_help_reveal_failed());
        // Two addresses in all: first the mail, then the folder. With selection switched off it is
        // the folder holding the report that is opened, not the report itself.
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().toLocalFile(), QFileInfo(*dialog->debugReportPath()).absolutePath());
    }
};

// The test class sits in this source file, so its moc output is included right after the main
// function.
QTEST_MAIN(TestInstallQueueDialogs)
#include "tst_install_queue_dialogs.moc"
