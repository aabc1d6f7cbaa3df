/*
 * Checks the tool catalog against a faked computer: temporary folders stand in for the disk and a
 * scripted process runner answers the commands the catalog would start. A test first builds a rig,
 * creates files, scripts answers and fills in ports, then asks the rig for its catalog, runs an
 * inspection coroutine to its end and compares the resulting status field by field. The order
 * matters, because the catalog is built from those parts on first request and kept afterwards.
 * Table-driven tests get a new rig per row, so no files or scripted answers carry over from one
 * row to the next.
 */
#include "platform/app_error.h"
#include "platform/platform_names.h"
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "tooling/catalog/catalog_texts.h"
#include "tooling/catalog/tool_catalog.h"
#include "tooling_topics.h"
#include "windows_like_folders.h"

#include <QCoroTimer>
#include <QtTest>

using namespace core;
using namespace tooling;
namespace t = tooling::catalog_texts;
using Runner = ScriptedProcessRunner;

namespace {

// The ways a scripted version probe can end: exit code 0 with text, exit code 0 without text, exit
// code 2 with text, or a timeout. The data tables carry it as an int and the test casts it back.
enum class Probe { answers, empty, fails, timesOut };

// A computer on which only the tools a test installs exist: each one a file that "where"
// finds, answering its version probe as told.
struct CatalogRig
{
    CatalogRig()
    {
        // The general answer for "where", whatever it is asked: exit code 1, so a tool counts as
        // missing until install() scripts an answer for its name. The tests depend on that more
        // specific answer winning over this one.
        runner->answer(QStringLiteral("where"), Runner::exited(1));
        bin = WindowsLikeFolders::mkdir(p(folders.env.root(), "bin"));
    }

    // Makes a tool discoverable in both ways the catalog might look: a real file in bin and a
    // successful "where" answer for its bare name. The returned path is the program name under
    // which its probes must be scripted.
    QString install(const QString &toolId)
    {
        const QString path = WindowsLikeFolders::touch(p(bin, toolId + QStringLiteral(".exe")));
        // The line ending is part of the scripted output, so the catalog has to strip it;
        // versionManagersAndAsdf() compares the reported path with the plain one returned here.
        runner->answer(QStringLiteral("where"), {toolId}, Runner::exited(0, path.toUtf8() + "\r\n"));
        return path;
    }

    // Scripts one command line of an installed tool. The arguments belong to the key, so a tool
    // that is asked two different questions needs two calls. The output is used for answers and
    // fails, and ignored for empty and timesOut.
    void answerProbe(const QString &path, const QStringList &arguments, Probe probe, const QByteArray &output = {})
    {
        switch (probe) {
        case Probe::answers:
            runner->answer(path, arguments, Runner::exited(0, output));
            break;
        case Probe::empty:
            runner->answer(path, arguments, Runner::exited(0));
            break;
        case Probe::fails:
            // Text is delivered together with the failing exit code, so a test can show that
            // output of a failed probe is not taken for a version.
            runner->answer(path, arguments, Runner::exited(2, output));
            break;
        case Probe::timesOut:
            runner->answer(path, arguments, Runner::timedOut());
            break;
        }
    }

    // Returns the same catalog on every call. Ports, environment variables and files that a test
    // needs from the start must be set before the first call, since the constructor receives the
    // ports here.
    ToolCatalog &catalog()
    {
        if (!m_catalog)
            m_catalog = std::make_unique<ToolCatalog>(topics.context, topics.resolve, topics.desktopApps, ports);
        return *m_catalog;
    }

    // Declaration order matters in this block: the topics are initialised from the runner, so the
    // runner must come before them.
    WindowsLikeFolders folders;
    std::shared_ptr<Runner> runner = std::make_shared<Runner>();
    ToolingTopics topics{runner};
    ToolInspectorPorts ports;
    QString bin;

private:
    // Declared last so that it is destroyed first, while the topics, ports and folders it was
    // built with still exist.
    std::unique_ptr<ToolCatalog> m_catalog;
};

// An inspector that finishes without waiting and is recognisable by its executable id. The id is
// taken by value because a coroutine keeps its own copy of a value parameter, while a reference
// could dangle once the caller's temporary is gone.
QCoro::Task<DeveloperToolStatus> fixedStatus(QString id)
{
    DeveloperToolStatus status;
    status.executable = id;
    co_return status;
}

} // namespace

