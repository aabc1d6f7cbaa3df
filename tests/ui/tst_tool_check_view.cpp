/*
 * Puts hand-made progress snapshots into a ToolCheckStream and checks how a ToolCheckView turns
 * them into a bar, rows and a completion callback. A Shell hosts the view inside the app and
 * collects what the callback receives, while progressOf and sixOfNineteen build the snapshots. The
 * stream's events are awaited with the QTRY macros, as nothing here relies on their arrival inside
 * add(). To show that no further completion comes, a test waits for longer than the completion
 * delay it gave the view.
 */
#include "app_shell_host.h"
#include "kit_test_helpers.h"
#include "support/ui_rig/fixed_brightness.h"
#include "tooling/catalog/tool_check.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/tool_check/tool_check_view.h"
#include "ui/shell/corvane_app.h"
#include "ui/theme/app_colors.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QtTest>

using namespace ui;
using tooling::ToolCheckItem;
using tooling::ToolCheckItemStatus;
using tooling::ToolCheckProgress;

namespace {

// The order counts, since progressOf lays its statuses over this list by index. The tests rely on
// docker at 1, cv at 6 and the extension at 18, the last of 19.
const QStringList kToolIds{"git",
                           "docker",
                           "nvm",
                           "fvm",
                           "hvm",
                           "asdf",
                           "cv",
                           "code",
                           "cursor",
                           "antigravity",
                           "idea",
                           "code-server",
                           "claude",
                           "codex",
                           "claude-desktop",
                           "codex-desktop",
                           "chrome",
                           "android-sdk",
                           "application-corvane-extension"};

// Every catalog tool in order: the first ones with the statuses given, the rest as `rest`.
ToolCheckProgress progressOf(const QList<ToolCheckItemStatus> &first, ToolCheckItemStatus rest, bool done = false)
{
    ToolCheckProgress progress;
    progress.done = done;
    for (int i = 0; i < kToolIds.size(); ++i) {
        ToolCheckItem item;
        item.executable = kToolIds.at(i);
        item.name = QStringLiteral("Tool ") + kToolIds.at(i);
        // With two statuses in `first`, indexes 0 and 1 take them and 2 to 18 take `rest`.
        // Statuses past the nineteenth would not be read.
        item.status = i < first.size() ? first.at(i) : rest;
        // Only an item whose check has ended gets a result. Items that are pending or checking are
        // left without one here, so they have nothing to deliver on completion.
        if (item.status == ToolCheckItemStatus::installed || item.status == ToolCheckItemStatus::updateAvailable ||
            item.status == ToolCheckItemStatus::missing) {
            core::DeveloperToolStatus status;
            status.executable = item.executable;
            status.name = item.name;
            // A tool with an update available counts as installed. A missing one still has a
            // result, with `installed` false.
            status.installed = item.status != ToolCheckItemStatus::missing;
            item.result = status;
        }
        progress.items << item;
    }
    return progress;
}

QList<ToolCheckItemStatus> repeat(ToolCheckItemStatus status, int count)
{
    return QList<ToolCheckItemStatus>(count, status);
}

// 5 installed, 1 update, then 13 checking or waiting.
ToolCheckProgress sixOfNineteen()
{
    // Indexes 0 to 4 are installed, 5 has an update, 6 to 8 are checking and 9 to 18 stay pending.
    // The update counts as finished, which makes six.
    QList<ToolCheckItemStatus> first = repeat(ToolCheckItemStatus::installed, 5);
    first << ToolCheckItemStatus::updateAvailable << ToolCheckItemStatus::checking << ToolCheckItemStatus::checking
          << ToolCheckItemStatus::checking;
    return progressOf(first, ToolCheckItemStatus::pending);
}

// Reduces statuses to their ids in the same order, so a comparison ignores the other fields.
QStringList executablesOf(const QList<core::DeveloperToolStatus> &statuses)
{
    QStringList ids;
    for (const core::DeveloperToolStatus &status : statuses)
        ids << status.executable;
    return ids;
}

struct Shell : kit_test::AppShellHost
{
    Shell()
        : AppShellHost(QSize(1000, 720))
    {
    }

