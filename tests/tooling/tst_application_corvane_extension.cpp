/*
 * Drives the extension manager, its install and uninstall sessions, the version check and the
 * workspace service against scripted editors, a fake docker command and loopback HTTP servers. A
 * typical test builds a Computer, puts the editors into a starting state through files beside
 * their scripts, publishes a manifest and then runs the service that Computer::service() builds.
 * The outcome is checked from several sides: the returned lines, the progress lines reported on
 * the way, and the calls or requests the fakes recorded. The manifest, the controller's folder and
 * the local VSIX list have to be set before the service is built or run, because service() copies
 * them into its options or reads them at that moment. Expected texts are German because they are
 * compared with what the user sees.
 */
#include "core/logger.h"
#include "platform/key_value_store.h"
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/extensions/application_corvane_extension_service.h"
#include "tooling/extensions/application_corvane_extension_sessions.h"
#include "tooling/extensions/extension_names.h"
#include "tooling/extensions/extension_texts.h"
#include "tooling/extensions/vscode_plugin_version_check_service.h"
#include "tooling/resolve/executable_resolver.h"
#include "windows_like_folders.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QtTest>

using namespace tooling;
using namespace std::chrono_literals;

namespace {

// An editor's command-line tool (fake_editor_cli.sh) that keeps the installed extension's version in a state file
// beside it and logs its arguments; a file "fail" beside it makes installs and removals fail.
const QByteArray kFakeEditor = [] {
    // Runs during static initialisation, so a missing script aborts the program before the first
    // test instead of giving each Computer editors with empty scripts.
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fake_editor_cli.sh"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fake editor script missing");
    return file.readAll();
}();