// Qt Test calls a slot ending in _data before the slot of the same name and then runs that slot
// once per row, with QFETCH reading the columns by name. Column names and types must therefore
// agree in both.
class TestToolCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogHasTheNineteenEntriesInOrder();
    void genericInspector_data();
    void genericInspector();
    void fileVersionReads_data();
    void fileVersionReads();
    void versionManagersAndAsdf();
    void docker_data();
    void docker();
    void codeServer();
    void extension_data();
    void extension();
    void androidSdk_data();
    void androidSdk();
    void inspectAllKeepsCatalogOrderAndRaisesAfterAllEnded();
};

void TestToolCatalog::catalogHasTheNineteenEntriesInOrder()
{
    using C = DeveloperToolCategory;
    // The position in this list is part of the expectation, not just the content.
    // inspectAllKeepsCatalogOrderAndRaisesAfterAllEnded() relies on the same order when it looks
    // for nvm at index 3.
    const QList<std::tuple<QString, QString, C>> expected{
        {"Git", "git", C::system},
        {"asdf", "asdf", C::system},
        {"FVM", "fvm", C::versionManager},
        {"nvm-windows", "nvm", C::versionManager},
        {"HVM", "hvm", C::versionManager},
        {"Docker", "docker", C::system},
        {"Application Corvane CLI", "cv", C::system},
        {"Google Chrome", "chrome", C::system},
        {"Claude Code CLI", "claude", C::aiTerminal},
        {"Codex CLI", "codex", C::aiTerminal},
        {"Claude Code Desktop", "claude-desktop", C::aiApp},
        {"ChatGPT Desktop", "codex-desktop", C::aiApp},
        {"Cursor", "cursor", C::aiApp},
        {"Antigravity", "antigravity", C::aiApp},
        {"VS Code", "code", C::ide},
        {"Code-Server", "code-server", C::ide},
        {"IntelliJ IDEA Ultimate Edition", "idea", C::ide},
        {"Application Corvane Extension", "application-corvane-extension", C::ide},
        {"Android SDK", "android-sdk", C::mobile},
    };
    CatalogRig rig;
    // Runs once without a Git identity and once with one: the identity may influence the Git
    // inspection, but must not change names, ids, categories or order of the entries.
    for (const auto &identity : {std::optional<GitIdentity>(), std::optional<GitIdentity>(GitIdentity{"A", "a@b"})}) {
        const QList<ToolCheckEntry> entries = rig.catalog().toolCheckEntries(identity);
        // Comparing the sizes first keeps the index loop within both lists, since a failed
        // QCOMPARE leaves the test function.
        QCOMPARE(entries.size(), expected.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].name, std::get<0>(expected[i]));
            QCOMPARE(entries[i].executable, std::get<1>(expected[i]));
            QCOMPARE(entries[i].category, std::get<2>(expected[i]));
        }
    }
    // The shared list is not simply the tail of the full one. Chrome is the eighth of 19 entries,
    // so the tail from there would hold 12, while 11 are expected.
    QCOMPARE(rig.catalog().sharedToolCheckEntries().size(), 11);
    QCOMPARE(rig.catalog().sharedToolCheckEntries().first().executable, QStringLiteral("chrome"));
}

void TestToolCatalog::genericInspector_data()
{
    QTest::addColumn<QString>("toolId");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("probe");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("label");

    // Finding the tool decides whether it is installed; the probe only decides the label. The
    // empty, failing and hanging rows therefore stay installed and fall back to the general label.
    QTest::newRow("found, first line") << "claude" << true << int(Probe::answers) << true << "2.0.14 (Claude Code)";
    QTest::newRow("found, empty output") << "codex" << true << int(Probe::empty) << true << t::installedLabel;
    QTest::newRow("found, probe fails") << "code" << true << int(Probe::fails) << true << t::installedLabel;
    QTest::newRow("found, probe hangs") << "cursor" << true << int(Probe::timesOut) << true << t::installedLabel;
    // The probe column has no effect in this row, because nothing is installed and no probe is
    // scripted.
    QTest::newRow("missing") << "antigravity" << false << int(Probe::answers) << false << t::notFound;
}