    // A view over `stream` that records its completions; the delay is short, never the 700 ms.
    ToolCheckView *view(std::shared_ptr<tooling::ToolCheckStream> stream, int delayMs = 30)
    {
        ToolCheckView::Options options;
        options.completionDelay = std::chrono::milliseconds(delayMs);
        options.reducedMotion = true;
        // The app is the view's parent and deletes it, unless a test does so first. The callback
        // keeps a pointer to this Shell, so the Shell has to stay where it is while the view can
        // still complete.
        auto *view = new ToolCheckView(
            std::move(stream), [this](QList<core::DeveloperToolStatus> statuses) { completions << statuses; }, options,
            app.get());
        view->resize(app->size());
        // Qt keeps a child that is added to a visible parent hidden until show(), and the
        // isVisible() checks depend on it being shown.
        view->show();
        return view;
    }

    // One entry for each call of the callback, so size() counts the calls. A call with no statuses
    // still adds an entry, an empty list.
    QList<QList<core::DeveloperToolStatus>> completions;
};

} // namespace

class TestToolCheckView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theBarAndRowsFollowTheProgress()
    {
        Shell shell;
        auto stream = tooling::ToolCheckStream::create();
        ToolCheckView *view = shell.view(stream);
        QCOMPARE(view->objectName(), QStringLiteral("workspace_tool_check"));
        const AppLocalizations &t = shell.app->localizations();
        QCOMPARE(shell.find<QLabel>(QStringLiteral("local-tool-check-title"))->text(), t.local_tool_check_title());
        QCOMPARE(shell.find<QLabel>(QStringLiteral("local-tool-check-subtitle"))->text(),
                 t.local_tool_check_subtitle());
        // Before the first event: header and subtitle only.
        QVERIFY(!shell.find(QStringLiteral("local-tool-check-progress"))->isVisible());
        QCOMPARE(view->totalCount(), 0);

        stream->add(sixOfNineteen());
        QTRY_COMPARE(view->totalCount(), 19);
        QCOMPARE(view->finishedCount(), 6);
        QVERIFY(!view->isDone());
        QVERIFY(shell.find(QStringLiteral("local-tool-check-progress"))->isVisible());
        QCOMPARE(shell.find<QLabel>(QStringLiteral("local-tool-check-count"))->text(),
                 QStringLiteral("6 of 19 checked"));
        auto *bar = shell.find<RoundedProgressBar>(QStringLiteral("local-tool-check-bar"));
        // The value is an optional, empty while there is nothing to measure, so it is dereferenced
        // here. Five installed and one update out of 19 give about 0.316.
        QCOMPARE(*bar->value(), 6.0 / 19.0);
        QCOMPARE(bar->fillColor(), AppColors::of(view).primary);
        // Both pointers are kept for the second event, where the same widgets must carry the new
        // state.
        QWidget *dockerRow = shell.find(QStringLiteral("local-tool-check-row-docker"));
        QWidget *lastRow = shell.find(QStringLiteral("local-tool-check-row-application-corvane-extension"));
        QCOMPARE(dockerRow->accessibleDescription(), t.local_tool_check_status_installed());
        QCOMPARE(shell.find(QStringLiteral("local-tool-check-row-cv"))->accessibleDescription(),
                 t.local_tool_check_status_checking());
        QCOMPARE(lastRow->accessibleDescription(), t.local_tool_check_status_pending());
        // Waiting rows are faded, the others are not.
        QVERIFY(lastRow->graphicsEffect()->isEnabled());
        QVERIFY(!dockerRow->graphicsEffect()->isEnabled());

        // The next event updates the same rows in place.
        stream->add(progressOf(repeat(ToolCheckItemStatus::missing, 19), ToolCheckItemStatus::missing));
        // A missing tool counts as finished, so all 19 are. The snapshot's `done` flag is still
        // false, and the view goes by that flag and not by the count.
        QTRY_COMPARE(view->finishedCount(), 19);
        QCOMPARE(shell.find(QStringLiteral("local-tool-check-row-docker")), dockerRow);
        QCOMPARE(dockerRow->accessibleDescription(), t.local_tool_check_status_missing());
        QVERIFY(!lastRow->graphicsEffect()->isEnabled());
        QVERIFY(!view->isDone());
        // Twice the 30 ms delay: a full count without the flag, on a stream that is still open,
        // must not start the completion.
        QTest::qWait(60);
        QVERIFY(shell.completions.isEmpty());
        // A QLabel guesses its format by default and would render markup found in a tool's name.
        for (const QLabel *label : view->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void doneCompletesOnceAfterTheDelayWithTheFinishedStatuses()
    {
        Shell shell;
        auto stream = tooling::ToolCheckStream::create();
        // The longer delay leaves room to see the view done while the completion is still to come.
        ToolCheckView *view = shell.view(stream, 80);
        ToolCheckProgress done =
            progressOf(repeat(ToolCheckItemStatus::installed, 18), ToolCheckItemStatus::missing, true);
        stream->add(done);
        // The stream's end comes on top of the done event and must not cause a second completion.
        stream->close();
        QTRY_VERIFY(view->isDone());
        // Done shows at once in the success colour; the statuses follow after the delay.
        QCOMPARE(shell.find<RoundedProgressBar>(QStringLiteral("local-tool-check-bar"))->fillColor(),
                 AppColors::of(view).success);
        QVERIFY(shell.completions.isEmpty());
        QTRY_COMPARE(shell.completions.size(), 1);
        QCOMPARE(shell.completions.first(), done.completedTools());
        // Together with the time already passed this exceeds the 80 ms delay, so a second
        // completion would have been recorded by now.
        QTest::qWait(150);
        QCOMPARE(shell.completions.size(), 1);
    }

    void aViewRemovedWithinTheDelayNeverCompletes()
    {
        Shell shell;
        auto stream = tooling::ToolCheckStream::create();
        QPointer<ToolCheckView> view = shell.view(stream, 60);
        stream->add(progressOf(repeat(ToolCheckItemStatus::installed, 19), ToolCheckItemStatus::installed, true));
        QTRY_VERIFY(view->isDone());
        // Removes the view after it is done but before the 60 ms are over. The Shell lives on, so
        // a late callback would still show up in `completions`.
        delete view;
        QTest::qWait(150);
        QVERIFY(shell.completions.isEmpty());
    }

    // A check that stops without its final event must not keep the window on the check.
    void anEndWithoutDoneCompletesOnceWithTheRowsFinishedSoFar_data()
    {
        QTest::addColumn<bool>("withProgress");
        QTest::addColumn<bool>("withError");
        QTest::newRow("closed after progress") << true << false;
        QTest::newRow("failed after progress") << true << true;
        QTest::newRow("closed before any progress") << false << false;
        QTest::newRow("failed before any progress") << false << true;
    }

    void anEndWithoutDoneCompletesOnceWithTheRowsFinishedSoFar()
    {
        QFETCH(bool, withProgress);
        QFETCH(bool, withError);
        Shell shell;
        auto stream = tooling::ToolCheckStream::create();
        ToolCheckView *view = shell.view(stream, 40);
        const ToolCheckProgress progress = sixOfNineteen();
        if (withProgress)
            stream->add(progress);
        if (withError)
            stream->closeWithError(QStringLiteral("Tool-Status konnte nicht gespeichert werden."));
        else
            stream->close();
        QTRY_COMPARE(shell.completions.size(), 1);
        // The first six ids run from git to asdf, the one with the update. Without any progress
        // the list is empty, yet the completion must come all the same.
        const QStringList expected = withProgress ? kToolIds.mid(0, 6) : QStringList();
        QCOMPARE(executablesOf(shell.completions.first()), expected);
        // Completing does not make the view done: that state needs the done flag in an event.
        QVERIFY(!view->isDone());
        QTest::qWait(120);
        QCOMPARE(shell.completions.size(), 1);
    }
};

// The test class is declared in a source file, so moc's output for it has to be included below the
// class.
QTEST_MAIN(TestToolCheckView)
#include "tst_tool_check_view.moc"