// Handle to one fake editor on disk. It holds just the script's path and does everything through
// files in the same folder, so a copy still means the same editor, while two editors must never
// share a folder or they would share state, failure marker and log.
struct Editor
{
    QString cli;
    QString folder() const { return QFileInfo(cli).absolutePath(); }
    void setVersion(const QByteArray &v) const { WindowsLikeFolders::touch(folder() + "/state", v); }
    void failing() const { WindowsLikeFolders::touch(folder() + "/fail"); }
    // A missing state file reads as an empty string, so an editor that never had the extension and
    // one it was removed from look the same here.
    QString version() const
    {
        QFile f(folder() + "/state");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Each non-empty log line is one entry, and tests take the last as the latest call. Without a
    // log the list is empty, so last() may be used only where a call must have happened.
    QStringList calls() const
    {
        QFile f(folder() + "/calls.log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

// Plays the owner of the running code-server instances. Besides giving preset answers it notes, at
// the moment of the stop, how many installs Docker has already seen, so a test can check the order
// of stop and install and not merely that both took place.
class ControllerDouble : public CodeServerControllerPort
{
public:
    QCoro::Task<QString> sharedExtensionsDirectoryPath() override
    {
        // A copy: QCoro moves from an lvalue handed to co_return, which would empty the member.
        QString answer = folder;
        co_return answer;
    }
    QCoro::Task<void> stopAllLocal() override
    {
        // Sampled before the stop is counted and before a preset failure is thrown, so both values
        // are there in either case. With no probe set the value stays -1, which differs from 0,
        // "stopped before any install".
        dockerInstallsBeforeStop = installs ? installs() : -1;
        ++stops;
        // Thrown inside a coroutine, so the error is kept in the task and surfaces where the
        // service awaits it, not at the call itself.
        if (!failure.isEmpty())
            throw platform::AppError(failure);
        // The one coroutine keyword in this body. Without it the function would be an ordinary one
        // that runs off its end without returning a Task.
        co_return;
    }
    // Empty means that no controller exists: Computer::service() sets the lookup only when a
    // folder is given.
    QString folder;
    QString failure;
    int stops = 0;
    int dockerInstallsBeforeStop = -1;
    // Counts the installs seen so far; called from within stopAllLocal(), so whatever it captures
    // must still be alive while the service runs.
    std::function<int()> installs;
};

// VS Code and Cursor at their per-user places, no other editor, no Docker; the manifest and
// the VSIX on a loopback server.
struct Computer
{
    Computer()
    {
        fakes.replacePath();
        // Both usual variables for the temporary folder point into this test's own root, so
        // vsixFolders() finds leftovers of this test alone and not those of another program.
        env().set("TMPDIR", tmp);
        env().set("TEMP", tmp);
        // The path follows the Windows layout while the content is the shell script, so lookup by
        // Windows places can be tested together with a tool that really runs.
        code.cli = WindowsLikeFolders::touch(
            p(folders.localAppData(), "Programs", "Microsoft VS Code", "bin", "code.cmd"), kFakeEditor, true);
        cursor.cli = WindowsLikeFolders::touch(
            p(folders.localAppData(), "Programs", "cursor", "resources", "app", "bin", "cursor.cmd"), kFakeEditor,
            true);
        // The served package is nothing but the text 2.0.0. matchingChecksumInstalls() hashes the
        // same five bytes, so a change here needs the same change there.
        server.setResponse("GET", "/ext.vsix", FakeHttpResponse::text("2.0.0"));
    }
    TestEnvironment &env() { return folders.env; }

    // The constructor serves only the VSIX, so a test that installs has to call this first to give
    // the service a version to compare with.
    void manifest(const QByteArray &json)
    {
        server.setResponse("GET", "/vscode-plugin-version.json", FakeHttpResponse::json(json));
    }

    // Builds the service from the present values of localVsix and controller.folder; changing
    // either afterwards does not reach the local list or add a lookup. The lookup captures this,
    // so the Computer must outlive the returned service.
    ApplicationCorvaneExtensionService
    service(QStringList editors = ApplicationCorvaneExtensionServiceOptions::defaultEditors())
    {
        ApplicationCorvaneExtensionServiceOptions o;
        o.processRunner = std::make_shared<platform::SystemProcessRunner>();
        o.editors = editors;
        o.manifestUrl = server.url("/vscode-plugin-version.json");
        // Manifests without a download_url are served from here, which is why many tests publish a
        // version alone.
        o.defaultVsixUrl = server.url("/ext.vsix").toString();
        o.localVsixCandidates = localVsix;
        if (controller.folder.size())
            o.codeServerController = [this] { return &controller; };
        return ApplicationCorvaneExtensionService(o);
    }

    // Lists the download folders still present. An empty result after a run shows that the service
    // removed its temporary folder, which is checked after success as well as after failure.
    QStringList vsixFolders() const
    {
        return QDir(tmp).entryList({extension_names::vsixTempFolderPrefix + "*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Must stay the first member: localVsix and tmp are initialised from folders.env, and members
    // are initialised in the order of their declaration. Being first also makes it the last to be
    // destroyed, after the server and the fakes.
    WindowsLikeFolders folders;
    FakeExecutables fakes;
    FakeHttpServer server;
    ControllerDouble controller;
    // Names a file that nobody creates, so the service finds no packaged VSIX and has to download
    // unless a test replaces the list.
    QStringList localVsix{p(folders.env.root(), "no-local.vsix")};
    QString tmp = WindowsLikeFolders::mkdir(folders.env.root() + "/tmp");
    Editor code;
    Editor cursor;
};

// Runs an installation to its end and returns the result lines, one for each editor that was
// found. Progress goes to *reported, which also holds lookups and download steps; the pointer
// stays valid because awaitTask() returns only when the task is finished.
QStringList install(const ApplicationCorvaneExtensionService &service, QStringList *reported, bool force = false)
{
    return awaitTask(
        service.installInAvailableEditors(std::nullopt, force, [reported](const QString &line) { *reported << line; }));
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies rows for the slot of
// the same name without that ending, which then runs once per row with fresh locals, so no state
// passes from row to row.
class TestApplicationCorvaneExtension : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rule alone, without a connection: an address that is this computer by its name or
    // its number is the one exception to https.
    void downloadAddressRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://downloads.example/x.vsix" << true;
        QTest::newRow("http by name") << "http://downloads.example/x.vsix" << false;
        QTest::newRow("http to an address elsewhere") << "http://93.184.216.34/x.vsix" << false;
        // A private network is still another machine, so the exception for this computer does not
        // extend to it.
        QTest::newRow("http to a private address") << "http://10.0.0.1:8080/x.vsix" << false;
        QTest::newRow("http to an IPv6 address elsewhere") << "http://[2001:db8::1]/x.vsix" << false;
        QTest::newRow("http to loopback") << "http://127.0.0.1:8080/x.vsix" << true;
        QTest::newRow("http to IPv6 loopback") << "http://[::1]:8080/x.vsix" << true;
        QTest::newRow("http to localhost") << "http://localhost/x.vsix" << true;
        QTest::newRow("loopback lookalike") << "http://127.0.0.1.downloads.example/x.vsix" << false;
        // Being on this computer excuses missing encryption only; it does not open the rule to
        // further schemes.
        QTest::newRow("other scheme to loopback") << "ftp://127.0.0.1/x.vsix" << false;
    }
    void downloadAddressRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(ApplicationCorvaneExtensionService::isAllowedDownloadUrl(QUrl(url)), allowed);
    }

    // Static rules that need neither files nor a server, so paths here are plain text and none of
    // them has to exist.
    void rules()
    {
        // The .cmd file wins although it comes last, behind a bare name and an .exe whose case
        // differs from the tool name.
        QCOMPARE(ApplicationCorvaneExtensionService::pickPreferredExecutablePath(
                     "cursor", {"C:\\x\\cursor", "C:\\x\\Cursor.exe", "C:\\x\\cursor.cmd"}),
                 QStringLiteral("C:\\x\\cursor.cmd"));
        // Where no ending makes a difference, the order of the lookup decides and the first hit
        // stays.
        QCOMPARE(ApplicationCorvaneExtensionService::pickPreferredExecutablePath("code", {"C:/a/code", "C:/b/code"}),
                 QStringLiteral("C:/a/code"));
        // The extension commands want VS Code's command-line script, where a project launch takes
        // the window program from the same lookup.
        QCOMPARE(ApplicationCorvaneExtensionService::pickPreferredExecutablePath(
                     "code", {"C:\\vs\\Code.exe", "C:\\vs\\bin\\code.cmd"}),
                 QStringLiteral("C:\\vs\\bin\\code.cmd"));
        // Same input as above with the opposite answer. Merging the two pickers would break either
        // the extension commands or the project launch.
        QCOMPARE(ExecutableResolver::pickPreferredExecutable("code", {"C:\\vs\\Code.exe", "C:\\vs\\bin\\code.cmd"}),
                 QStringLiteral("C:\\vs\\Code.exe"));
        QCOMPARE(
            ApplicationCorvaneExtensionService::windowsExecutableScore("antigravity-ide", "C:\\A\\antigravity-ide.bat"),
            3);
        // Parts compare as numbers: 10 is above 9, so 1.10.0 is newer, while a text comparison
        // would put 1.10.0 before 1.9.5.
        QCOMPARE(ApplicationCorvaneExtensionService::compareSemver("1.10.0", "1.9.5"), 1);
        // A missing part counts as 0, so 1.2 is read as 1.2.0.
        QCOMPARE(ApplicationCorvaneExtensionService::compareSemver("1.2", "1.2.0"), 0);
        // The part 2-beta is not a plain number and counts as 0, so 2-beta.1 compares like 0.1 and
        // the two are equal.
        QCOMPARE(ApplicationCorvaneExtensionService::compareSemver("2-beta.1", "0.1"), 0);
        // The listing has one id@version per line. The id matches regardless of case, blanks and
        // carriage returns around it are dropped, and the version keeps its own spelling, here
        // with the suffix -RC.
        QCOMPARE(ApplicationCorvaneExtensionService::parseInstalledVersion(
                     "other@1\r\n BRISVALE.APPLICATION-CORVANE@2.0.1-RC \r\n"),
                 QStringLiteral("2.0.1-RC"));
        // Without statuses the map has no entry at all, not one with an empty value.
        QCOMPARE(ApplicationCorvaneExtensionService::extensionEditorMetadata({}), (QMap<QString, QString>{}));
        // One status for each of the three outcomes. Found and installed gives "installed" plus
        // the path, trimmed here from " C:\\c\\code.cmd "; found without the extension gives
        // "missing"; not found gives "unavailable", whatever the other fields hold.
        const QList<EditorExtensionStatus> statuses{{"code", true, true, " C:\\c\\code.cmd "},
                                                    {"cursor", true, false, std::nullopt},
                                                    {"antigravity", false, false, std::nullopt}};
        QCOMPARE(ApplicationCorvaneExtensionService::extensionEditorMetadata(statuses).value("extension_editors"),
                 QStringLiteral("code=installed|C:\\c\\code.cmd;cursor=missing;antigravity=unavailable"));
    }

    // The editors' own places: the alias searches the editor's places, a tool that is no editor
    // has none, and an unset LOCALAPPDATA is not guessed under the profile.
    void editorPlaces()
    {
        // No editor is created here: the candidates are computed from the environment alone,
        // whether or not a file exists there.
        WindowsLikeFolders w;
        const QStringList antigravity = ApplicationCorvaneExtensionService::editorCliCandidates("antigravity");
        QCOMPARE(antigravity.first(), p(w.localAppData(), "Programs", "Antigravity IDE", "bin", "antigravity.cmd"));
        QCOMPARE(ApplicationCorvaneExtensionService::editorCliCandidates("antigravity-ide"), antigravity);
        // The alias works in one direction: antigravity is also looked up as antigravity-ide, but
        // asking for antigravity-ide does not bring in the shorter name.
        QCOMPARE(ApplicationCorvaneExtensionService::editorLookupNames("antigravity"),
                 (QStringList{"antigravity", "antigravity-ide"}));
        QCOMPARE(ApplicationCorvaneExtensionService::editorLookupNames("antigravity-ide"),
                 QStringList{"antigravity-ide"});
        QCOMPARE(ApplicationCorvaneExtensionService::editorCliCandidates("git"), QStringList{});
        QCOMPARE(ApplicationCorvaneExtensionService::editorLookupNames("git"), QStringList{"git"});

        // Has to follow the checks above, which need the variable. The list must still have an
        // entry without it, since first() requires one.
        w.env.set("LOCALAPPDATA", std::nullopt);
        const QString code = ApplicationCorvaneExtensionService::editorCliCandidates("code").first();
        QVERIFY2(!isFullyQualifiedPath(code), qPrintable(code));
    }

    void installsWhereMissingAndKeepsCurrent()
    {
        Computer c;
        // One editor is current and the other has nothing, so a single run covers both the skipped
        // and the installed case.
        c.code.setVersion("2.0.0");
        // The blanks around the version are deliberate. Only if they are trimmed does code, at
        // 2.0.0, count as current and the reported version read "2.0.0.".
        c.manifest("{\"version\":\" 2.0.0 \",\"download_url\":\"" + c.server.url("/ext.vsix").toEncoded() + "\"}");
        QStringList reported;
        const QStringList lines = install(c.service(), &reported);
        // Editors that were not found get no result line; their absence shows only among the
        // reported lines.
        QCOMPARE(lines,
                 (QStringList{"code: Application-Corvane-Extension ist bereits aktuell (2.0.0).",
                              "cursor: Application-Corvane-Extension installiert."}));
        // Pins the order of the whole run: all editors are looked up first, then the version is
        // announced, then each editor is handled. The download starts only after code was found to
        // be current, when cursor is the first that needs the file.
        QCOMPARE(reported,
                 (QStringList{"code: Suche Editor-CLI...", "cursor: Suche Editor-CLI...",
                              "antigravity: Suche Editor-CLI...", "antigravity: Editor-CLI nicht gefunden.",
                              "code-server: Suche Editor-CLI...", "code-server: Editor-CLI nicht gefunden.",
                              "Aktuelle Extension-Version: 2.0.0.", lines[0], extension_texts::downloadingVsix,
                              extension_texts::vsixDownloaded, "cursor: Installiere Extension...", lines[1]}));
        QCOMPARE(c.cursor.version(), QStringLiteral("2.0.0"));
        // The folder name has a varying part between the prefix and the file name, so only the two
        // ends of the call are compared.
        QVERIFY(c.cursor.calls().last().startsWith("--install-extension " + c.tmp + "/application-corvane-vsix-"));
        QVERIFY(c.cursor.calls().last().endsWith("/application-corvane.vsix --force"));
        QCOMPARE(c.vsixFolders(), QStringList{});
    }

    void downloadFailures_data()
    {
        // {base} stands for the server's address, whose port is known only at run time; the test
        // body fills it in before publishing the manifest.
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("detailStart");
        QTest::newRow("404") << QByteArray("{\"version\":\"3.0.0\",\"download_url\":\"{base}/missing.vsix\"}")
                             << "VSIX-Download fehlgeschlagen (404): ";
        // Only an encrypted download (or one from this computer) may reach the editors.
        QTest::newRow("plain http elsewhere")
            << QByteArray("{\"version\":\"3.0.0\",\"download_url\":\"http://example.com/x.vsix\"}")
            << extension_texts::vsixUrlNotHttps;
        // Another port is another origin: a redirect there over plain http is not followed.
        QTest::newRow("redirect to plain http elsewhere")
            << QByteArray("{\"version\":\"3.0.0\",\"download_url\":\"{base}/hop.vsix\"}") << QString();
        // A published checksum is checked before any editor installs the file.
        QTest::newRow("checksum mismatch")
            << QByteArray("{\"version\":\"3.0.0\",\"sha256\":\"00ff\"}") << extension_texts::vsixChecksumMismatch;
    }
    void downloadFailures()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, detailStart);
        Computer c;
        // A second server has its own port and thus its own origin, while still being reachable.
        // If the service did follow the redirect, the request would arrive and be counted below.
        FakeHttpServer elsewhere;
        elsewhere.setResponse("GET", "/x.vsix", FakeHttpResponse::text("3.0.0"));
        c.server.setResponse("GET", "/hop.vsix", FakeHttpResponse::redirect(elsewhere.url("/x.vsix").toString()));
        c.manifest(manifest.replace("{base}", c.server.baseUrl().toEncoded()));
        QStringList reported;
        const QStringList lines = install(c.service(), &reported);
        // Both editors need the file, so each gets a failure line although there was just one
        // download.
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines)
            QVERIFY2(line.contains(": Extension-Installation fehlgeschlagen (" + detailStart), qPrintable(line));
        // The failure is reported once, not once per editor: the result of the first attempt also
        // serves the second editor.
        QCOMPARE(std::count_if(reported.begin(), reported.end(),
                               [](const QString &l) { return l.startsWith("VSIX-Download fehlgeschlagen ("); }),
                 1);
        // The editors may well have been asked for their listings; what must not appear is an
        // install with a file that was refused or never arrived.
        for (const QString &call : c.code.calls() + c.cursor.calls())
            QVERIFY(!call.startsWith("--install-extension"));
        QCOMPARE(c.vsixFolders(), QStringList{});
        // Holds in every row and matters most for the redirect: the refusal has to come before any
        // request goes to the other origin.
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void matchingChecksumInstalls()
    {
        Computer c;
        // Upper case on purpose: toHex() yields lower case, so the row passes only if the
        // comparison ignores case.
        const QByteArray sum = QCryptographicHash::hash("2.0.0", QCryptographicHash::Sha256).toHex().toUpper();
        c.manifest("{\"version\":\"2.0.0\",\"sha256\":\"" + sum + "\"}");
        QStringList reported;
        QCOMPARE(install(c.service({"code"}), &reported),
                 QStringList{"code: Application-Corvane-Extension installiert."});
    }

    void failingEditorGetsItsLineOthersGoOn()
    {
        Computer c;
        // code is handled before cursor, so the failure happens while an editor is still waiting.
        // A run that ended at the first error would return one line instead of two.
        c.code.failing();
        c.manifest("{\"version\":\"2.0.0\"}");
        QStringList reported;
        QCOMPARE(install(c.service(), &reported),
                 (QStringList{"code: Extension-Installation fehlgeschlagen (install broke)",
                              "cursor: Application-Corvane-Extension installiert."}));
    }

    void codeServerStopsInstancesFirst_data()
    {
        // An empty stopFailure lets the stop succeed. Otherwise the same text must come back in
        // the brackets of code-server's line, unchanged.
        QTest::addColumn<QString>("stopFailure");
        QTest::addColumn<QString>("line");
        QTest::newRow("stopped") << QString() << "code-server: Application-Corvane-Extension installiert.";
        QTest::newRow("stop fails") << "Docker-Container \"cv-code-server-a\" konnte nicht entfernt werden."
                                    << "code-server: Extension-Installation fehlgeschlagen (Docker-Container "
                                       "\"cv-code-server-a\" konnte nicht entfernt werden.)";
    }
    void codeServerStopsInstancesFirst()
    {
        QFETCH(QString, stopFailure);
        QFETCH(QString, line);
        Computer c;
        // Set before service() is called below; with an empty folder the service would get no
        // controller and nothing would be stopped.
        c.controller.folder = p(c.folders.env.root(), "shared-ext");
        c.controller.failure = stopFailure;
        // Every docker command succeeds without output, so the daemon and the image count as
        // present and the listing shows no extension, which makes an install necessary.
        c.fakes.define("docker",
                       FakeBehaviour()
                           .when("^info ", FakeResponse::exit(0))
                           .when("^image inspect ", FakeResponse::exit(0))
                           .otherwise(FakeResponse::exit(0)));
        // Called by the controller at the moment of the stop and reads the docker calls recorded
        // so far. contains() gives true or false, so each matching call adds 1.
        c.controller.installs = [&c] {
            int n = 0;
            for (const FakeCall &call : c.fakes.calls("docker"))
                n += call.arguments.contains("--install-extension");
            return n;
        };
        c.manifest("{\"version\":\"2.0.0\"}");
        QStringList reported;
        // code-server comes first, so the failing row also shows that the next editor is still
        // served.
        const QStringList lines = install(c.service({"code-server", "code"}), &reported);
        QCOMPARE(lines, (QStringList{line, "code: Application-Corvane-Extension installiert."}));
        QCOMPARE(c.controller.stops, 1);
        // 0 means that the stop ran with the probe set and no install had happened yet. The
        // initial -1 would mean that the stop was never reached.
        QCOMPARE(c.controller.dockerInstallsBeforeStop, 0);
        // The test only named this folder and did not create it, so the service must have done so,
        // even when the stop fails.
        QVERIFY(QFileInfo(c.controller.folder).isDir());
        bool sawList = false;
        for (const FakeCall &call : c.fakes.calls("docker")) {
            // Checks of the daemon and the image mount no folder, so only the calls that work with
            // extensions are examined.
            if (!call.arguments.contains("--list-extensions") && !call.arguments.contains("--install-extension"))
                continue;
            sawList = true;
            QVERIFY(call.arguments.contains(c.controller.folder + ":/extensions"));
        }
        // Without this the loop would also pass if no such call had been made.
        QVERIFY(sawList);
    }

    void codeServerWithoutControllerUsesNoSharedFolder()
    {
        // controller.folder stays empty, so service() passes no controller lookup at all.
        Computer c;
        c.fakes.define("docker", FakeResponse::exit(0));
        awaitTask(c.service({"code-server"}).inspectEditorExtensionStatuses());
        // Guards the loop below, which would pass on an empty list of calls.
        QVERIFY(c.fakes.callCount("docker") > 0);
        for (const FakeCall &call : c.fakes.calls("docker"))
            QVERIFY(!call.arguments.contains("--extensions-dir"));
    }

    void removalResults()
    {
        Computer c;
        c.code.setVersion("1.0.0");
        // Uses the folder "Antigravity", where editorPlaces() expects "Antigravity IDE" as the
        // first place, so this also shows that the later places are searched.
        const QString antigravity = WindowsLikeFolders::touch(
            p(c.folders.localAppData(), "Programs", "Antigravity", "bin", "antigravity.cmd"), kFakeEditor, true);
        Editor ag{antigravity};
        ag.setVersion("1.0.0");
        // The state file is there, so the extension counts as installed, and only the removal
        // itself fails.
        ag.failing();
        QStringList reported;
        const QStringList lines =
            awaitTask(c.service().uninstallFromAvailableEditors([&](const QString &l) { reported << l; }));
        // One editor for each result: removed, never installed, failed. code-server is not found
        // and gets no line.
        QCOMPARE(lines,
                 (QStringList{"code: Application-Corvane-Extension entfernt.",
                              "cursor: Application-Corvane-Extension nicht installiert.",
                              "antigravity: Extension-Deinstallation fehlgeschlagen"}));
        QVERIFY(reported.contains("code: Entferne Extension..."));
        QCOMPARE(c.code.version(), QString());
        // A single failure does not spoil the session: one editor where the extension was removed
        // or absent is enough for success.
        QCOMPARE(uninstallSessionEnd(lines).success, true);
        QCOMPARE(uninstallSessionEnd(lines).message, extension_texts::extensionUninstallDone);
    }

    // A packaged VSIX is used as it is and never deleted; one whose path the editors' tools
    // would read as an option is refused before any tool runs.
    void localVsix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("codeLine");
        QTest::newRow("packaged file") << "packaged.vsix" << true << "code: Application-Corvane-Extension installiert.";
        // The path has to be relative, since an absolute one begins with the root and could never
        // look like an option.
        QTest::newRow("option-like path") << "-evil.vsix" << false
                                          << "code: Extension-Installation fehlgeschlagen (Ungültiger Wert für ein "
                                             "Editor-Kommando: -evil.vsix)";
    }
    void localVsix()
    {
        QFETCH(QString, name);
        QFETCH(bool, absolute);
        QFETCH(QString, codeLine);
        Computer c;
        const QString folder = WindowsLikeFolders::mkdir(p(c.folders.env.root(), "share"));
        WindowsLikeFolders::touch(p(folder, name), "2.0.0");
        // Makes the relative name of the second row point to the file just created. The row is
        // meant to fail because of the name, not because the file is missing.
        WorkingFolder working(folder);
        // Replaces the default entry before service() copies the list.
        c.localVsix = QStringList{absolute ? p(folder, name) : name};
        c.manifest("{\"version\":\"2.0.0\"}");
        QStringList reported;
        QCOMPARE(install(c.service({"code"}), &reported), QStringList{codeLine});
        // The choice of the local file is announced in both rows: the refusal comes later, when
        // the editor's command is put together.
        QVERIFY(reported.contains(extension_texts::usingLocalVsixPrefix + c.localVsix.first() + ")."));
        QVERIFY(QFileInfo::exists(p(folder, name)));
        // The address would answer, so zero requests show that a local file takes precedence over
        // the download.
        QCOMPARE(c.server.requests("GET", "/ext.vsix").size(), 0);
        const QStringList calls = c.code.calls();
        const bool installRan = std::any_of(calls.begin(), calls.end(),
                                            [](const QString &call) { return call.startsWith("--install-extension"); });
        // The refused path must not merely produce an error line; the install command must not
        // have been started either.
        QCOMPARE(installRan, absolute);
    }

    void legacyCodeServerExtensionMovesToSharedFolder_data()
    {
        QTest::addColumn<bool>("inOwnFolder");
        QTest::addColumn<bool>("inShared");
        QTest::addColumn<bool>("installs");
        QTest::newRow("only in code-server's own folder") << true << false << true;
        QTest::newRow("already in the shared folder") << true << true << false;
        // The migration moves an existing extension and is not a first installation, so nothing is
        // installed where nothing was found.
        QTest::newRow("nowhere") << false << false << false;
    }
    void legacyCodeServerExtensionMovesToSharedFolder()
    {
        QFETCH(bool, inOwnFolder);
        QFETCH(bool, inShared);
        QFETCH(bool, installs);
        Computer c;
        c.controller.folder = p(c.folders.env.root(), "shared-ext");
        const QByteArray listed = "brisvale.application-corvane@1.0.0\n";
        // The fake's patterns are regular expressions, so the folder is escaped; characters such
        // as a dot in the path would otherwise match more than themselves.
        const QString sharedMount = "^run --rm -v " + QRegularExpression::escape(c.controller.folder) + ":/extensions";
        // The rule for the shared folder stands before the general listing rule, whose pattern
        // fits those calls as well. Swapped, the two folders could no longer give different
        // answers.
        c.fakes.define(
            "docker",
            FakeBehaviour()
                .when("^info ", FakeResponse::exit(0))
                .when("^image inspect ", FakeResponse::exit(0))
                .when(sharedMount + ".*--list-extensions --show-versions",
                      FakeResponse::output(inShared ? listed : QByteArray()))
                .when("--list-extensions --show-versions", FakeResponse::output(inOwnFolder ? listed : QByteArray()))
                .otherwise(FakeResponse::exit(0)));
        c.manifest("{\"version\":\"2.0.0\"}");
        awaitTask(c.service().migrateLegacyCodeServerExtensionIfNeeded());
        int sharedInstalls = 0;
        // Counts only installs that mount the shared folder, so an install into code-server's own
        // folder would not satisfy the row.
        for (const FakeCall &call : c.fakes.calls("docker"))
            sharedInstalls += call.arguments.contains("--install-extension") &&
                call.arguments.contains(c.controller.folder + ":/extensions");
        QCOMPARE(sharedInstalls, installs ? 1 : 0);
        // The migration touches code-server only.
        for (const QString &call : c.code.calls() + c.cursor.calls())
            QVERIFY(!call.startsWith("--install-extension"));
    }

    void statusesAndHighestVersion()
    {
        Computer c;
        // With these two versions a text comparison would pick 1.9.5 as the highest, so the result
        // below depends on numeric comparison.
        c.code.setVersion("1.10.0");
        c.cursor.setVersion("1.9.5");
        const auto service = c.service();
        // For an editor that was found the path is the script itself; for one that was not, both
        // flags are false and there is no path.
        const QList<EditorExtensionStatus> expected{{"code", true, true, c.code.cli},
                                                    {"cursor", true, true, c.cursor.cli},
                                                    {"antigravity", false, false, std::nullopt},
                                                    {"code-server", false, false, std::nullopt}};
        QCOMPARE(awaitTask(service.inspectEditorExtensionStatuses()), expected);
        QCOMPARE(awaitTask(service.getHighestInstalledExtensionVersion()), std::optional<QString>("1.10.0"));
    }

    // One inspection asks the Docker daemon and looks for code-server's image once, and reads
    // each listing once; a migration in between makes the steps after it list again.
    void oneInspectionSharesDockerAnswers_data()
    {
        QTest::addColumn<bool>("inShared");
        QTest::addColumn<int>("sharedListings");
        QTest::addColumn<int>("ownListings");
        QTest::addColumn<int>("installs");
        // The shared listing already has the extension, so one listing serves all three steps and
        // code-server's own folder is never asked.
        QTest::newRow("already in the shared folder") << true << 1 << 0 << 0;
        // The first round finds the shared folder empty and the own one filled, which is one
        // listing each, and then installs once. The install makes both answers stale, so the next
        // step lists both again. That makes 2 and 2, and the version step reuses the second round.
        QTest::newRow("migrated from code-server's own folder") << false << 2 << 2 << 1;
    }
    void oneInspectionSharesDockerAnswers()
    {
        QFETCH(bool, inShared);
        QFETCH(int, sharedListings);
        QFETCH(int, ownListings);
        QFETCH(int, installs);
        Computer c;
        c.controller.folder = p(c.folders.env.root(), "shared-ext");
        const QByteArray listed = "brisvale.application-corvane@1.0.0\n";
        const QString mount = "-v " + c.controller.folder + ":/extensions";
        // The answers are fixed and do not change after an install, so in the migrated row the
        // shared folder still looks empty and version 1.0.0 comes from the own listing.
        c.fakes.define("docker",
                       FakeBehaviour()
                           .when("^info ", FakeResponse::exit(0))
                           .when("^image inspect ", FakeResponse::exit(0))
                           .when("^run --rm -v " + QRegularExpression::escape(c.controller.folder) +
                                     ":/extensions.*--list-extensions --show-versions",
                                 FakeResponse::output(inShared ? listed : QByteArray()))
                           .when("--list-extensions --show-versions", FakeResponse::output(listed))
                           .otherwise(FakeResponse::exit(0)));
        c.manifest("{\"version\":\"2.0.0\"}");
        const auto service = c.service();
        // The same probes object has to go to all three steps; it carries the answers from one to
        // the next. A new one per step would repeat every check.
        const ApplicationCorvaneExtensionService::SharedProbes probes = service.newInspectionProbes();
        awaitTask(service.migrateLegacyCodeServerExtensionIfNeeded(probes));
        const QList<EditorExtensionStatus> statuses = awaitTask(service.inspectEditorExtensionStatuses(probes));
        QCOMPARE(awaitTask(service.getHighestInstalledExtensionVersion(probes)), std::optional<QString>("1.0.0"));
        // code-server is last in the default order. It has no script on disk, so a fixed name
        // takes the place of a path.
        QCOMPARE(statuses.last(),
                 (EditorExtensionStatus{"code-server", true, true, extension_names::codeServerEditorCli}));

        int daemonChecks = 0;
        int imageChecks = 0;
        int shared = 0;
        int own = 0;
        int installed = 0;
        for (const FakeCall &call : c.fakes.calls("docker")) {
            const QString line = call.arguments.join(' ');
            daemonChecks += line.startsWith("info ");
            imageChecks += line.startsWith("image inspect ");
            // The conditional yields one of the two counters itself, so a listing with the mount
            // adds to shared and any other to own.
            if (line.contains("--show-versions"))
                (line.contains(mount) ? shared : own) += 1;
            installed += line.contains("--install-extension");
        }
        QCOMPARE(daemonChecks, 1);
        QCOMPARE(imageChecks, 1);
        QCOMPARE(shared, sharedListings);
        QCOMPARE(own, ownListings);
        QCOMPARE(installed, installs);

        // Without shared answers every step looks afresh.
        const int before = c.fakes.calls("docker").size();
        awaitTask(service.inspectEditorExtensionStatuses());
        awaitTask(service.getHighestInstalledExtensionVersion());
        int daemonChecksAfresh = 0;
        const QList<FakeCall> calls = c.fakes.calls("docker");
        for (qsizetype i = before; i < calls.size(); ++i)
            daemonChecksAfresh += calls.at(i).arguments.join(' ').startsWith("info ");
        // Two steps that each look afresh need at least two daemon checks. The exact number is
        // left open, so the steps may ask more often.
        QVERIFY(daemonChecksAfresh > 1);
    }

    void editorCommandTimeOut()
    {
        Computer c;
        // exec lets sleep take the place of the shell, so ending the process ends the sleep too
        // and no child is left holding the output open. The full path to sleep keeps the script
        // independent of PATH, and 30 s is far above the limit of 1 s.
        const QString slow =
            WindowsLikeFolders::touch(c.folders.env.root() + "/slow", "#!/bin/sh\nexec /bin/sleep 30\n", true);
        // Stays empty if no timeout is thrown, so the comparison below fails in that case too.
        QString message;
        try {
            awaitTask(c.service().runEditorCommand(slow, {"--version"}, 1000ms));
        } catch (const EditorCommandTimeoutError &error) {
            message = error.message();
        }
        QCOMPARE(message, QStringLiteral("Editor-Kommando hat das Zeitlimit von 1s überschritten."));
    }

    void sessionEnds_data()
    {
        QTest::addColumn<bool>("install");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        // No result lines means that no editor was found, which counts as a failure and has its
        // own text.
        QTest::newRow("install: none") << true << QStringList{} << false << extension_texts::extensionNoEditor;
        QTest::newRow("install: all current")
            << true << QStringList{"code: Application-Corvane-Extension ist bereits aktuell (1.0)."} << true
            << extension_texts::extensionInstallDone;
        // Installing is strict: a single failed editor makes the whole session a failure, where an
        // uninstall forgives it.
        QTest::newRow("install: one failed") << true
                                             << QStringList{"code: Application-Corvane-Extension installiert.",
                                                            "cursor: Extension-Installation fehlgeschlagen"}
                                             << false << extension_texts::extensionInstallPartly;
        QTest::newRow("uninstall: none") << false << QStringList{} << false << extension_texts::extensionNoEditor;
        QTest::newRow("uninstall: all failed") << false
                                               << QStringList{"code: Extension-Deinstallation fehlgeschlagen (x)",
                                                              "cursor: Extension-Deinstallation fehlgeschlagen"}
                                               << false << extension_texts::extensionUninstallNowhere;
        // The extension is absent afterwards, which is the aim of an uninstall, so "not installed"
        // counts as success.
        QTest::newRow("uninstall: not installed")
            << false << QStringList{"code-server: Application-Corvane-Extension nicht installiert."} << true
            << extension_texts::extensionUninstallDone;
        // The second line is no known failure, so not all editors failed and the "nowhere" text
        // does not apply. Success still needs at least one line saying removed or not installed,
        // and there is none.
        QTest::newRow("uninstall: nothing removed or absent")
            << false << QStringList{"code: Extension-Deinstallation fehlgeschlagen", "cursor: ?"} << false
            << extension_texts::extensionUninstallDone;
    }
    void sessionEnds()
    {
        QFETCH(bool, install);
        QFETCH(QStringList, lines);
        QFETCH(bool, success);
        QFETCH(QString, message);
        const ExtensionSessionEnd end = install ? installSessionEnd(lines) : uninstallSessionEnd(lines);
        QCOMPARE(end.success, success);
        QCOMPARE(end.message, message);
    }

    // The sessions against the fake editors: first text, the manager's lines as running events,
    // and the final state and text.
    void sessions_data()
    {
        // Each row fixes the starting state of the two editors and names one line that must appear
        // among the running events.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("editors");
        QTest::addColumn<QByteArray>("codeVersion");
        QTest::addColumn<QByteArray>("cursorVersion");
        QTest::addColumn<bool>("cursorFails");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        const QStringList both{"code", "cursor"};
        QTest::newRow("install: every editor current")
            << "install" << both << QByteArray("2.0.0") << QByteArray("2.0.0") << false
            << "cursor: Application-Corvane-Extension ist bereits aktuell (2.0.0)." << true
            << extension_texts::extensionInstallDone;
        // An empty version means not installed, so both editors need the install and only cursor
        // refuses it.
        QTest::newRow("install: code succeeds, cursor fails")
            << "install" << both << QByteArray() << QByteArray() << true
            << "cursor: Extension-Installation fehlgeschlagen (install broke)" << false
            << extension_texts::extensionInstallPartly;
        // Both editors already have the manifest's version. Only the forced mode leads to
        // "installiert" here; the plain install in the first row skips them.
        QTest::newRow("reinstall: current editors installed again")
            << "reinstall" << both << QByteArray("2.0.0") << QByteArray("2.0.0") << false
            << "cursor: Application-Corvane-Extension installiert." << true << extension_texts::extensionInstallDone;
        // Computer creates no antigravity, so the lookup line is reported but no result line
        // follows, and the session ends with the "no editor" text.
        QTest::newRow("install: no editor")
            << "install" << QStringList{"antigravity"} << QByteArray() << QByteArray() << false
            << "antigravity: Editor-CLI nicht gefunden." << false << extension_texts::extensionNoEditor;
        // cursor fails, yet the extension is absent from code, and that suffices for success.
        QTest::newRow("uninstall: one absent, the other fails")
            << "uninstall" << both << QByteArray() << QByteArray("1.0.0") << true
            << "code: Application-Corvane-Extension nicht installiert." << true
            << extension_texts::extensionUninstallDone;
        QTest::newRow("uninstall: removed")
            << "uninstall" << both << QByteArray("1.0.0") << QByteArray() << false
            << "code: Application-Corvane-Extension entfernt." << true << extension_texts::extensionUninstallDone;
        QTest::newRow("uninstall: only failures")
            << "uninstall" << QStringList{"cursor"} << QByteArray() << QByteArray("1.0.0") << true
            << "cursor: Extension-Deinstallation fehlgeschlagen" << false << extension_texts::extensionUninstallNowhere;
        QTest::newRow("uninstall: no editor")
            << "uninstall" << QStringList{"code-server"} << QByteArray() << QByteArray() << false
            << "code-server: Editor-CLI nicht gefunden." << false << extension_texts::extensionNoEditor;
    }
    void sessions()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, editors);
        QFETCH(QByteArray, codeVersion);
        QFETCH(QByteArray, cursorVersion);
        QFETCH(bool, cursorFails);
        QFETCH(QString, line);
        QFETCH(bool, success);
        QFETCH(QString, message);
        Computer c;
        // An empty version must leave the state file out altogether, because a missing file is how
        // the fakes express "not installed".
        if (!codeVersion.isEmpty())
            c.code.setVersion(codeVersion);
        if (!cursorVersion.isEmpty())
            c.cursor.setVersion(cursorVersion);
        if (cursorFails)
            c.cursor.failing();
        c.manifest("{\"version\":\"2.0.0\"}");
        // Kept in a named variable so that the service lives until the session has been awaited.
        const auto service = c.service(editors);
        const ToolInstallSession session = operation == "uninstall"
            ? uninstallApplicationCorvaneExtension(service)
            : installApplicationCorvaneExtension(service, operation == "reinstall");
        QVERIFY(!session.canCancel());
        QList<ToolInstallProgress> events;
        const ToolInstallOutcome outcome =
            awaitTask(session.outcome([&](const ToolInstallProgress &e) { events << e; }));
        // Checked before first() and last() are used below, as both require a list with entries.
        QVERIFY(!events.isEmpty());
        const QString first = operation == "uninstall" ? extension_texts::extensionUninstallStarting
            : operation == "reinstall"                 ? extension_texts::extensionReinstallStarting
                                                       : extension_texts::extensionInstallStarting;
        QCOMPARE(events.first().message, first);
        QStringList running;
        // Goes up to the last event but not including it. Together with the check after the loop
        // this means that the final event comes exactly once and at the end.
        for (qsizetype i = 0; i + 1 < events.size(); ++i) {
            QVERIFY(!events.at(i).isFinal());
            running << events.at(i).message;
        }
        // Checks for the line anywhere among the running events and prints all of them if it is
        // missing.
        QVERIFY2(running.contains(line), qPrintable(running.join('\n')));
        QVERIFY(events.last().isFinal());
        QCOMPARE(outcome.state(),
                 success ? core::DeveloperToolInstallState::success : core::DeveloperToolInstallState::failure);
        QCOMPARE(outcome.message(), message);
    }