void TestToolCatalog::genericInspector()
{
    QFETCH(QString, toolId);
    QFETCH(bool, present);
    QFETCH(int, probe);
    QFETCH(bool, installed);
    QFETCH(QString, label);

    CatalogRig rig;
    QString path;
    if (present) {
        path = rig.install(toolId);
        // The leading blanks, the Windows line ending and the second line are deliberate: the
        // label must come out as the trimmed first line, without "build 7".
        rig.answerProbe(path, {"--version"}, Probe(probe), "  2.0.14 (Claude Code)\r\nbuild 7\n");
    }
    const QList<ToolCheckEntry> entries = rig.catalog().toolCheckEntries(std::nullopt);
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const ToolCheckEntry &e) { return e.executable == toolId; });
    // Guards the dereferences of the iterator below.
    QVERIFY(entry != entries.end());
    const DeveloperToolStatus status = awaitTask(entry->inspect());
    QCOMPARE(status.installed, installed);
    QCOMPARE(status.versionLabel, label);
    QCOMPARE(status.executable, toolId);
    QCOMPARE(status.installLabel, entry->name + QStringLiteral(" installieren"));
    // A missing info text turns into an empty string here and could match an empty hint. The check
    // that follows rules out that both are empty.
    QCOMPARE(status.installHint, status.infoText.value_or(QString()));
    QVERIFY(!status.installHint.isEmpty());
    QCOMPARE(status.executablePath.has_value(), present);
    // Holds for all rows: neither a missing tool nor a broken or hanging version probe asks for
    // the user's attention.
    QVERIFY(!status.needsAttention);
}

void TestToolCatalog::fileVersionReads_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("label");
    QTest::newRow("product version") << QByteArray("2024.3.1\r\n") << "2024.3.1";
    // Output of nothing but blanks counts as no version, so the label falls back to the general
    // one instead of becoming empty.
    QTest::newRow("no product version") << QByteArray("  \r\n") << t::installedLabel;
}

void TestToolCatalog::fileVersionReads()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, label);

    CatalogRig rig;
    // A quote in the path must stay inside PowerShell's literal.
    const QString folder = WindowsLikeFolders::mkdir(p(rig.bin, "O'Brien"));
    // The file is named idea64.exe although "where" is asked for "idea", so the catalog has to use
    // the path it is given rather than build one from the tool id.
    const QString idea = WindowsLikeFolders::touch(p(folder, "idea64.exe"));
    rig.runner->answer(QStringLiteral("where"), {"idea"}, Runner::exited(0, idea.toUtf8()));
    // Within a single-quoted PowerShell string a quote is written twice: the folder O'Brien
    // becomes O''Brien in the command and is read back as O'Brien. The answer is scripted under
    // this doubled form.
    QString literalPath = idea;
    literalPath.replace("'", "''");
    const QStringList arguments{"-NoProfile", "-Command",
                                "(Get-Item -LiteralPath '" + literalPath + "').VersionInfo.ProductVersion"};
    rig.runner->answer(platform::platform_names::windowsPowerShell, arguments, Runner::exited(0, answer));

    const DeveloperToolStatus status = awaitTask(
        rig.catalog().inspectTool(DeveloperToolCategory::ide, "idea", t::ideaDescription,
                                  "IntelliJ IDEA Ultimate Edition installieren", "IntelliJ IDEA Ultimate Edition"));
    QVERIFY(status.installed);
    QCOMPARE(status.versionLabel, label);
    QCOMPARE(rig.runner->callCount(idea), 0); // no "--version" for IDEA
    // One file version lookup per inspection; a second PowerShell start would fail the test.
    QCOMPARE(rig.runner->callsTo(platform::platform_names::windowsPowerShell).size(), 1);
}

