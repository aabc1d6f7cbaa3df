/*
 * Opens the version check dialog with sample results and checks its texts, its buttons and an
 * installation driven by hand. Clicking install calls the FakeInstaller, which hands the dialog a
 * session and keeps the session's stream, so that a test can push progress into it. Pushed events
 * are awaited with the QTRY macros, while the effects of a click are mostly checked at once.
 * Opening web pages goes through a handler shared by the whole process, which is reset after each
 * test.
 */
#include "app_shell_host.h"
#include "platform/url_opener.h"
#include "support/ui_rig/fixed_brightness.h"
#include "support/ui_rig/samples.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/version/version_check_result_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace ui;

namespace {

// The installations the dialog started, with their streams to drive and their cancel calls.
struct FakeInstaller
{
    // Each entry is shared with the dialog's session, so a test can go on pushing after the dialog
    // has gone. The size is also the number of installations started.
    QList<std::shared_ptr<core::AppUpdateProgressStream>> streams;
    // Counts the cancel calls only. Cancelling does not end the stream, so what comes afterwards
    // is up to the test.
    int cancels = 0;

    VersionCheckResultDialogOptions options()
    {
        VersionCheckResultDialogOptions options;
        // The callbacks keep a pointer to this installer, which is why it has to outlive each
        // dialog that can still call them.
        options.install = [this](const core::RemoteAppUpdateAsset &) {
            core::AppUpdateSession session;
            session.progress = std::make_shared<core::AppUpdateProgressStream>();
            session.cancel = [this] { ++cancels; };
            streams << session.progress;
            return session;
        };
        return options;
    }
};

struct Shell : kit_test::AppShellHost
{
    QString text(const QString &name) const { return find<QLabel>(name)->text(); }
    const AppLocalizations &t() const { return app->localizations(); }
};

} // namespace

class TestVersionDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after every test function and data row. A handler left in place could refer
    // to local variables of a test that has ended, such as `opened` below.
    void cleanup() { platform::UrlOpener::setHandler({}); }

    void eachResultShowsItsTextsAndButtons_data()
    {
        QTest::addColumn<bool>("update");
        // Says whether the update comes with a file that can be installed. It makes a difference
        // only when there is an update.
        QTest::addColumn<bool>("asset");
        QTest::newRow("up to date") << false << false;
        QTest::newRow("installable update") << true << true;
        QTest::newRow("download only") << true << false;
    }

    void eachResultShowsItsTextsAndButtons()
    {
        QFETCH(bool, update);
        QFETCH(bool, asset);
        Shell shell;
        showVersionCheckResultDialog(shell.app->navigator(), sampleVersionCheck(update, asset));
        QCOMPARE(shell.text(QStringLiteral("versionDialogTitle")),
                 update ? shell.t().local_update_available_title() : shell.t().local_version_check_up_to_date_title());
        // The asset is looked at only for an update, which leaves three texts for the three data
        // rows.
        QCOMPARE(shell.text(QStringLiteral("versionDialogBody")),
                 !update     ? shell.t().local_version_check_up_to_date_body()
                     : asset ? shell.t().local_version_check_update_available_body()
                             : shell.t().local_version_check_update_download_only_body());
        // The version that matters is the emphasized one.
        QCOMPARE(shell.find<QLabel>(QStringLiteral("versionDialogInstalledValue"))->property("emphasized").toBool(),
                 !update);
        QCOMPARE(shell.find<QLabel>(QStringLiteral("versionDialogLatestValue"))->property("emphasized").toBool(),
                 update);
        QCOMPARE(shell.text(QStringLiteral("versionDialogLatestValue")),
                 sampleVersionCheck(update, asset).latestVersionLabel);
        // The progress part exists from the start but stays hidden until an installation begins.
        QVERIFY(!shell.find(QStringLiteral("versionDialogProgress"))->isVisible());
        // The two buttons exclude each other: without an update there is only something to close,
        // with one there is a page to open. A button that is not offered does not exist, it is not
        // merely hidden.
        QCOMPARE(bool(shell.find(QStringLiteral("versionDialogDone"))), !update);
        QCOMPARE(bool(shell.find(QStringLiteral("versionDialogDownloadPage"))), update);
        // Any update has the install button, but without an asset it is labelled as a download,
        // since it then leads to the page.
        if (update)
            QCOMPARE(shell.find<QPushButton>(QStringLiteral("versionDialogInstall"))->text(),
                     asset ? shell.t().local_update_install_button() : shell.t().local_update_available_download());
        for (const QLabel *label : shell.app->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void withoutAnInstallerBothButtonsOpenTheDownloadPage()
    {
        Shell shell;
        QList<QUrl> opened;
        // Stands in for the browser: it records the address and reports success, so no page is
        // opened during the test.
        platform::UrlOpener::setHandler([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        FakeInstaller installer;
        // An installer is available, but the result has no asset for it. The empty list of streams
        // at the end shows that it was not called.
        showVersionCheckResultDialog(shell.app->navigator(), sampleVersionCheck(true, false), installer.options());
        QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("versionDialogDownloadPage")), Qt::LeftButton);
        QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("versionDialogInstall")), Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened.first().toString().endsWith(QStringLiteral("/en/setup-app/")));
        QVERIFY(installer.streams.isEmpty());
    }

    void aPageThatCannotOpenIsASnackBar()
    {
        Shell shell;
        // Returning false reports that the page could not be opened, and the dialog answers with a
        // message.
        platform::UrlOpener::setHandler([](const QUrl &) { return false; });
        showVersionCheckResultDialog(shell.app->navigator(), sampleVersionCheck(true, true));
        QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("versionDialogDownloadPage")), Qt::LeftButton);
        QVERIFY(shell.app->messenger().current());
        QCOMPARE(shell.app->messenger().current()->text(), shell.t().local_update_available_open_failed());
    }

    void theInstallationShowsItsProgressAndMayStartAgain()
    {
        Shell shell;
        FakeInstaller installer;
        showVersionCheckResultDialog(shell.app->navigator(), sampleVersionCheck(true, true), installer.options());
        // The three widgets are looked up once and used through both installations, so the dialog
        // has to update them and must not replace them.
        auto *install = shell.find<QPushButton>(QStringLiteral("versionDialogInstall"));
        auto *download = shell.find<QPushButton>(QStringLiteral("versionDialogDownloadPage"));
        auto *bar = shell.find<RoundedProgressBar>(QStringLiteral("versionDialogProgressBar"));
        QTest::mouseClick(install, Qt::LeftButton);
        QCOMPARE(installer.streams.size(), 1);
        // At once: downloading, no size yet, a running bar; both buttons wait.
        QVERIFY(shell.find(QStringLiteral("versionDialogProgress"))->isVisible());
        // An empty value means that the share is unknown, which the bar shows by running.
        QCOMPARE(bar->value(), std::nullopt);
        QVERIFY(bar->isAnimating());
        QCOMPARE(shell.text(QStringLiteral("versionDialogProgressLabel")),
                 shell.t().local_update_install_downloading());
        QVERIFY(!install->isEnabled());
        QVERIFY(!download->isEnabled());

        // 250 of 1000 gives 0.25, and with a known size the bar has a value in place of the
        // running animation.
        installer.streams[0]->push({core::AppUpdateState::downloading, 250, 1000, {}});
        QTRY_COMPARE(bar->value(), std::optional<qreal>(0.25));
        installer.streams[0]->push({core::AppUpdateState::verifying, 1000, 1000, {}});
        QTRY_COMPARE(shell.text(QStringLiteral("versionDialogProgressLabel")),
                     shell.t().local_update_install_verifying());
        // The failure keeps the last amounts, so the bar stays full at 1000 of 1000. The label
        // shows the general failure text, not the message that came with the event.
        installer.streams[0]->push({core::AppUpdateState::failed, 1000, 1000, QStringLiteral("Checksum mismatch")});
        QTRY_COMPARE(shell.text(QStringLiteral("versionDialogProgressLabel")), shell.t().local_update_install_failed());
        QCOMPARE(bar->value(), std::optional<qreal>(1.0));
        QCOMPARE(shell.find<QLabel>(QStringLiteral("versionDialogProgressLabel"))->property("corvaneRole").toString(),
                 QStringLiteral("danger"));
        // A failure ends the waiting, and both buttons can be used for another try.
        QVERIFY(install->isEnabled());
        QVERIFY(download->isEnabled());

        // A second installation replaces the first: what the old stream still says is not heard.
        QTest::mouseClick(install, Qt::LeftButton);
        QCOMPARE(installer.streams.size(), 2);
        installer.streams[0]->push({core::AppUpdateState::installing, 1, 1, {}});
        // A cancelled download arrives as a failure too, and only its message sets it apart. With
        // a size of 0 there is nothing to divide by, so the bar is set to 0.0.
        installer.streams[1]->push({core::AppUpdateState::failed, 0, 0, QStringLiteral("cancelled")});
        QTRY_COMPARE(shell.text(QStringLiteral("versionDialogProgressLabel")),
                     shell.t().local_update_install_cancelled());
        // A failure without a size: the bar stands still and empty, not running.
        QCOMPARE(bar->value(), std::optional<qreal>(0.0));
        QVERIFY(!bar->isAnimating());
    }

    void closingStopsTheDownloadAndHearsNothingMore_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("close button") << true;
        QTest::newRow("tap outside") << false;
    }

    void closingStopsTheDownloadAndHearsNothingMore()
    {
        QFETCH(bool, closeButton);
        Shell shell;
        FakeInstaller installer;
        showVersionCheckResultDialog(shell.app->navigator(), sampleVersionCheck(true, true), installer.options());
        QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("versionDialogInstall")), Qt::LeftButton);
        if (closeButton)
            QTest::mouseClick(shell.find<QToolButton>(QStringLiteral("versionDialogClose")), Qt::LeftButton);
        else
            QTest::mouseClick(shell.find(QStringLiteral("corvaneDialogBarrier")), Qt::LeftButton, {}, QPoint(3, 3));
        // The dialog stops counting as open and its content is deleted, and both are awaited
        // before the pushes, so the later events really arrive after the dialog.
        QTRY_COMPARE(shell.openDialogs(), 0);
        QTRY_VERIFY(!shell.find(QStringLiteral("versionCheckResultContent")));
        // Closing during the download cancels it once, by either way of closing.
        QCOMPARE(installer.cancels, 1);
        // The stream cannot be left: its later events reach a listener whose dialog is gone.
        installer.streams[0]->push({core::AppUpdateState::downloading, 5, 10, {}});
        installer.streams[0]->push({core::AppUpdateState::failed, 5, 10, QStringLiteral("cancelled")});
        installer.streams[0]->close();
        // The close is awaited so that both events have gone through before they are counted. Two
        // delivered events mean that the listener was still attached and had to cope with the
        // missing dialog.
        QTRY_VERIFY(installer.streams[0]->isClosed());
        QCOMPARE(installer.streams[0]->delivered().size(), 2);
    }

    void theProgressLabelOfEachState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        // Names the expected text by a key, which the test looks up in its own table.
        QTest::addColumn<QString>("key");
        QTest::newRow("downloading") << int(core::AppUpdateState::downloading) << ""
                                     << "downloading";
        QTest::newRow("verifying") << int(core::AppUpdateState::verifying) << ""
                                   << "verifying";
        // The installing state is worded as starting, so the key differs from the state's name.
        QTest::newRow("installing") << int(core::AppUpdateState::installing) << ""
                                    << "starting";
        // Both last rows have the failed state. The message "cancelled" leads to the cancelled
        // text, while the HTTP error gets the general one.
        QTest::newRow("cancelled") << int(core::AppUpdateState::failed) << "cancelled"
                                   << "cancelled";
        QTest::newRow("failed") << int(core::AppUpdateState::failed) << "Download failed with HTTP 500"
                                << "failed";
    }

    void theProgressLabelOfEachState()
    {
        QFETCH(int, state);
        QFETCH(QString, message);
        QFETCH(QString, key);
        // The label is worked out by a static function from the texts and the progress alone, so
        // no app or dialog is needed.
        AppLocalizationsEn t;
        const QHash<QString, QString> texts{{"downloading", t.local_update_install_downloading()},
                                            {"verifying", t.local_update_install_verifying()},
                                            {"starting", t.local_update_install_starting()},
                                            {"cancelled", t.local_update_install_cancelled()},
                                            {"failed", t.local_update_install_failed()}};
        core::AppUpdateProgress progress{core::AppUpdateState(state), 0, 0, std::nullopt};
        // An empty string in the data means no message, so the optional stays empty for the first
        // three rows.
        if (!message.isEmpty())
            progress.message = message;
        // A key that is not in the table would give an empty string, so a mistyped key fails the
        // comparison unless the label is empty as well.
        QCOMPARE(VersionCheckResultDialog::progressLabel(t, progress), texts.value(key));
    }
};

QTEST_MAIN(TestVersionDialog)
#include "tst_version_dialog.moc"
