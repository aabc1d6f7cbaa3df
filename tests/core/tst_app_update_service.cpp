/*
 * Tests the app's self-update from the address check to the exit that lets a script run the
 * installer. UpdateRig gives the service a local HTTP server as download host, a temporary folder,
 * a fake PowerShell and a recorded exit in place of a real one. A test shapes the server's answer
 * and the asset, starts install, and a Listener gathers the progress until the stream closes or
 * the exit is recorded. After that the test looks at the temporary folder and at the PowerShell
 * calls. The pure rules, such as file names, quoting, elevation and script text, are called
 * directly without a rig.
 */
#include "core/logger.h"
#include "core/update/app_update_service.h"
#include "core/update/update_texts.h"
#include "core/update/windows_update_script.h"
#include "platform/app_exit.h"
#include "platform/environment.h"
#include "platform/platform_names.h"
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using namespace core;

namespace {

// 19 bytes repeated 5000 times make 95000 bytes, enough to arrive in several pieces: in chunks of
// 8192 that is eleven full ones and a rest of 4888.
const QByteArray kInstaller = QByteArray("MZ installer bytes ").repeated(5000);

QString sha256Of(const QByteArray &bytes)
{
    // Gives 64 lowercase hex digits, the spelling the checksum mismatch message is compared with.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a comparison with real content fails instead
    // of stopping the run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A failed QVERIFY returns from this helper only; the calling test goes on with the failure
    // recorded. The content is flushed when the QFile goes out of scope, so it is on disk once the
    // helper returns.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString describe(const AppUpdateProgress &p)
{
    // Indexed by the numeric value of AppUpdateState, so the order here must follow the enum's. A
    // new state needs its name at the matching place, or the lookup reads the wrong entry or past
    // the end.
    static const char *names[] = {"downloading", "verifying", "installing", "failed"};
    QString text = QString::fromLatin1(names[int(p.state)]);
    // Only a download carries its counters, as in "downloading 0/95000"; a message follows a
    // colon, as in "failed: cancelled".
    if (p.state == AppUpdateState::downloading)
        text += QStringLiteral(" %1/%2").arg(p.receivedBytes).arg(p.totalBytes);
    if (p.message)
        text += QStringLiteral(": ") + *p.message;
    return text;
}

// Everything one installation touches. The service is declared last and so destroyed first, while
// the server, the folder and the fakes it works with still exist. The exit callback holds a
// pointer to the rig, so the rig must stay where it was built.
struct UpdateRig
{
    FakeHttpServer homepage;
    QTemporaryDir temp;
    FakeExecutables fakes;
    // Empty until the service asks for the exit, which tells "not ended" apart from an exit with
    // code 0.
    std::optional<int> exitCode;
    bool scriptWrittenAtExit = false;
    std::unique_ptr<AppUpdateService> service;

    explicit UpdateRig(const QString &applicationExecutable = QStringLiteral(
                           "C:\\Users\\dev\\AppData\\Local\\Programs\\Corvane App\\brisvale_application.exe"),
                       std::chrono::milliseconds folderCleanupDelay = 50ms)
    {
        fakes.define(QStringLiteral("powershell.exe"), FakeResponse::exit(0));
        fakes.prependToPath();
        AppUpdateService::Options options;
        options.tempFolder = temp.path();
        options.processRunner = std::make_shared<platform::SystemProcessRunner>();
        // The default delays are 700 ms for the exit and 30 minutes for the folder; short ones let
        // a test see both happen.
        options.exitDelay = 20ms;
        options.folderCleanupDelay = folderCleanupDelay;
        options.applicationExecutable = applicationExecutable;
        // A fixed number, so that the script's text can be rebuilt exactly for comparison.
        options.processId = 4242;
        // Records the exit and lets the test process live on. Whether the script exists is noted
        // at this very moment, because looking later could not show that it was written before the
        // exit.
        options.exitProcess = [this](int code) {
            exitCode = code;
            scriptWrittenAtExit = !scripts().isEmpty();
        };
        service = std::make_unique<AppUpdateService>(std::move(options));
    }

    // Checksum and size are taken from the content, so an unchanged asset passes verification and
    // a test spoils just the field it is about. The file name differs from the last part of the
    // address, which shows that the download is stored under the asset's name.
    RemoteAppUpdateAsset asset(const QString &path = QStringLiteral("/Setup.exe"),
                               const QByteArray &content = kInstaller) const
    {
        return RemoteAppUpdateAsset{QStringLiteral("windows"),
                                    QStringLiteral("x64"),
                                    AppUpdateInstallerType::exe,
                                    QStringLiteral("Corvane Setup.exe"),
                                    homepage.url(path).toString(),
                                    sha256Of(content),
                                    content.size()};
    }

    QStringList scripts() const
    {
        return QDir(temp.path()).entryList({QStringLiteral("corvane-app-windows-update-*.ps1")}, QDir::Files);
    }
    QStringList downloadFolders() const
    {
        // The failure marker and the install log share this prefix; asking for folders only keeps
        // such files out of the count.
        return QDir(temp.path()).entryList({QStringLiteral("corvane-app-update-*")}, QDir::Dirs);
    }
};

// Listens to a session and collects what it delivers.
struct Listener
{
    // The same deliveries twice: as short text for comparing sequences, and unchanged in raw for
    // the state, the message and the byte counts.
    QStringList events;
    QList<AppUpdateProgress> raw;
    bool closed = false;

    // The callbacks keep a pointer to this listener, so it must outlive the deliveries. The
    // optional extra callback is copied into them, so a temporary lambda may be passed.
    void attach(const AppUpdateSession &session, std::function<void(const AppUpdateProgress &)> also = {})
    {
        session.progress->listen(
            [this, also](const AppUpdateProgress &p) {
                // Recorded before the extra callback runs: if that one cancels and the failure is
                // delivered at once, the list still shows the progress first and the failure after
                // it.
                raw.append(p);
                events.append(describe(p));
                if (also)
                    also(p);
            },
            [this] { closed = true; });
    }
    bool waitClosed()
    {
        // Runs the event loop while waiting, without which no download could advance. It gives up
        // after ten seconds and returns false.
        return QTest::qWaitFor([this] { return closed; }, 10000);
    }
};

} // namespace

class TestAppUpdateService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Plain http is refused unless the address is this computer; a number elsewhere is not.
    void installerAddressRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example/Setup.exe" << true;
        QTest::newRow("http to an address elsewhere") << "http://203.0.113.7/Setup.exe" << false;
        QTest::newRow("http to an IPv6 address elsewhere") << "http://[2001:db8::7]:80/Setup.exe" << false;
        QTest::newRow("http to loopback") << "http://127.0.0.1:9000/Setup.exe" << true;
        // The scheme alone is not enough: this address parses with an empty host and is refused.
        QTest::newRow("https without host") << "https:///Setup.exe" << false;
    }
    void installerAddressRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(AppUpdateService::isAllowedDownloadUrl(QUrl(url)), allowed);
    }

    // 15 of 10 would be 1.5 and is cut to 1.0; -3 of 10 would be -0.3 and is raised to 0.0. With a
    // total of 0 there is no fraction to give, so the result is empty rather than a division by
    // zero.
    void progressIsAClampedFraction_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("expected"); // -1: none
        QTest::newRow("half") << qint64(5) << qint64(10) << 0.5;
        QTest::newRow("more than announced") << qint64(15) << qint64(10) << 1.0;
        QTest::newRow("no total") << qint64(5) << qint64(0) << -1.0;
        QTest::newRow("negative received") << qint64(-3) << qint64(10) << 0.0;
    }

    void progressIsAClampedFraction()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(double, expected);
        const std::optional<double> progress =
            AppUpdateProgress{AppUpdateState::downloading, received, total, std::nullopt}.progress();
        // Real fractions stay between 0 and 1, so -1 cannot be mistaken for one.
        QCOMPARE(progress.value_or(-1.0), expected);
    }

    // Both kinds of slash separate folders and only the last part counts. The refusals apply to
    // what is left after that cut: "a/.." leaves "..", and "Setup.exe\" leaves nothing.
    void fileNamesStayInTheDownloadFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("plain") << "Setup.exe"
                               << "Setup.exe";
        QTest::newRow("folder part") << "dl/v2/Setup.exe"
                                     << "Setup.exe";
        QTest::newRow("backslash folder") << "..\\..\\Windows\\evil.exe"
                                          << "evil.exe";
        QTest::newRow("dot-dot") << "a/.."
                                 << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("trailing separator") << "Setup.exe\\"
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void fileNamesStayInTheDownloadFolder()
    {
        QFETCH(QString, name);
        // A refusal and an empty name both compare as an empty string here.
        QTEST(installerFileName(name).value_or(QString()), "expected");
    }

    void powerShellLiteralsDoubleEverySingleQuote_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "C:\\a b\\c.exe"
                               << "'C:\\a b\\c.exe'";
        QTest::newRow("apostrophe") << "O'Brien"
                                    << "'O''Brien'";
        // PowerShell takes these four typographic marks for single quotes as well, so one left
        // undoubled would end the literal in the middle of a path.
        QTest::newRow("typographic quotes")
            << QString::fromUtf8("a\u2018b\u2019c\u201Ad\u201Be")
            << QString::fromUtf8("'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'");
        QTest::newRow("double quote untouched") << "a\"b"
                                                << "'a\"b'";
        QTest::newRow("empty") << ""
                               << "''";
    }

    void powerShellLiteralsDoubleEverySingleQuote()
    {
        QFETCH(QString, value);
        QTEST(powerShellLiteral(value), "expected");
    }

    // The folder is recognised on another drive, in capitals and with forward slashes, but its
    // name must match with the blank: "ProgramFiles" is an ordinary folder.
    void elevationFollowsTheProgramFilesFolder_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("elevated");
        QTest::newRow("program files") << "C:\\Program Files\\Corvane App\\brisvale_application.exe" << true;
        QTest::newRow("x86, other drive, slashes") << "D:/PROGRAM FILES (X86)/Corvane/app.exe" << true;
        QTest::newRow("local app data") << "C:\\Users\\dev\\AppData\\Local\\Programs\\Corvane App\\app.exe" << false;
        QTest::newRow("no blank") << "C:\\ProgramFiles\\app.exe" << false;
    }

    void elevationFollowsTheProgramFilesFolder()
    {
        QFETCH(QString, executable);
        QFETCH(bool, elevated);
        QCOMPARE(AppUpdateService::windowsRequiresElevation(executable), elevated);
        // The script must reach the same verdict as the check above: either it asks for elevation
        // or it installs for the current user, not both.
        const QString script =
            AppUpdateService::buildWindowsUpdateRelaunchScript(executable, 7, QStringLiteral("C:\\t\\s.exe"));
        QCOMPARE(script.contains(QStringLiteral("-Verb RunAs")), elevated);
        // The blank before the closing quote matters, since the next switch is appended directly
        // behind this value. The line break in the searched text pins the whole assignment.
        QCOMPARE(script.contains(QStringLiteral("$scopeArgument = '/CURRENTUSER '\n")), !elevated);
        QCOMPARE(script.contains(QStringLiteral("$scopeArgument = ''\n")), elevated);
    }

    void relaunchScriptCarriesTheValuesQuoted()
    {
        const QString executable = QString::fromUtf8("C:\\Users\\O'Brien\\Zo\u00eb\u2019s\\brisvale_application.exe");
        const QString installer = QString::fromUtf8("C:\\Temp\\corvane-app-update-x\\Setup\u2019s.exe");
        const QString script = buildWindowsUpdateRelaunchScript(executable, 4242, installer);
        // This has to be the first statement: it turns later errors that PowerShell would
        // otherwise pass over into ones that stop the script.
        QVERIFY(script.startsWith(QStringLiteral("$ErrorActionPreference = 'Stop'\n")));
        QVERIFY(script.contains(QString::fromUtf8(
            "$applicationExecutable = 'C:\\Users\\O''Brien\\Zo\u00eb\u2019\u2019s\\brisvale_application.exe'\n")));
        QVERIFY(script.contains(
            QString::fromUtf8("$installerPath = 'C:\\Temp\\corvane-app-update-x\\Setup\u2019\u2019s.exe'\n")));
        // The process id is a number and stands without quotes, unlike the paths.
        QVERIFY(script.contains(QStringLiteral("$applicationProcessId = 4242\n")));
        // The name must equal the one windowsUpdateFailedMarkerPath uses, or the next start would
        // not find what the script left behind.
        QVERIFY(
            script.contains(QStringLiteral("$failedMarker = Join-Path $env:TEMP 'corvane-app-update-failed.json'")));
        QVERIFY(script.contains(QStringLiteral("$installLog = Join-Path $env:TEMP 'corvane-app-update-install.log'")));
        QVERIFY(script.contains(QStringLiteral("$executableName = 'brisvale_application.exe'")));
        // The log path and the install folder get double quotes of their own inside the argument
        // string; a folder such as "Corvane App" would otherwise fall apart at its blank.
        QVERIFY(script.contains(QStringLiteral("'/VERYSILENT /SUPPRESSMSGBOXES ' + $scopeArgument + "
                                               "'/CLOSEAPPLICATIONS /LOG=\"' + $installLog + '\" /DIR=\"' + "
                                               "$installDir + '\"'")));
        QVERIFY(!script.contains(QStringLiteral("/RESTARTAPPLICATIONS")));

        // UTF-8 with a byte-order mark, so Windows PowerShell 5.1 reads the path as written.
        const QByteArray bytes = windowsUpdateScriptBytes(script);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF$ErrorActionPreference"));
        // The letter is two bytes in UTF-8 and the typographic quote three; the quote appears
        // twice because the literal doubles it.
        QVERIFY(bytes.contains("Zo\xC3\xAB\xE2\x80\x99\xE2\x80\x99s"));
        // Skips the three bytes of the mark; the rest must decode to exactly the script's text.
        QCOMPARE(QString::fromUtf8(bytes.mid(3)), script);
    }

    void aVerifiedInstallerIsHandedToPowerShellAndTheAppEnds_data()
    {
        QTest::addColumn<QString>("executable");
        // A chunk size of 0 sends the body with its Content-Length; 8192 sends it in chunks
        // without one.
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("per-user install, with Content-Length")
            << "C:\\Users\\dev\\AppData\\Local\\Programs\\Corvane App\\brisvale_application.exe" << 0;
        QTest::newRow("Program Files, without Content-Length")
            << "C:\\Program Files\\Corvane App\\brisvale_application.exe" << 8192;
    }

    void aVerifiedInstallerIsHandedToPowerShellAndTheAppEnds()
    {
        QFETCH(QString, executable);
        QFETCH(int, chunkSize);
        UpdateRig rig(executable);
        rig.homepage.setResponse("GET", "/Setup.exe", FakeHttpResponse::text(kInstaller).inChunks(chunkSize));
        RemoteAppUpdateAsset asset = rig.asset();
        // Without Content-Length the manifest's size is the total, even when a few more bytes
        // arrive than it announced.
        asset.sizeBytes = kInstaller.size() - 1000;
        Listener listener;
        // The session returned by install is dropped at the end of this statement, and the
        // installation still runs on and reports to the listener.
        listener.attach(rig.service->install(asset));

        QVERIFY(QTest::qWaitFor([&] { return rig.exitCode.has_value(); }, 10000));
        QCOMPARE(*rig.exitCode, 0);
        QVERIFY(rig.scriptWrittenAtExit);
        // The fake is a process of its own and may record its call only after the exit step has
        // run, hence the wait.
        QVERIFY(rig.fakes.waitForCalls(QStringLiteral("powershell.exe"), 1));

        const QStringList scripts = rig.scripts();
        QCOMPARE(scripts.size(), 1);
        const QString scriptPath = platform::joinPath(rig.temp.path(), scripts.first());
        // Bypass holds for this one PowerShell process; under a stricter policy of the machine the
        // script file could be refused.
        QCOMPARE(rig.fakes.calls(QStringLiteral("powershell.exe")).first().arguments,
                 (QStringList{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", scriptPath}));

        const QStringList folders = rig.downloadFolders();
        QCOMPARE(folders.size(), 1);
        const QString installerPath =
            platform::joinPath(rig.temp.path(), folders.first(), QStringLiteral("Corvane Setup.exe"));
        QCOMPARE(readFile(installerPath), kInstaller);
        // Rebuilt from the same executable, process id and installer path, so that one differing
        // byte in the written script shows.
        QCOMPARE(readFile(scriptPath),
                 windowsUpdateScriptBytes(buildWindowsUpdateRelaunchScript(executable, 4242, installerPath)));

        QTRY_VERIFY(!listener.raw.isEmpty() && listener.raw.last().state == AppUpdateState::installing);
        // With a Content-Length the total is 95000 although the manifest says 94000; without one
        // it is 94000, and the last download step reads 95000/94000. The byte counts are reported
        // as they are; only the fraction is clamped.
        const qint64 total = chunkSize > 0 ? kInstaller.size() - 1000 : kInstaller.size();
        QCOMPARE(listener.events.first(), QStringLiteral("downloading 0/%1").arg(total));
        // Third from the end, because verifying and installing must follow the last download step
        // with nothing in between.
        QCOMPARE(listener.events.at(listener.events.size() - 3),
                 QStringLiteral("downloading %1/%2").arg(kInstaller.size()).arg(total));
        QCOMPARE(listener.events.mid(listener.events.size() - 2), (QStringList{"verifying", "installing"}));
        // The app is ending: the stream stays open and the installer stays where the script finds it.
        QTest::qWait(100);
        QVERIFY(!listener.closed);
        // The wait above is longer than the rig's 50 ms folder clean-up, so a clean-up started by
        // mistake would already have removed the file.
        QVERIFY(QFile::exists(installerPath));
    }

    void failuresEndTheSessionWithTheirMessage_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // Tells refusals made before any request from failures that show only after the server was
        // asked.
        QTest::addColumn<bool>("fetched");
        // Has the length of a real SHA-256, so it passes the format check and fails only against
        // the downloaded bytes. "abc123" does not get that far and counts as missing.
        const QString wrong = QString(64, QLatin1Char('0'));
        QTest::newRow("http 404") << "404"
                                  << "Download failed with HTTP 404." << true;
        QTest::newRow("checksum mismatch")
            << "wrong-sum"
            << "Checksum mismatch: expected " + wrong + ", got " + sha256Of(kInstaller) + "." << true;
        // The installer type is judged after the download, so the server is asked in these three
        // rows too.
        QTest::newRow("disk image") << "dmg"
                                    << "macOS disk image on non-macOS host." << true;
        QTest::newRow("linux package") << "deb"
                                       << "Linux package on non-Linux host." << true;
        QTest::newRow("unknown type") << "unknown"
                                      << "Unsupported update artifact." << true;
        QTest::newRow("checksum missing") << "no-sum" << update_texts::checksumMissing << false;
        QTest::newRow("checksum malformed") << "short-sum" << update_texts::checksumMissing << false;
        QTest::newRow("plain http elsewhere")
            << "http" << update_texts::insecureAddressBefore + "http://updates.example/Setup.exe" << false;
        QTest::newRow("file name dot-dot") << "dotdot" << update_texts::unusableFileNameBefore + ".." << false;
    }

    void failuresEndTheSessionWithTheirMessage()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(bool, fetched);
        UpdateRig rig;
        rig.homepage.setResponse("GET", "/Setup.exe", FakeHttpResponse::text(kInstaller));
        // The server has no answer set for /gone.exe, which makes it the 404 case.
        RemoteAppUpdateAsset asset =
            rig.asset(change == QLatin1String("404") ? QStringLiteral("/gone.exe") : QStringLiteral("/Setup.exe"));
        if (change == QLatin1String("wrong-sum"))
            asset.sha256 = QString(64, QLatin1Char('0'));
        else if (change == QLatin1String("no-sum"))
            asset.sha256.clear();
        else if (change == QLatin1String("short-sum"))
            asset.sha256 = QStringLiteral("abc123");
        else if (change == QLatin1String("http"))
            asset.url = QStringLiteral("http://updates.example/Setup.exe");
        else if (change == QLatin1String("dotdot"))
            asset.fileName = QStringLiteral("..");
        else if (change == QLatin1String("dmg"))
            asset.installerType = AppUpdateInstallerType::dmg;
        else if (change == QLatin1String("deb"))
            asset.installerType = AppUpdateInstallerType::deb;
        else if (change == QLatin1String("unknown"))
            asset.installerType = AppUpdateInstallerType::unknown;

        // Must exist before install, so that a refusal logged right away is caught too.
        LogCapture log;
        Listener listener;
        // A refusal can be decided before any request, yet it must still reach a listener that is
        // attached only after install has returned.
        listener.attach(rig.service->install(asset));
        QVERIFY(listener.waitClosed());
        QCOMPARE(listener.raw.last().state, AppUpdateState::failed);
        QCOMPARE(listener.raw.last().message.value_or(QString()), message);
        QCOMPARE(rig.homepage.requestCount() > 0, fetched);
        QVERIFY(log.contains(update_texts::logUpdateFailed));
        // Nothing was handed over, and the download folder goes after its delay.
        QCOMPARE(rig.fakes.callCount(QStringLiteral("powershell.exe")), 0);
        QVERIFY(!rig.exitCode);
        // Polls, because the folder is removed only after the clean-up delay, which may end later
        // than the stream.
        QTRY_VERIFY(rig.downloadFolders().isEmpty());
    }

    void cancelStopsADownloadThatHasGoneQuiet()
    {
        UpdateRig rig;
        // After 1000 of 95000 bytes the server falls silent. The stall timeout keeps its default
        // of 60 seconds, far beyond the listener's ten, so only the cancel can end the session in
        // time.
        rig.homepage.setResponse("GET", "/Setup.exe", FakeHttpResponse::text(kInstaller).stallingAfter(1000));
        // Kept in a variable, unlike in the other tests, because the callback refers to it when it
        // cancels.
        const AppUpdateSession session = rig.service->install(rig.asset());
        Listener listener;
        // Runs for every download step, the one at 0 bytes included, so cancel may be called more
        // than once.
        listener.attach(session, [&session](const AppUpdateProgress &p) {
            if (p.state == AppUpdateState::downloading)
                session.cancel();
        });
        QVERIFY(listener.waitClosed());
        QCOMPARE(listener.events.last(), QStringLiteral("failed: cancelled"));
        QVERIFY(!listener.events.contains(QStringLiteral("verifying")));
        QCOMPARE(rig.fakes.callCount(QStringLiteral("powershell.exe")), 0);
        QTRY_VERIFY(rig.downloadFolders().isEmpty());
    }

    // The download follows the larger of the two announced sizes (with a small margin), not
    // just the manifest's.
    void aContentLengthBeyondTheManifestIsFollowed()
    {
        UpdateRig rig;
        const QByteArray larger = kInstaller.repeated(3);
        rig.homepage.setResponse("GET", "/Setup.exe", FakeHttpResponse::text(larger));
        // The checksum belongs to the larger body, so verification passes; only the size is set
        // back below. The server announces 285000 bytes and the manifest 95000.
        RemoteAppUpdateAsset asset = rig.asset(QStringLiteral("/Setup.exe"), larger);
        asset.sizeBytes = kInstaller.size();
        Listener listener;
        listener.attach(rig.service->install(asset));
        QVERIFY(QTest::qWaitFor([&] { return rig.exitCode.has_value(); }, 10000));
        // Both places take the same number: the last step must read 285000/285000.
        QVERIFY(listener.events.contains(QStringLiteral("downloading %1/%1").arg(larger.size())));
    }

    // An installation that does not go ahead leaves no installer behind, not even until the
    // delayed clean-up of its folder.
    void whatWasDownloadedGoesAtOnce_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message"); // a part of the failure's message
        QTest::newRow("host streams without end") << "endless"
                                                  << "is larger than";
        QTest::newRow("cancelled while downloading") << "cancel"
                                                     << "cancelled";
        QTest::newRow("checksum mismatch") << "wrong-sum"
                                           << "Checksum mismatch";
    }

    void whatWasDownloadedGoesAtOnce()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        // With the folder clean-up an hour away, an empty folder at the end can only come from the
        // removal at the moment of failure.
        UpdateRig rig(QStringLiteral("C:\\Users\\dev\\brisvale_application.exe"), std::chrono::hours(1));
        RemoteAppUpdateAsset asset = rig.asset();
        if (scenario == QLatin1String("endless"))
            rig.homepage.setResponse("GET", "/Setup.exe",
                                     FakeHttpResponse::text(QByteArray(16384, 'x')).repeatedWithoutEnd());
        else if (scenario == QLatin1String("cancel"))
            rig.homepage.setResponse("GET", "/Setup.exe", FakeHttpResponse::text(kInstaller).stallingAfter(1000));
        else
            rig.homepage.setResponse("GET", "/Setup.exe", FakeHttpResponse::text(kInstaller));
        if (scenario == QLatin1String("wrong-sum"))
            asset.sha256 = QString(64, QLatin1Char('0'));

        const AppUpdateSession session = rig.service->install(asset);
        Listener listener;
        listener.attach(session, [&](const AppUpdateProgress &p) {
            // Waits for the first bytes: cancelled at 0 there might be nothing to remove, and the
            // empty folder would prove nothing.
            if (scenario == QLatin1String("cancel") && p.state == AppUpdateState::downloading && p.receivedBytes > 0)
                session.cancel();
        });
        QVERIFY(listener.waitClosed());
        QCOMPARE(listener.raw.last().state, AppUpdateState::failed);
        QVERIFY2(listener.raw.last().message.value_or(QString()).contains(message), qPrintable(listener.events.last()));

        const QStringList folders = rig.downloadFolders();
        // The folder itself is still there, since only its own clean-up removes it; what must be
        // gone is the content, hidden files included.
        QCOMPARE(folders.size(), 1);
        const QDir folder(platform::joinPath(rig.temp.path(), folders.first()));
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        if (scenario == QLatin1String("endless")) {
            // A stream without end announces no length, so the limit comes from the manifest's
            // size alone.
            const qint64 limit = AppUpdateService::downloadByteLimit(std::nullopt, asset.sizeBytes);
            // The message can be read directly because the check above has already found text in
            // it.
            QVERIFY(listener.raw.last().message->contains(QString::number(limit)));
            for (const AppUpdateProgress &p : listener.raw)
                QVERIFY(p.receivedBytes <= limit);
            // The host was stopped, not read on: what it got out is bounded by the socket buffers.
            QVERIFY2(rig.homepage.endlessBytesWritten() < 64 * 1024 * 1024,
                     qPrintable(QString::number(rig.homepage.endlessBytesWritten())));
        }
    }

    // Every field may be absent, but one that is present must have the right type: a number in
    // quotes is not converted and makes the whole marker unusable. The outermost value must be an
    // object.
    void aFailureMarkerIsReportedOnceAndRemoved_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<bool>("reported");
        QTest::newRow("script's marker")
            << QByteArray(
                   R"({"exitCode":1223,"message":"UAC cancelled","installLog":"C:\\t\\i.log","timestamp":"2026-01-01T10:00:00.0000000+01:00"})")
            << true;
        QTest::newRow("with byte-order mark") << QByteArray("\xEF\xBB\xBF{\"exitCode\":1,\"message\":\"x\"}") << true;
        QTest::newRow("all absent") << QByteArray("{}") << true;
        QTest::newRow("exit code as string") << QByteArray(R"({"exitCode":"1223"})") << false;
        QTest::newRow("message as number") << QByteArray(R"({"message":5})") << false;
        QTest::newRow("a list") << QByteArray("[]") << false;
        QTest::newRow("no JSON") << QByteArray("exit 1") << false;
    }

    void aFailureMarkerIsReportedOnceAndRemoved()
    {
        QFETCH(QByteArray, marker);
        QFETCH(bool, reported);
        UpdateRig rig;
        const QString path = rig.service->windowsUpdateFailedMarkerPath();
        QCOMPARE(path, platform::joinPath(rig.temp.path(), QStringLiteral("corvane-app-update-failed.json")));
        writeFile(path, marker);
        QCOMPARE(awaitTask(rig.service->consumePendingUpdateFailure()).has_value(), reported);
        // The file goes even when its content could not be used; otherwise a broken marker would
        // be read again at each start.
        QVERIFY(!QFile::exists(path));
        QVERIFY(!awaitTask(rig.service->consumePendingUpdateFailure()));
    }

    void designedDefaults()
    {
        // Built without the rig, whose shortened delays would hide the defaults.
        const AppUpdateService::Options options;
        QCOMPARE(options.exitDelay, 700ms);
        QCOMPARE(options.responseTimeout, 30000ms);
        QCOMPARE(options.stallTimeout, 60000ms);
        QCOMPARE(options.folderCleanupDelay, 1800000ms);
        // A full path, so that the PATH has no say in which PowerShell is started.
        QCOMPARE(platform::platform_names::windowsPowerShell,
                 QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
        // The exit step ends the app through the app's one exit, which the engine provides: the
        // host's loop on Windows, where QCoreApplication::exit would do nothing.
        QList<int> exits;
        platform::installAppExit([&exits](int exitCode) { exits << exitCode; });
        options.exitProcess(0);
        // Taken out again before the list it writes to goes out of scope.
        platform::installAppExit({});
        QCOMPARE(exits, QList<int>{0});
    }
};

// No window is needed, so a QCoreApplication is enough: it provides the event loop for the
// downloads and timers and runs without a display.
QTEST_GUILESS_MAIN(TestAppUpdateService)
#include "tst_app_update_service.moc"