void TestToolCatalog::versionManagersAndAsdf()
{
    CatalogRig rig;
    const QString fvm = rig.install("fvm");
    rig.answerProbe(fvm, {"--version"}, Probe::answers, "3.2.1\n");
    const QString hvm = rig.install("hvm");
    // This tool is asked with "version", without dashes, unlike the other two. The answer is
    // scripted for exactly that argument.
    rig.answerProbe(hvm, {"version"}, Probe::answers, "hvm v0.7.1\n");
    const QString asdf = rig.install("asdf");
    rig.answerProbe(asdf, {"--version"}, Probe::answers, "v0.16.0\n");
    // Captured by reference below, so the test can change the answer between two inspections by
    // the same catalog.
    bool shimsConfigured = false;
    rig.ports.asdfShellPathConfigured = [&shimsConfigured]() -> QCoro::Task<bool> { co_return shimsConfigured; };

    const DeveloperToolStatus fvmStatus = awaitTask(rig.catalog().inspectWindowsFvm());
    QVERIFY(fvmStatus.installed);
    QCOMPARE(fvmStatus.versionLabel, QStringLiteral("3.2.1"));
    QCOMPARE(fvmStatus.metadata.value("manager"), QStringLiteral("fvm"));
    // The two managers differ here: a status for fvm is marked as required, one for hvm is not.
    QVERIFY(fvmStatus.required);
    QCOMPARE(fvmStatus.executablePath, std::optional<QString>(fvm));

    const DeveloperToolStatus hvmStatus = awaitTask(rig.catalog().inspectWindowsHvm());
    QCOMPARE(hvmStatus.versionLabel, QStringLiteral("hvm v0.7.1"));
    QCOMPARE(hvmStatus.metadata.value("manager"), QStringLiteral("hvm"));
    QVERIFY(!hvmStatus.required);
    QCOMPARE(hvmStatus.installHint, t::hvmHint);

    DeveloperToolStatus asdfStatus = awaitTask(rig.catalog().inspectAsdf());
    QVERIFY(asdfStatus.installed);
    // Installed and needing attention at once: the program was found, but the shell path is not
    // configured. That message takes the place of the version label, and the install button turns
    // into one for configuring.
    QVERIFY(asdfStatus.needsAttention);
    QCOMPARE(asdfStatus.versionLabel, t::asdfShellPathMissing);
    QCOMPARE(asdfStatus.installLabel, t::configure);
    QCOMPARE(asdfStatus.infoText, std::optional<QString>(t::asdfShellPathMissingInfo));

    shimsConfigured = true;
    // The same catalog is asked again and must now see the changed port answer, so a result kept
    // from the first inspection would fail here.
    asdfStatus = awaitTask(rig.catalog().inspectAsdf());
    QVERIFY(!asdfStatus.needsAttention);
    QCOMPARE(asdfStatus.versionLabel, QStringLiteral("v0.16.0"));
    QCOMPARE(asdfStatus.installLabel, t::asdfInstallLabel);
    QCOMPARE(asdfStatus.infoText, std::optional<QString>(t::asdfHint));

    // Missing manager: still carries its metadata.
    CatalogRig empty;
    const DeveloperToolStatus missing = awaitTask(empty.catalog().inspectWindowsHvm());
    QVERIFY(!missing.installed);
    QCOMPARE(missing.versionLabel, t::notFound);
    QCOMPARE(missing.metadata.value("manager"), QStringLiteral("hvm"));
}

void TestToolCatalog::docker_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("cli");
    QTest::addColumn<bool>("daemon");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("installLabel");
    QTest::addColumn<bool>("attention");

    // The columns desktop, cli and daemon describe the computer, the rest the expected status.
    // Docker counts as installed with the desktop program present, even when stopped; a client
    // alone does not count but asks for attention, and with nothing there is no reason to ask.
    QTest::newRow("daemon answers") << true << true << true << true << "Docker version 27.3.1, build ce12230"
                                    << t::dockerInstallLabel << false;
    QTest::newRow("desktop installed, stopped")
        << true << true << false << true << t::dockerNotStarted << t::dockerStartLabel << true;
    QTest::newRow("only the client") << false << true << false << false << t::dockerCliOnly << t::dockerInstallLabel
                                     << true;
    QTest::newRow("nothing") << false << false << false << false << t::notInstalled << t::dockerInstallLabel << false;
}

