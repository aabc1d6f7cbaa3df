/*
 * Opens the managed versions dialog in a real app shell and checks what it lists and when its
 * coroutine ends. The dialog call takes no window, so a Shell has to exist first; without one the
 * task must finish at once. showAndMark starts the dialog and sets a shared flag after its end,
 * and the tests wait for the dialog to appear, inspect its labels by object name, or close it and
 * wait for the flag.
 */
#include "support/await_task.h"
#include "support/ui_rig/fixed_brightness.h"
#include "ui/dev_setup/dialog_parts/tool_dialog_title.h"
#include "ui/dev_setup/managed_versions/managed_versions_dialog.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

using namespace ui;

namespace {

// An app with an empty home page, plus lookups that search the widget tree afresh on each call, so
// they follow the dialog as it opens and closes.
struct Shell
{
    Shell()
    {
        CorvaneApp::Options options;
        options.routes.insert(AppRoutes::home, [](QWidget *parent) { return new QWidget(parent); });
        options.initialRoute = AppRoutes::home;
        options.localizations = lookupAppLocalizations(QLocale(QStringLiteral("en")));
        options.brightnessProvider = &provider;
        options.reducedMotion = true;
        app = std::make_unique<CorvaneApp>(std::move(options));
        app->resize(1280, 720);
        app->show();
    }
    const AppLocalizations &t() const { return AppLocalizations::of(app.get()); }
    int openDialogs() const { return app->navigator().dialogHost()->openDialogCount(); }
    // Null while no dialog is open, which is what the tests poll after starting the task.
    ManagedVersionsDialog *dialog() const { return app->findChild<ManagedVersionsDialog *>(); }
    // A missing label and a label without text both give an empty string. A non-empty result thus
    // proves that the label exists and is filled.
    QString text(const char *name) const
    {
        auto *label = app->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    // Declared before `app`, which is given its address and has to be destroyed first.
    FixedBrightness provider;
    std::unique_ptr<CorvaneApp> app;
};

// Sample status of an installed tool. Its name has to reappear in the dialog's title.
core::DeveloperToolStatus fvm()
{
    core::DeveloperToolStatus tool;
    tool.executable = QStringLiteral("fvm");
    tool.name = QStringLiteral("Flutter (fvm)");
    tool.installed = true;
    tool.installHint = QStringLiteral("Flutter-Versionen pro Projekt");
    tool.metadata.insert(QStringLiteral("manager"), QStringLiteral("fvm"));
    return tool;
}

// Runs the dialog's task and reports whether it has completed; the flag outlives a test that
// ends with the dialog still open.
QCoro::Task<void> showAndMark(core::DeveloperToolStatus status, QStringList versions, std::shared_ptr<bool> done)
{
    // The parameters are taken by value and so live in the coroutine's frame. References could
    // dangle, since the caller's temporaries are gone long before the dialog closes.
    QCoro::Task<void> showing = showManagedVersionsDialog(std::move(status), std::move(versions));
    co_await std::move(showing);
    *done = true;
}

} // namespace

class TestManagedVersionsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionsAreListedInTheGivenOrder();
    void anEmptyListShowsTheEmptyText();
    void closingCompletesTheTask_data();
    void closingCompletesTheTask();
    void withoutAWindowItCompletesAtOnce();
};

