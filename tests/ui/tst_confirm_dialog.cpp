/*
 * Checks the confirm dialog end to end on real Qt windows: the same options are shown through a
 * DialogHost, a click or key press answers the dialog, and the boolean that comes back is
 * compared. The table-driven test covers the ways to answer, and two more cover a window destroyed
 * while the dialog is open and the awaitable form. Answers collect in a list rather than in one
 * flag, so a missing, early or repeated answer shows up as a wrong length. Both forms share the
 * options, so the object names used to find the buttons are derived from one identifier.
 */
#include "support/await_task.h"
#include "ui/kit/confirm_dialog.h"
#include "ui/kit/enter_presses_buttons.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <optional>

using namespace ui;

namespace {

ConfirmDialogOptions uninstallOptions()
{
    ConfirmDialogOptions options;
    options.title = QStringLiteral("Uninstall <b>Git</b>?");
    options.body = QStringLiteral("Git will be removed.");
    options.cancelLabel = QStringLiteral("Cancel");
    options.confirmLabel = QStringLiteral("Uninstall");
    options.tone = ConfirmTone::warning;
    options.identifier = QStringLiteral("local-tool-uninstall-confirm");
    return options;
}

// The button of the dialog on screen; a closed dialog may linger hidden until it is deleted.
QPushButton *shownButton(QWidget &window, const QString &name)
{
    // Hidden matches are skipped, and null comes back when no button of that name is visible.
    for (QPushButton *button : window.findChildren<QPushButton *>(name)) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

class TestConfirmDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        // The action text doubles as a small command: answers() compares it whole, then looks at
        // its ending for the button and its beginning for the key.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("tap outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
        // The dialog is an overlay, not a QDialog: Return and Enter still press the focused button.
        QTest::newRow("return on confirm") << "return confirm" << true;
        QTest::newRow("keypad enter on cancel") << "enter cancel" << false;
    }
    void answers()
    {
        QFETCH(QString, action);
        QFETCH(bool, confirmed);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogHost host(&window);
        new EnterPressesButtons(&window);
        QList<bool> results;
        DialogHandle *handle = showConfirmDialog(host, uninstallOptions(), &window, [&](bool v) { results << v; });
        QWidget *card = handle->card();
        QCOMPARE(card->objectName(), QStringLiteral("local-tool-uninstall-confirm"));
        auto *confirm = card->findChild<QPushButton *>(QStringLiteral("local-tool-uninstall-confirm-confirm"));
        auto *cancel = card->findChild<QPushButton *>(QStringLiteral("local-tool-uninstall-confirm-cancel"));
        QVERIFY(confirm && cancel);
        // Automation reads the identifier from the object name; assistive tools read the label.
        for (QPushButton *button : {confirm, cancel})
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), button->text());
        QCOMPARE(confirm->property("corvaneButton").toString(), QStringLiteral("warning"));
        QCOMPARE(confirm->text(), QStringLiteral("Uninstall"));
        // The title is outside text as far as the dialog knows: never markup.
        auto *title = card->findChild<QLabel *>(QStringLiteral("local-tool-uninstall-confirm-title"));
        QCOMPARE(title->textFormat(), Qt::PlainText);

        // The exact names are tested before the endings, because "confirm" also ends with
        // "confirm". So "confirm" clicks, while "enter cancel" falls through to the keyboard
        // branch, picks the cancel button by its ending and sends the keypad key.
        if (action == QLatin1String("confirm"))
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (action.endsWith(QLatin1String("confirm")) || action.endsWith(QLatin1String("cancel"))) {
            QPushButton *focused = action.endsWith(QLatin1String("confirm")) ? confirm : cancel;
            // A widget reports hasFocus() only in the active window, so activation has to be
            // waited for before the focus is set and checked.
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            focused->setFocus(Qt::TabFocusReason);
            QVERIFY(focused->hasFocus());
            if (action.startsWith(QLatin1String("return")))
                QTest::keyClick(focused, Qt::Key_Return);
            else
                QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (action == QLatin1String("outside"))
            QTest::mouseClick(card->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::keyClick(card->parentWidget(), Qt::Key_Escape);
        // The answer comes on a later turn, once.
        QVERIFY(results.isEmpty());
        QTRY_COMPARE(results, QList<bool>{confirmed});
        // One more round of events gives a second answer the chance to arrive before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 1);
        QCOMPARE(host.openDialogCount(), 0);
    }

    // A window that goes away with the dialog open still answers, with a refusal.
    void windowGoneAnswersFalse()
    {
        // Declared outside the inner block, so the receiver of the answer outlives the window.
        QObject context;
        QList<bool> results;
        {
            QWidget window;
            window.resize(400, 300);
            // Owned by the window and therefore destroyed with it. No event loop runs between the
            // closing brace and the comparison, so the refusal has to be delivered during the
            // destruction itself.
            auto *host = new DialogHost(&window);
            showConfirmDialog(*host, uninstallOptions(), &context, [&](bool v) { results << v; });
        }
        QCOMPARE(results, QList<bool>{false});
    }

    void awaited()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DialogHost host(&window);
        // The click is scheduled first because awaitTask() returns only with the answer; the timer
        // fires once events are processed, when the dialog is already up.
        QTimer::singleShot(0, &window, [&] {
            QTest::mouseClick(shownButton(window, QStringLiteral("local-tool-uninstall-confirm-confirm")),
                              Qt::LeftButton);
        });
        QVERIFY(awaitTask(confirmDialog(&host, uninstallOptions())));
        // The first dialog may still exist under the same object names, which is why the button is
        // looked up by visibility.
        QTimer::singleShot(0, &window, [&] {
            QTest::mouseClick(shownButton(window, QStringLiteral("local-tool-uninstall-confirm-cancel")),
                              Qt::LeftButton);
        });
        QVERIFY(!awaitTask(confirmDialog(&host, uninstallOptions())));
    }
};

QTEST_MAIN(TestConfirmDialog)
#include "tst_confirm_dialog.moc"