void TestToolCatalog::docker()
{
    QFETCH(bool, desktop);
    QFETCH(bool, cli);
    QFETCH(bool, daemon);
    QFETCH(bool, installed);
    QFETCH(QString, label);
    QFETCH(QString, installLabel);
    QFETCH(bool, attention);

    CatalogRig rig;
    // The path is computed in every row but the file is created only when the row wants it, so the
    // candidate port can name a file that does not exist.
    const QString desktopExe = p(rig.folders.programFiles, "Docker", "Docker", "Docker Desktop.exe");
    if (desktop)
        WindowsLikeFolders::touch(desktopExe);
    rig.ports.dockerDesktopCandidates = [desktopExe] { return QStringList{desktopExe}; };
    if (cli) {
        const QString client = rig.install("docker");
        // This query decides whether the daemon runs. When it fails, the same "27.3.1" is still
        // printed with exit code 2, so the exit code has to count and not the text.
        rig.answerProbe(client, {"info", "--format", "{{.ServerVersion}}"}, daemon ? Probe::answers : Probe::fails,
                        "27.3.1\n");
        // The client answers its version even with the daemon stopped. That text becomes the label
        // only in the running case, which is why the expected label is this full line and not the
        // bare server version.
        rig.answerProbe(client, {"--version"}, Probe::answers, "Docker version 27.3.1, build ce12230\n");
    }
    const DeveloperToolStatus status = awaitTask(rig.catalog().inspectDocker());
    QCOMPARE(status.name, t::dockerStatusName);
    QCOMPARE(status.installed, installed);
    QCOMPARE(status.versionLabel, label);
    QCOMPARE(status.installLabel, installLabel);
    QCOMPARE(status.needsAttention, attention);
    // A path is reported only when the daemon answers; a stopped desktop installation is installed
    // but has none.
    QCOMPARE(status.executablePath.has_value(), daemon);
    QCOMPARE(status.infoText, std::optional<QString>(t::dockerInfo));
}

void TestToolCatalog::codeServer()
{
    CatalogRig rig;
    const QString client = rig.install("docker");
    rig.answerProbe(client, {"info", "--format", "{{.ServerVersion}}"}, Probe::answers, "27\n");
    // The client works and the daemon answers, so the missing image is the one reason left for
    // reporting not installed.
    rig.runner->answer(client, {"image", "inspect", "codercom/code-server:latest"}, Runner::exited(1));
    DeveloperToolStatus status = awaitTask(rig.catalog().inspectCodeServer());
    QVERIFY(!status.installed);
    QCOMPARE(status.versionLabel, t::codeServerImageMissing);
    QCOMPARE(status.infoText, std::optional<QString>(t::codeServerMissingInfo));

    // Scripts the same command line again with success. The test depends on the later answer
    // replacing the earlier one.
    rig.runner->answer(client, {"image", "inspect", "codercom/code-server:latest"}, Runner::exited(0, "[]"));
    // Matches the container start by two of its arguments instead of the whole command line, so
    // the test does not fix the remaining options. For other requests it returns nothing, because
    // the second inspection still needs the scripted answers for "info" and "image inspect".
    rig.runner->on([client](const platform::ProcessRequest &request) -> std::optional<platform::ProcessResult> {
        if (request.program == client && request.arguments.contains("--version") && request.arguments.contains("--rm"))
            return Runner::exited(0, "4.96.2 abc123 with Code 1.95\nx64\n");
        return std::nullopt;
    });
    status = awaitTask(rig.catalog().inspectCodeServer());
    QVERIFY(status.installed);
    QCOMPARE(status.versionLabel, QStringLiteral("4.96.2 abc123 with Code 1.95"));
    // A marker instead of a file path, since the server lives in an image and has no executable on
    // disk.
    QCOMPARE(status.executablePath, std::optional<QString>(QStringLiteral("docker:code-server")));
}

void TestToolCatalog::extension_data()
{
    QTest::addColumn<QList<EditorExtensionStatus>>("editors");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("attention");
    QTest::addColumn<QString>("label");

    // The first flag tells whether the editor can be used at all, the second whether it has the
    // extension. An editor with the first flag off is left out of the counting.
    const EditorExtensionStatus codeIn{"code", true, true, "/bin/code"};
    const EditorExtensionStatus cursorIn{"cursor", true, true, "/bin/cursor"};
    const EditorExtensionStatus cursorOut{"cursor", true, false, "/bin/cursor"};
    const EditorExtensionStatus serverOut{"code-server", true, false, "docker"};
    const EditorExtensionStatus noCli{"antigravity", false, false, std::nullopt};

    QTest::newRow("no editor") << QList<EditorExtensionStatus>{noCli} << false << false << false << false
                               << t::extensionNoEditors;
    // Four editors are passed, but the one without a command line is not counted. Three remain and
    // two of them have the extension, hence 2/3, which is not installed yet and asks for
    // attention.
    QTest::newRow("two of three") << QList<EditorExtensionStatus>{codeIn, cursorIn, serverOut, noCli} << false << false
                                  << true << true << "Teilweise installiert (2/3)";
    QTest::newRow("all") << QList<EditorExtensionStatus>{codeIn, cursorIn, noCli} << false << true << true << false
                         << "In allen Editoren installiert (v1.4.0)";
    QTest::newRow("none") << QList<EditorExtensionStatus>{cursorOut, serverOut} << false << false << true << false
                          << t::notInstalled;
    // Both editors have the extension, yet the expected status is not installed: an available
    // update outranks complete installation and asks for attention.
    QTest::newRow("update") << QList<EditorExtensionStatus>{codeIn, cursorIn} << true << false << true << true
                            << "Update verfügbar (1.4.0 → 1.5.0)";
}

