/*
 * Exercises the step that checks for a WSL backend on Windows and installs it if needed, together
 * with its helpers for classifying and decoding what wsl.exe prints. The helpers run through data
 * tables, where a slot ending in _data supplies the rows for the slot of the same name. The flow
 * tests go through ensure(), which collects the exit code and the reported lines. They feed it
 * either fake programs started by the real process runner or a scripted runner with prepared
 * answers. Several of them compare all reported lines in order, so a reworded or additional
 * progress message fails here.
 */
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/scripted_process_runner.h"
#include "support/test_environment.h"
#include "tooling/wsl/wsl_shell_service.h"
#include "tooling/wsl/wsl_texts.h"

#include <QtTest>

using namespace tooling;

namespace {

using Runner = ScriptedProcessRunner;
using namespace std::chrono_literals;

// What wsl.exe writes: UTF-16LE, with or without a byte-order mark.
QByteArray utf16le(const QString &text, bool withBom = false)
{
    QByteArray bytes = withBom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    // Each code unit is split by masking and shifting, low byte first, so the bytes come out the
    // same whatever the host's byte order. "ü" (U+00FC) becomes FC 00 and "O" (U+004F) becomes 4F
    // 00.
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

WslShellService::Options quickOptions(int pollAttempts = 3)
{
    WslShellService::Options options;
    // The timeouts stay long so that a slowly starting fake program is not mistaken for a hang,
    // while the pauses shrink to 10 ms. With three attempts the configured polling pauses add up
    // to about 30 ms.
    options.probeTimeout = 10s;
    options.installTimeout = 10s;
    options.readyPollAttempts = pollAttempts;
    options.readyPollInterval = 10ms;
    options.settleDelay = 10ms;
    return options;
}

// The context carries a probe timeout of its own, so it is set here as well as in the options.
// Fields not set here keep their defaults.
ToolingContext contextWith(std::shared_ptr<platform::ProcessRunner> runner)
{
    ToolingContext context;
    context.processRunner = std::move(runner);
    context.probeTimeout = 10s;
    return context;
}

struct Run
{
    // -1 differs from both results the flow tests expect, 0 for ready and 1 for not ready, so an
    // unset code cannot pass for either.
    int exitCode = -1;
    QStringList lines;
};

// Runs the step to its end and gathers what it reports. The callback writes into the local run by
// reference, which works because awaitTask hands back the exit code before this function returns;
// a step still running afterwards would write into a dead object.
Run ensure(std::shared_ptr<platform::ProcessRunner> runner, WslShellService::Options options)
{
    Run run;
    run.exitCode = awaitTask(runWindowsWslEnsureStep(
        contextWith(std::move(runner)), [&run](const QString &line) { run.lines << line; }, options));
    return run;
}

} // namespace

// Data tables keep their cells through Qt's metatype system, and this declares the enum to it. The
// macro belongs at global scope and ahead of the addColumn and QFETCH calls that name the type.
Q_DECLARE_METATYPE(WslBackendStatus)

class TestWslShellService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin the order of the decision. Phrases for a missing installation come first, then
    // phrases for a pending reboot, and the exit code counts only when no phrase matched. English
    // and German wordings are both covered, and the phrase may arrive on either output stream.
    void classifiesWslOutput_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<QString>("standardOutput");
        QTest::addColumn<WslBackendStatus>("expected");