    void versionCheck_data()
    {
        // An empty remote means that no update is expected. The logged column separates a manifest
        // that is malformed from one that merely offers nothing.
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<int>("status");
        QTest::newRow("equal") << "1.4.0" << QByteArray("{\"version\":\"1.4.0\"}") << QString() << false << 200;
        // 10 is above 4 as a number, although 1.10.0 sorts before 1.4.0 as text.
        QTest::newRow("newer") << "1.4.0" << QByteArray("{\"version\":\"1.10.0\"}") << "1.10.0" << false << 200;
        QTest::newRow("short equal") << "1.4" << QByteArray("{\"version\":\"1.4.0\"}") << QString() << false << 200;
        QTest::newRow("no version") << "1.4" << QByteArray("{\"updated_at\":\"x\"}") << QString() << false << 200;
        // The version alone would offer an update, but a field of the wrong type rejects the whole
        // manifest.
        QTest::newRow("updated_at a number")
            << "1.0" << QByteArray("{\"version\":\"2.0\",\"updated_at\":5}") << QString() << true << 200;
        QTest::newRow("not json") << "1.0" << QByteArray("{") << QString() << true << 200;
        // A blank version is treated like a missing one and stays out of the log, unlike the
        // number in the next row, which has the wrong type.
        QTest::newRow("empty version") << "1.0" << QByteArray("{\"version\":\" \"}") << QString() << false << 200;
        QTest::newRow("version a number") << "1.0" << QByteArray("{\"version\":2}") << QString() << true << 200;
        // Valid JSON without the expected object is passed over silently, unlike text that cannot
        // be parsed.
        QTest::newRow("not an object") << "1.0" << QByteArray("[\"2.0\"]") << QString() << false << 200;
        // The body offers a newer version, so the status code alone prevents the update. This is
        // not logged, whereas a refused connection is.
        QTest::newRow("not found") << "1.0" << QByteArray("{\"version\":\"2.0\"}") << QString() << false << 404;
    }
    void versionCheck()
    {
        QFETCH(QString, installed);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, remote);
        QFETCH(bool, logged);
        QFETCH(int, status);
        FakeHttpServer server;
        server.setResponse("GET", "/m.json", FakeHttpResponse::json(manifest, status));
        VscodePluginVersionCheckService check({server.url("/m.json"), 8000ms});
        LogCapture log;
        const auto result = awaitTask(check.checkForUpdate(installed));
        QCOMPARE(result.has_value(), !remote.isEmpty());
        if (result)
            QCOMPARE(*result, (VscodePluginVersionCheckResult{installed, remote}));
        QCOMPARE(log.contains(extension_texts::vscodePluginVersionCheckFailed), logged);
        // Taken after the first check, so the two calls without an installed version can be shown
        // to add nothing, whether they pass an empty text or no value.
        const int requests = server.requests().size();
        // Nothing installed: no request at all.
        QVERIFY(!awaitTask(check.checkForUpdate(QString())));
        QVERIFY(!awaitTask(check.checkForUpdate(std::nullopt)));
        QCOMPARE(server.requests().size(), requests);
    }

    void versionCheckNetworkFailureIsLogged()
    {
        // A port that was free a moment ago: the connection is refused.
        QTcpServer probe;
        // Port 0 lets the system choose a free port.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // The port has to be read while the server listens, because serverPort() is 0 after
        // close().
        const QUrl gone(QStringLiteral("http://127.0.0.1:%1/m.json").arg(probe.serverPort()));
        probe.close();
        VscodePluginVersionCheckService check({gone, 8000ms});
        LogCapture log;
        QVERIFY(!awaitTask(check.checkForUpdate(QStringLiteral("1.0"))));
        QVERIFY(log.contains(extension_texts::vscodePluginVersionCheckFailed));
    }
    // The workspace service builds the manager for all four editors with the options it was
    // given, hands the install executor's lines to its stream and knows the shared folder only
    // through a registered controller.
    void workspaceServiceOwnsTheManagerAndChecks()
    {
        Computer c;
        c.code.setVersion("2.0.0");
        c.manifest("{\"version\":\"2.0.0\"}");
        c.controller.folder = p(c.folders.env.root(), "shared-ext");
        // Declared before the workspace service, which gets only a pointer to it, so the store is
        // destroyed after its user.
        platform::KeyValueStore store(p(c.folders.appData(), "preferences.json"));
        DeveloperWorkspaceServiceOptions o;
        o.processRunner = std::make_shared<platform::SystemProcessRunner>();
        o.keyValueStore = &store;
        // Limits the editors to code, so the default list found below must come from the workspace
        // service itself.
        o.extensions = c.service({"code"}).options();
        // The manager takes the workspace service's controller lookup.
        o.extensions.codeServerController = {};
        o.vscodePluginVersionCheck.manifestUrl = c.server.url("/vscode-plugin-version.json");
        bool registered = false;
        // Evaluated at each lookup and captures registered by reference, so flipping the flag
        // later changes the answer of the same workspace service.
        o.codeServerController = [&]() -> CodeServerControllerPort * { return registered ? &c.controller : nullptr; };
        DeveloperWorkspaceService workspace(o);

        QCOMPARE(workspace.applicationCorvaneExtensionService().options().editors,
                 ApplicationCorvaneExtensionServiceOptions::defaultEditors());
        const auto update =
            awaitTask(workspace.vscodePluginVersionCheckService().checkForUpdate(QStringLiteral("1.9")));
        QCOMPARE(update, (std::optional<VscodePluginVersionCheckResult>{{"1.9", "2.0.0"}}));

        // Before registration the lookup returns null, and the result is "no folder" rather than
        // an error, although the controller object already has one.
        QCOMPARE(awaitTask(workspace.resolveCodeServerExtensionsDirectory()), std::nullopt);
        registered = true;
        QCOMPARE(awaitTask(workspace.resolveCodeServerExtensionsDirectory()),
                 std::optional<QString>(c.controller.folder));

        // Right after the executor installed an editor: reinstalled even though it is current.
        for (const bool cancelled : {false, true}) {
            auto stream = ToolInstallProgressStream::create();
            QStringList messages;
            stream->listen([&](const ToolInstallProgress &e) { messages << e.message; });
            // Cancelling silences the stream but not the work: the installation still runs and its
            // lines are still returned.
            const QStringList lines = awaitTask(workspace.installApplicationCorvaneExtensionWithProgress(
                stream, {"code"}, [cancelled] { return cancelled; }));
            QCOMPARE(lines, QStringList{"code: Application-Corvane-Extension installiert."});
            stream->close();
            // Events may arrive only once the event loop runs, so this waits for them. In the
            // cancelled round nothing is expected and the condition holds at once.
            QTRY_VERIFY(cancelled || messages.contains(lines.first()));
            QCOMPARE(messages.isEmpty(), cancelled);
        }

        // The façade's own sessions run over all four editors.
        const ToolInstallOutcome outcome = awaitTask(workspace.installApplicationCorvaneExtension(false).outcome());
        QCOMPARE(outcome.message(), extension_texts::extensionInstallDone);
    }
};

// Sets up an application without a graphical interface but with the event loop that processes and
// network requests need. The moc output is included below because a class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestApplicationCorvaneExtension)
#include "tst_application_corvane_extension.moc"