void TestToolCatalog::extension()
{
    QFETCH(QList<EditorExtensionStatus>, editors);
    QFETCH(bool, update);
    QFETCH(bool, installed);
    QFETCH(bool, enabled);
    QFETCH(bool, attention);
    QFETCH(QString, label);

    CatalogRig rig;
    // Records which steps ran and in what order. The lambdas hold a reference to it, so it has to
    // outlive the inspection.
    QStringList order;
    rig.ports.beginExtensionInspection = [&order, editors] {
        ExtensionInspectionSteps steps;
        // Must run before the editors are queried, otherwise the statuses could describe the state
        // from before the migration.
        steps.migrateLegacyExtension = [&order]() -> QCoro::Task<void> {
            order << "migrate";
            co_return;
        };
        steps.editorExtensionStatuses = [&order, editors]() -> QCoro::Task<QList<EditorExtensionStatus>> {
            order << "statuses";
            co_return editors;
        };
        steps.highestInstalledExtensionVersion = []() -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("1.4.0");
        };
        return steps;
    };
    rig.ports.checkExtensionUpdate =
        [update](std::optional<QString> local) -> QCoro::Task<std::optional<VscodePluginVersionCheckResult>> {
        // An empty result means that no update is available.
        if (!update)
            co_return std::nullopt;
        // Hands back the local version it was given. The label "1.4.0 → 1.5.0" can therefore only
        // appear if the highest installed version was passed on to this check.
        co_return VscodePluginVersionCheckResult{local.value_or(QString()), QStringLiteral("1.5.0")};
    };
    const DeveloperToolStatus status = awaitTask(rig.catalog().inspectApplicationCorvaneExtension());
    QCOMPARE(order, (QStringList{"migrate", "statuses"}));
    QCOMPARE(status.installed, installed);
    QCOMPARE(status.installEnabled, enabled);
    QCOMPARE(status.needsAttention, attention);
    QCOMPARE(status.versionLabel, label);
    QCOMPARE(status.hasUpdateAvailable(), update);
    QCOMPARE(status.installLabel, update ? t::extensionUpdateLabel : t::extensionInstallLabel);
    // The expected value comes from the service's own helper, applied to the same editors. Two
    // empty values would match, so the next check demands some content.
    QCOMPARE(status.metadata.value("extension_editors"),
             ApplicationCorvaneExtensionService::extensionEditorMetadata(editors).value("extension_editors"));
    QVERIFY(!status.metadata.value("extension_editors").isEmpty());
    if (update) {
        QCOMPARE(status.metadata.value("extension_local_version"), QStringLiteral("1.4.0"));
        QCOMPARE(status.metadata.value("extension_remote_version"), QStringLiteral("1.5.0"));
    }
}

void TestToolCatalog::androidSdk_data()
{
    QTest::addColumn<bool>("adb");
    QTest::addColumn<bool>("sdkmanager");
    QTest::addColumn<bool>("platform");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("label");

    // Installed means adb together with either a platform or sdkmanager. With only some of the
    // parts the label says incomplete, and with none of them it says not installed.
    QTest::newRow("adb and a platform") << true << false << true << true << "Android Debug Bridge version 1.0.41";
    QTest::newRow("adb and sdkmanager") << true << true << false << true << "Android Debug Bridge version 1.0.41";
    QTest::newRow("adb alone") << true << false << false << false << t::androidIncomplete;
    // A platform is present here too, which shows that sdkmanager and a platform together do not
    // make up for a missing adb.
    QTest::newRow("sdkmanager alone") << false << true << true << false << t::androidIncomplete;
    QTest::newRow("nothing") << false << false << false << false << t::notInstalled;
}