        // With no text at all the exit code decides: 0 means ready, while 1 in the next row means
        // unknown and not missing.
        QTest::newRow("empty, exit 0") << 0 << ""
                                       << "" << WslBackendStatus::ready;
        QTest::newRow("empty, exit 1") << 1 << ""
                                       << "" << WslBackendStatus::unknown;
        QTest::newRow("no phrase, exit 1") << 1 << ""
                                           << "Something odd happened" << WslBackendStatus::unknown;
        QTest::newRow("Reboot word, any case") << 1 << ""
                                               << "Please REBOOT now" << WslBackendStatus::needsReboot;
        // A reboot word must begin at a word start but may run on after it: "noreboot" does not
        // count, "rebooted" in the next row does.
        QTest::newRow("reboot as part of a word is no reboot") << 1 << ""
                                                               << "noreboot" << WslBackendStatus::unknown;
        QTest::newRow("rebooted after a word start") << 1 << ""
                                                     << "was rebooted" << WslBackendStatus::needsReboot;
        QTest::newRow("neustart as a word") << 1 << "Neustart ausstehend"
                                            << "" << WslBackendStatus::needsReboot;
        // A phrase outweighs a successful exit code: 0 alone would be ready, yet this text still
        // asks for a reboot.
        QTest::newRow("neu starten") << 0 << ""
                                     << "Bitte neu starten" << WslBackendStatus::needsReboot;
        // The text holds both kinds of phrase, so this row would turn into needsReboot if the
        // reboot check ran first.
        QTest::newRow("not installed comes before reboot")
            << 1 << ""
            << "WSL is not installed. A reboot is required." << WslBackendStatus::notInstalled;
        QTest::newRow("nicht installiert in stderr") << 0 << "WSL ist nicht installiert"
                                                     << "" << WslBackendStatus::notInstalled;
        QTest::newRow("optional component code")
            << 1 << ""
            << "Error code: Wsl/WSL_E_WSL_OPTIONAL_COMPONENT_REQUIRED" << WslBackendStatus::notInstalled;
        // A missing distribution is not a missing backend, so this code by itself leaves exit 0 as
        // ready. In the next row the same code comes with exit 1 and a hint to run wsl --install,
        // and that counts as not installed.
        QTest::newRow("distribution not found alone, exit 0")
            << 0 << ""
            << "WSL_E_WSLDISTRIBUTIONNOTFOUND" << WslBackendStatus::ready;
        QTest::newRow("distribution not found with install")
            << 1 << ""
            << "WSL_E_WSLDISTRIBUTIONNOTFOUND\nUse wsl --install" << WslBackendStatus::notInstalled;
        QTest::newRow("enable optional component") << 1 << "Please enable the Optional Component"
                                                   << "" << WslBackendStatus::notInstalled;
        QTest::newRow("German optional component") << 1 << "Aktivieren Sie die optionale Komponente"
                                                   << "" << WslBackendStatus::notInstalled;
        QTest::newRow("must restart") << 0 << ""
                                      << "You must restart your computer" << WslBackendStatus::needsReboot;
    }

    void classifiesWslOutput()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, standardError);
        QFETCH(QString, standardOutput);
        QFETCH(WslBackendStatus, expected);
        // The classifier takes standard error before standard output; both are strings, so
        // swapping them would still compile. Comparing through enumText makes a failure show
        // readable values.
        QCOMPARE(enumText(WslShellService::classifyWslOutput(exitCode, standardError, standardOutput)),
                 enumText(expected));
    }

    void decodesProcessBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QByteArray() << QString();
        // The explicit length is needed because the text contains zero bytes; without it the
        // constructor would stop at the first one, after "O".
        QTest::newRow("byte-order mark") << QByteArray("\xFF\xFE\x4F\x00\x4B\x00", 6) << QStringLiteral("OK");
        // The third pair is 00 00, so decoding stops there and the "X" behind it is dropped.
        QTest::newRow("zero pair ends the text")
            << QByteArray("\x4F\x00\x4B\x00\x00\x00\x58\x00", 8) << QStringLiteral("OK");
        // Five bytes make two whole pairs, "O" and "K"; the single 4C has no high byte and is left
        // out.
        QTest::newRow("odd trailing byte dropped") << QByteArray("\x4F\x00\x4B\x00\x4C", 5) << QStringLiteral("OK");
        QTest::newRow("umlaut in UTF-16LE") << utf16le(QStringLiteral("Prüfen"), true) << QStringLiteral("Prüfen");
        // The literal is split because "f" and "e" are hex digits and would otherwise be read as
        // part of the \xBC escape. The malformed row below splits before "B" for the same reason.
        QTest::newRow("UTF-8 without zeros") << QByteArray("Pr\xC3\xBC"
                                                           "fen")
                                             << QStringLiteral("Prüfen");
        QTest::newRow("malformed UTF-8 replaced") << QByteArray("A\xFF"
                                                                "B")
                                                  << QStringLiteral("A\uFFFDB");
        QTest::newRow("lone FF FE start without more") << QByteArray("\xFF\xFE", 2) << QString();
    }

    void decodesProcessBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // Wrapping the bytes in std::optional selects the overload for raw process bytes; the text
        // rows further down pass a QString instead.
        QCOMPARE(WslShellService::decodeProcessOutput(std::optional<QByteArray>(bytes)), expected);
    }

    void decodesProcessText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("leading BOM dropped") << QStringLiteral("\uFEFFOK") << QStringLiteral("OK");
        // The mark is dropped only when text follows it. The byte overload differs here: a lone FF
        // FE decodes to empty text.
        QTest::newRow("lone BOM stays") << QStringLiteral("\uFEFF") << QStringLiteral("\uFEFF");
        // UTF-16 bytes that were widened one by one arrive as four characters, O, NUL, K, NUL, and
        // have to be joined back into two.
        QTest::newRow("UTF-16 read as one byte a character")
            << QString::fromLatin1(QByteArray("O\0K\0", 4)) << QStringLiteral("OK");
        QTest::newRow("plain text stays")
            << QStringLiteral("Standardversion: 2") << QStringLiteral("Standardversion: 2");
    }

    void decodesProcessText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(WslShellService::decodeProcessOutput(text), expected);
    }

    void noOutputDecodesToEmptyText() { QCOMPARE(WslShellService::decodeProcessOutput(std::nullopt), QString()); }

    void elevatedCommandText()
    {
        // Adjacent literals are joined without a separator, so the space that ends each piece is
        // part of the command. The comparison is exact, and any change to the command has to be
        // repeated here.
        QCOMPARE(wslElevatedInstallCommand(),
                 QStringLiteral("$p = Join-Path $env:TEMP ('cv-wsl-install-' + [guid]::NewGuid() + '.log'); "
                                "Start-Process -FilePath wsl.exe -ArgumentList '--install','--no-distribution' -Verb "
                                "RunAs -Wait -WindowStyle Hidden; wsl.exe --status *>&1 | Out-File -FilePath $p "
                                "-Encoding utf8; Get-Content -Raw $p"));
    }

    void designedSettingsAreTheDefaults()
    {
        const WslShellService::Options defaults;
        // These are the values used when a caller sets no options: 10 minutes per probe, 15
        // minutes per install attempt, and 90 polls with 4 s pauses, which is 360 s or 6 minutes
        // of pausing.
        QCOMPARE(defaults.probeTimeout, std::chrono::milliseconds(600000));
        QCOMPARE(defaults.installTimeout, std::chrono::milliseconds(900000));
        QCOMPARE(defaults.readyPollAttempts, 90);
        QCOMPARE(defaults.readyPollInterval, std::chrono::milliseconds(4000));
    }

    // ---- the ensure flow against a fake wsl.exe on a private PATH ----

    void readyBackendNeedsNoInstallation()
    {
        TestEnvironment env;
        FakeExecutables fakes;
        fakes.define(QStringLiteral("wsl.exe"),
                     FakeResponse::exit(0, utf16le(QStringLiteral("Standardversion: 2\r\n"), true)));
        fakes.replacePath();

        const Run run = ensure(std::make_shared<platform::SystemProcessRunner>(), quickOptions());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, (QStringList{wsl_texts::checking, wsl_texts::ready}));
        // A single --status call proves that a ready backend triggers neither an installation nor
        // a second query.
        QCOMPARE(fakes.callCount(QStringLiteral("wsl.exe")), 1);
        QCOMPARE(fakes.calls(QStringLiteral("wsl.exe")).first().arguments, QStringList{QStringLiteral("--status")});
    }

    void pendingRebootStopsWithTheRebootHint()
    {
        TestEnvironment env;
        FakeExecutables fakes;
        // The bytes carry no mark here, so the reboot phrase is found only if UTF-16 is recognised
        // from its zero bytes.
        fakes.define(QStringLiteral("wsl.exe"),
                     FakeResponse::exit(1, utf16le(QStringLiteral("The requested operation requires a reboot."))));
        fakes.replacePath();

        const Run run = ensure(std::make_shared<platform::SystemProcessRunner>(), quickOptions());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines, (QStringList{wsl_texts::checking, wsl_texts::installedNeedsReboot}));
    }

    void unclearStatusFallsBackToTheDistributionList()
    {
        TestEnvironment env;
        FakeExecutables fakes;
        // Exit 3 without output classifies as unknown, which is neither ready nor missing. The
        // flow then asks for the distribution list, and exit 0 there is enough, even with no
        // distribution named.
        fakes.define(QStringLiteral("wsl.exe"),
                     FakeBehaviour()
                         .when(QStringLiteral("^--status$"), FakeResponse::exit(3))
                         .when(QStringLiteral("^--list --quiet$"), FakeResponse::exit(0)));
        fakes.replacePath();

        const Run run = ensure(std::make_shared<platform::SystemProcessRunner>(), quickOptions());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fakes.callCount(QStringLiteral("wsl.exe")), 2);
    }

    void missingBackendIsInstalledAndWaitedFor()
    {
        TestEnvironment env;
        FakeExecutables fakes;
        const FakeResponse missing = FakeResponse::exit(1, utf16le(QStringLiteral("WSL is not installed.\r\n"), true));
        const FakeResponse ready = FakeResponse::exit(0, utf16le(QStringLiteral("Standardversion: 2\r\n"), true));
        // --status, --install, --status after the settle pause (still starting), two waits.
        fakes.define(QStringLiteral("wsl.exe"),
                     FakeBehaviour::inSequence(
                         {missing, FakeResponse::exit(0, utf16le(QStringLiteral("Installing...\r\n\r\nDone.\r\n"))),
                          missing, missing, ready}));
        fakes.replacePath();

        const Run run = ensure(std::make_shared<platform::SystemProcessRunner>(), quickOptions(3));
        QCOMPARE(run.exitCode, 0);
        // The blank line in the install output is not reported. The wait line follows a poll that
        // failed, so the second poll, which finds the backend ready, adds no "(2/3)".
        QCOMPARE(run.lines,
                 (QStringList{wsl_texts::checking, wsl_texts::missingInstalling,
                              QStringLiteral("Starte: wsl --install --no-distribution"),
                              QStringLiteral("Installing..."), QStringLiteral("Done."),
                              QStringLiteral("Warte auf WSL2-Backend... (1/3)"), wsl_texts::ready}));
        const QList<FakeCall> calls = fakes.calls(QStringLiteral("wsl.exe"));
        QCOMPARE(calls.at(1).arguments,
                 (QStringList{QStringLiteral("--install"), QStringLiteral("--no-distribution")}));
    }

    void waitEndsAfterTheLastAttempt()
    {
        TestEnvironment env;
        FakeExecutables fakes;
        const FakeResponse missing = FakeResponse::exit(1, utf16le(QStringLiteral("WSL is not installed.")));
        // Everything except the install call answers "not installed", so the installation succeeds
        // but the backend stays missing through both polls.
        fakes.define(QStringLiteral("wsl.exe"),
                     FakeBehaviour(missing).whenArguments(
                         {QStringLiteral("--install"), QStringLiteral("--no-distribution")}, FakeResponse::exit(0)));
        fakes.replacePath();

        const Run run = ensure(std::make_shared<platform::SystemProcessRunner>(), quickOptions(2));
        QCOMPARE(run.exitCode, 1);
        // Only the tail is compared: one line for each of the two failed polls, then the message
        // that ends the wait.
        QCOMPARE(run.lines.mid(run.lines.size() - 3),
                 (QStringList{QStringLiteral("Warte auf WSL2-Backend... (1/2)"),
                              QStringLiteral("Warte auf WSL2-Backend... (2/2)"), wsl_texts::notReadyInTime}));
    }

    void missingWslExecutable()
    {
        TestEnvironment env;
        FakeExecutables fakes;
        // No fake is defined before the PATH is replaced, so wsl.exe cannot be found. The checking
        // line is absent from the result because the lookup comes before it.
        fakes.replacePath();
        const Run run = ensure(std::make_shared<platform::SystemProcessRunner>(), quickOptions());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines, QStringList{wsl_texts::wslNotFound});
    }

    // 1223 is beyond what a fake program on Linux can return, so this flow is scripted.
    void refusedUacPromptEndsWithTheManualHint()
    {
        // Linux keeps only the low 8 bits of an exit status, so 1223 would arrive as 1223 - 4 *
        // 256 = 199.
        auto runner = std::make_shared<Runner>();
        const QString wsl = QStringLiteral("/fake/wsl.exe");
        const QString powerShell = QStringLiteral("/fake/powershell.exe");
        // The flow finds both programs through "where", whose answer ends in a line break that
        // must not become part of the path.
        runner->answer(QStringLiteral("where"), {QStringLiteral("wsl.exe")}, Runner::exited(0, wsl.toUtf8() + "\r\n"));
        runner->answer(QStringLiteral("where"), {QStringLiteral("powershell")},
                       Runner::exited(0, powerShell.toUtf8() + "\r\n"));
        // This answer has no argument list and serves the wsl calls without a specific one, here
        // --web-download and --update. The two answers below take precedence for their own
        // arguments.
        runner->answer(wsl, Runner::exited(1, {}, utf16le(QStringLiteral("Failed."))));
        runner->answer(wsl, {QStringLiteral("--status")},
                       Runner::exited(1, utf16le(QStringLiteral("WSL is not installed."))));
        // A timeout is reported with its error text and counts as one failed attempt; the flow
        // goes on to the next command.
        runner->answer(wsl, {QStringLiteral("--install"), QStringLiteral("--no-distribution")}, Runner::timedOut());
        runner->answer(powerShell, Runner::exited(1223));

        const Run run = ensure(runner, quickOptions());
        QCOMPARE(run.exitCode, 1);
        const QString timedOutText = Runner::timedOut().errorText;
        QCOMPARE(
            run.lines,
            (QStringList{wsl_texts::checking, wsl_texts::missingInstalling,
                         QStringLiteral("Starte: wsl --install --no-distribution"),
                         wsl_texts::attemptFailedPrefix + timedOutText,
                         QStringLiteral("Starte: wsl --install --no-distribution --web-download"),
                         QStringLiteral("Failed."), QStringLiteral("Starte: wsl --update"), QStringLiteral("Failed."),
                         wsl_texts::tryingElevated, wsl_texts::uacRefused, wsl_texts::manualInstallHint}));
        const QList<platform::ProcessRequest> elevated = runner->callsTo(powerShell);
        // The elevated attempt is made once, after the three plain ones failed, and uses the
        // install timeout rather than the probe timeout.
        QCOMPARE(elevated.size(), 1);
        QCOMPARE(elevated.first().arguments,
                 (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-Command"), wslElevatedInstallCommand()}));
        QCOMPARE(elevated.first().timeout, quickOptions().installTimeout);
    }

    void elevatedInstallThatAsksForARebootSaysSo()
    {
        auto runner = std::make_shared<Runner>();
        const QString wsl = QStringLiteral("/fake/wsl.exe");
        const QString powerShell = QStringLiteral("/fake/powershell.exe");
        runner->answer(QStringLiteral("where"), {QStringLiteral("wsl.exe")}, Runner::exited(0, wsl.toUtf8()));
        runner->answer(QStringLiteral("where"), {QStringLiteral("powershell")}, Runner::exited(0, powerShell.toUtf8()));
        // Each wsl call other than --status fails silently, which drives the flow on to the
        // elevated attempt.
        runner->answer(wsl, Runner::exited(1));
        runner->answer(wsl, {QStringLiteral("--status")},
                       Runner::exited(1, utf16le(QStringLiteral("WSL is not installed."))));
        // PowerShell exits with 0, so only the text reveals the pending reboot. The leading EF BB
        // BF is the UTF-8 byte-order mark, and "rebooted" counts because it begins with the reboot
        // word.
        runner->answer(powerShell,
                       Runner::exited(0, "\xEF\xBB\xBFThe changes take effect after the system is rebooted."));

        const Run run = ensure(runner, quickOptions());
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.last(), wsl_texts::installNeedsReboot);
    }
};

// These tests need no widgets, so a QCoreApplication is enough and no display is required. The
// generated moc source is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestWslShellService)
#include "tst_wsl_shell_service.moc"