void TestManagedVersionsDialog::versionsAreListedInTheGivenOrder()
{
    Shell shell;
    // Not sorted: the manager's order is what the user sees.
    const QStringList versions{QStringLiteral("3.24.0"), QStringLiteral("stable"), QStringLiteral("3.19.6"),
                               QStringLiteral("3.22.2"), QStringLiteral("beta"),   QStringLiteral("3.16.9"),
                               QStringLiteral("3.13.0"), QStringLiteral("3.10.6")};
    auto done = std::make_shared<bool>(false);
    QCoro::Task<void> showing = showAndMark(fvm(), versions, done);
    // The dialog may appear only after some turns of the event loop, so its presence is awaited
    // and not checked once.
    QTRY_VERIFY(shell.dialog());
    QCOMPARE(shell.openDialogs(), 1);

    auto *title = shell.dialog()->findChild<ToolDialogTitle *>();
    QVERIFY(title);
    QCOMPARE(title->text(), shell.t().local_tool_versions_title(QStringLiteral("Flutter (fvm)")));
    QCOMPARE(shell.text("local-tool-versions-heading"), shell.t().local_tool_versions_installed_heading());
    QVERIFY(!shell.text("local-tool-versions-hint").isEmpty());
    QVERIFY(!shell.dialog()->findChild<QLabel *>(QStringLiteral("local-tool-versions-empty")));

    auto *list = shell.dialog()->findChild<QWidget *>(QStringLiteral("local-tool-versions-list"));
    QVERIFY(list && list->layout());
    QStringList shown;
    // Lies before any real position, so the first pill, at y = 0 or below, passes the order check
    // without a special case.
    QPoint previous(-1, -1);
    // Walks the layout's items, which gives the order of insertion, while the geometry check
    // inside covers the order on screen. A pill at (60, 0) may be followed by one at (120, 0) or
    // (0, 30), but not by one at (20, 0).
    for (int i = 0; i < list->layout()->count(); ++i) {
        auto *pill = qobject_cast<QLabel *>(list->layout()->itemAt(i)->widget());
        QVERIFY(pill);
        QVERIFY(pill->isVisible());
        shown << pill->text();
        // Reading order on screen too: each pill right of the one before, or on a later row.
        const QPoint at = pill->geometry().topLeft();
        QVERIFY2(at.y() > previous.y() || (at.y() == previous.y() && at.x() > previous.x()), qPrintable(pill->text()));
        previous = at;
    }
    QCOMPARE(shown, versions);
    // Eight pills do not fit one row of the 520 px box: they wrap instead of widening it.
    QVERIFY(previous.y() > 0);
    QVERIFY(shell.dialog()->width() <= ManagedVersionsDialog::kMaxWidth);
    // The dialog is still open, so its task must not have completed yet.
    QVERIFY(!*done);
}

void TestManagedVersionsDialog::anEmptyListShowsTheEmptyText()
{
    Shell shell;
    auto done = std::make_shared<bool>(false);
    QCoro::Task<void> showing = showAndMark(fvm(), {}, done);
    QTRY_VERIFY(shell.dialog());
    QCOMPARE(shell.text("local-tool-versions-heading"), shell.t().local_tool_versions_none_installed());
    auto *empty = shell.dialog()->findChild<QLabel *>(QStringLiteral("local-tool-versions-empty"));
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->text(), shell.t().local_tool_versions_empty());
    // The list widget is not created at all when there are no versions, just as the empty text is
    // absent when there are some.
    QVERIFY(!shell.dialog()->findChild<QWidget *>(QStringLiteral("local-tool-versions-list")));
}

void TestManagedVersionsDialog::closingCompletesTheTask_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << QStringLiteral("button");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("window closed") << QStringLiteral("window");
}

void TestManagedVersionsDialog::closingCompletesTheTask()
{
    QFETCH(QString, how);
    // Held by pointer so that the last row can destroy the whole window while the dialog is open.
    auto shell = std::make_unique<Shell>();
    auto done = std::make_shared<bool>(false);
    QCoro::Task<void> showing = showAndMark(fvm(), {QStringLiteral("1.0.0")}, done);
    QTRY_VERIFY(shell->dialog());
    if (how == QLatin1String("button")) {
        auto *close = shell->dialog()->findChild<QPushButton *>(QStringLiteral("local-tool-versions-close"));
        QVERIFY(close && close->isVisible());
        QCOMPARE(close->text(), shell->t().corvane_action_close());
        QTest::mouseClick(close, Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        auto *card = shell->app->findChild<QWidget *>(QStringLiteral("local-tool-versions-dialog"));
        QVERIFY(card && card->parentWidget());
        // The key goes straight to the widget around the card, so the result does not depend on
        // which control inside the dialog has focus.
        QTest::keyClick(card->parentWidget(), Qt::Key_Escape);
    } else {
        // Destroys the app together with the open dialog. The waiting coroutine must still be
        // resumed and finish, or its caller would wait forever.
        shell.reset();
    }
    QTRY_VERIFY(*done);
    // After the window row there is no shell left to ask for its dialogs.
    if (shell)
        QCOMPARE(shell->openDialogs(), 0);
}

void TestManagedVersionsDialog::withoutAWindowItCompletesAtOnce()
{
    auto done = std::make_shared<bool>(false);
    QCoro::Task<void> showing = showAndMark(fvm(), {QStringLiteral("1.0.0")}, done);
    // Checked without waiting: with no window the whole chain has to run to its end before
    // showAndMark returns, so no event loop is needed.
    QVERIFY(*done);
}

QTEST_MAIN(TestManagedVersionsDialog)
#include "tst_managed_versions_dialog.moc"