void TestToolCatalog::androidSdk()
{
    QFETCH(bool, adb);
    QFETCH(bool, sdkmanager);
    QFETCH(bool, platform);
    QFETCH(bool, installed);
    QFETCH(QString, label);

    CatalogRig rig;
    // The SDK folder exists in every row, so in the row with nothing it is empty; the folder alone
    // must not count as an incomplete SDK.
    const QString home = WindowsLikeFolders::mkdir(p(rig.folders.env.root(), "sdk"));
    rig.folders.env.set("ANDROID_HOME", home);
    // Cleared so that a value from the computer running the tests cannot lead the search to a real
    // SDK.
    rig.folders.env.set("ANDROID_SDK_ROOT", std::nullopt);
    const QString adbPath = p(home, "platform-tools", "adb.exe");
    if (adb) {
        WindowsLikeFolders::touch(adbPath);
        rig.runner->answer(adbPath, {"version"}, Runner::exited(0, "Android Debug Bridge version 1.0.41\nx\n"));
    }
    if (sdkmanager)
        WindowsLikeFolders::touch(p(home, "cmdline-tools", "latest", "bin", "sdkmanager.bat"));
    if (platform)
        WindowsLikeFolders::mkdir(p(home, "platforms", "android-35"));

    const DeveloperToolStatus status = awaitTask(rig.catalog().inspectAndroidSdk());
    QCOMPARE(status.installed, installed);
    QCOMPARE(status.versionLabel, label);
    // The path depends on adb alone, so an incomplete SDK with adb still reports it.
    QCOMPARE(status.executablePath, adb ? std::optional<QString>(adbPath) : std::nullopt);
}

void TestToolCatalog::inspectAllKeepsCatalogOrderAndRaisesAfterAllEnded()
{
    CatalogRig rig;
    // Slow first, fast last: the result must still follow the catalog.
    int finished = 0;
    // After the sleep the body reaches the counter through the closure, so the stored function has
    // to stay alive until the task ends, not just until it is started.
    rig.ports.inspectGit = [&finished](std::optional<GitIdentity>) -> QCoro::Task<DeveloperToolStatus> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        ++finished;
        DeveloperToolStatus status;
        status.executable = QStringLiteral("git");
        co_return status;
    };
    rig.ports.inspectNvm = [] { return fixedStatus(QStringLiteral("nvm")); };
    rig.ports.inspectCvCli = [] { return fixedStatus(QStringLiteral("cv")); };
    const QList<DeveloperToolStatus> statuses = awaitTask(rig.catalog().inspectAll(std::nullopt));
    QCOMPARE(statuses.size(), 19);
    QCOMPARE(statuses.first().executable, QStringLiteral("git"));
    // Index 3 is the fourth catalog entry. Its inspector finishes at once while Git, at index 0,
    // needs 50 ms, so a list in order of completion would not pass.
    QCOMPARE(statuses.at(3).executable, QStringLiteral("nvm"));
    QCOMPARE(statuses.last().executable, QStringLiteral("android-sdk"));
    QCOMPARE(finished, 1);

    rig.ports.inspectCvCli = []() -> QCoro::Task<DeveloperToolStatus> {
        // The co_return below is never reached, but it makes this lambda a coroutine. The
        // exception is then stored in the task and raised when it is awaited; in an ordinary
        // function it would escape at the call itself.
        throw platform::AppError(QStringLiteral("probe broke"));
        co_return DeveloperToolStatus{};
    };
    // A new rig builds a new catalog, because the first one was already constructed with the
    // earlier ports. The copied ports still contain the slow Git inspector, which is running when
    // the other one fails.
    CatalogRig failing;
    failing.ports = rig.ports;
    // Reset because the first half already counted one; otherwise the final check would see 2.
    finished = 0;
    bool raised = false;
    try {
        awaitTask(failing.catalog().inspectAll(std::nullopt));
    } catch (const platform::AppError &) {
        raised = true;
    }
    QVERIFY(raised);
    // Had the error surfaced at once, Git would still be in its 50 ms sleep and the count would be
    // 0. Waiting for all inspectors also keeps a task from touching this local counter after the
    // test has returned.
    QCOMPARE(finished, 1); // the slow Git inspector had ended before the error surfaced
}

// Starts the tests with a core application and no GUI; its event loop is what lets the timer in
// the slow inspector fire.
QTEST_GUILESS_MAIN(TestToolCatalog)
#include "tst_tool_catalog.moc"
