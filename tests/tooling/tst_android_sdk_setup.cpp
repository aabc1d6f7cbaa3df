/*
 * Checks the Android setup from the inside out: first the plan of install steps for given facts,
 * then the same plan worked out from files laid in a temporary folder, then the text of the
 * bootstrap script, and last that script run by a real bash. For the run, small shell scripts
 * replace the SDK tools, curl, unzip and uname and write their calls to a log, which the tests
 * read along with the exit code and output. No SDK is installed and nothing is downloaded.
 */
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "tooling/android/android_sdk_setup.h"
#include "tooling/android/android_texts.h"
#include "tooling/android/developer_mobile_setup_scripts.h"
#include "windows_like_folders.h"

#include <QProcess>
#include <QtTest>

using namespace tooling;

namespace {

using Runner = ScriptedProcessRunner;

// Nothing is found on PATH: the tests decide which parts exist through the folders.
ToolingContext noLookupsContext()
{
    auto runner = std::make_shared<Runner>();
    // An answer without arguments covers every `where` lookup; exit code 1 is how `where` reports
    // that it found nothing.
    runner->answer(QStringLiteral("where"), Runner::exited(1));
    ToolingContext context;
    context.processRunner = runner;
    return context;
}

// Plans are compared by label. The order counts too, since the lists are compared element by
// element.
QStringList labels(const QList<AndroidSdkInstallStep> &steps)
{
    QStringList out;
    for (const AndroidSdkInstallStep &step : steps)
        out << step.label;
    return out;
}

// A small program that appends its name and arguments to `log`, then prints `output`.
QString loggingScript(const QString &path, const QString &log, const QByteArray &output = QByteArray())
{
    // Each call becomes one log line with every argument in brackets, such as "adb.exe [version]",
    // so argument boundaries stay visible. `output` is pasted into the script as printf's format
    // inside single quotes: backslash escapes are expanded there, and a percent sign or single
    // quote in it would change the script's meaning.
    const QByteArray body = "#!/bin/sh\nprintf '%s' \"$(basename \"$0\")\" >> '" + log.toUtf8() +
        "'\nfor a in \"$@\"; do printf ' [%s]' \"$a\" >> '" + log.toUtf8() + "'; done\necho >> '" + log.toUtf8() +
        "'\nprintf '" + output + "'\n";
    return WindowsLikeFolders::touch(path, body, true);
}

// What is left of a run once its temporary folder is gone: the exit code, standard output and
// errors in one text, and the calls the fake tools logged. The log stays empty when no fake wrote
// to it.
struct ScriptRun
{
    int exitCode = -1;
    QString output;
    QString log;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in `_data` supplies the rows for the
// slot of the same name. The helper at the end is a plain private method, so it is not run as a
// test.
class TestAndroidSdkSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void planForFacts_data()
    {
        QTest::addColumn<bool>("studio");
        QTest::addColumn<bool>("java");
        QTest::addColumn<bool>("sdk");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("everything there") << true << true << true << QStringList();
        // With everything missing the expected order is Studio, JDK, SDK; the rows below drop the
        // parts that are present and keep that order.
        QTest::newRow("nothing there") << false << false << false
                                       << QStringList{android_texts::studioStepLabel, android_texts::jdkStepLabel,
                                                      android_texts::sdkStepLabel};
        QTest::newRow("only the SDK missing") << true << true << false << QStringList{android_texts::sdkStepLabel};
        QTest::newRow("only Java missing") << true << false << true << QStringList{android_texts::jdkStepLabel};
    }

    void planForFacts()
    {
        QFETCH(bool, studio);
        QFETCH(bool, java);
        QFETCH(bool, sdk);
        QFETCH(QStringList, expected);
        const QList<AndroidSdkInstallStep> steps =
            AndroidSdkSetup::androidSdkPlan(AndroidSdkFacts{studio, java, sdk}, QStringLiteral("prelude"), QString());
        QCOMPARE(labels(steps), expected);
        // Checks how each planned step is carried out: Studio and the JDK by winget id, the SDK by
        // script. A row with an empty plan has nothing to check here.
        for (const AndroidSdkInstallStep &step : steps) {
            if (step.label == android_texts::studioStepLabel)
                QCOMPARE(step.wingetId, std::optional<QString>(QStringLiteral("Google.AndroidStudio")));
            if (step.label == android_texts::jdkStepLabel)
                QCOMPARE(step.wingetId, std::optional<QString>(QStringLiteral("Microsoft.OpenJDK.17")));
            if (step.label == android_texts::sdkStepLabel) {
                // The SDK step must have no winget id. Its script is the given prelude, a newline,
                // and the bootstrap script for the same empty checksum that was passed to the
                // plan.
                QVERIFY(!step.wingetId);
                QCOMPARE(step.script,
                         QStringLiteral("prelude\n") +
                             DeveloperMobileSetupScripts::androidSdkBootstrapScript(QString()));
            }
        }
    }

    void planForComputer_data()
    {
        QTest::addColumn<QStringList>("files"); // relative to the temporary root
        QTest::addColumn<QStringList>("expected");

        // Each list is one part of an installation, and the rows add parts together. Leaving one
        // part out shows which step it decides.
        const QStringList studio{QStringLiteral("Program Files/Android/Android Studio/bin/studio64.exe")};
        const QStringList jbr{QStringLiteral("Program Files/Android/Android Studio/jbr/bin/java.exe")};
        const QString sdk = QStringLiteral("local/Android/Sdk/");
        const QStringList adb{sdk + QStringLiteral("platform-tools/adb.exe")};
        const QStringList platform{sdk + QStringLiteral("platforms/android-35/android.jar")};
        const QStringList sdkmanager{sdk + QStringLiteral("cmdline-tools/latest/bin/sdkmanager.bat")};
        const QStringList versionedSdkmanager{sdk + QStringLiteral("cmdline-tools/12.0/bin/sdkmanager.bat")};

        // No separate JDK is laid here: the Java inside Android Studio's jbr folder is enough to
        // drop the JDK step.
        QTest::newRow("studio, its jbr and a ready SDK") << studio + jbr + adb + platform << QStringList();
        QTest::newRow("empty computer") << QStringList()
                                        << QStringList{android_texts::studioStepLabel, android_texts::jdkStepLabel,
                                                       android_texts::sdkStepLabel};
        // An SDK counts as ready with adb plus either a platform or sdkmanager. adb alone fails
        // here, adb with sdkmanager passes in the next row, and a platform without adb fails
        // further down.
        QTest::newRow("adb alone is no ready SDK") << studio + jbr + adb << QStringList{android_texts::sdkStepLabel};
        QTest::newRow("adb and sdkmanager") << studio + jbr + adb + sdkmanager << QStringList();
        // The command line tools are found under a version number such as 12.0 as well as under
        // "latest".
        QTest::newRow("sdkmanager in a versioned folder") << studio + jbr + adb + versionedSdkmanager << QStringList();
        QTest::newRow("platform without adb") << studio + jbr + platform << QStringList{android_texts::sdkStepLabel};
        // Only studio64.exe moves to the per-user folder; the jbr stays under Program Files, and
        // the plan is still empty.
        QTest::newRow("studio per user") << QStringList{QStringLiteral(
                                                "local/Programs/Android/Android Studio/bin/studio64.exe")} +
                jbr + adb + platform << QStringList();
    }

    void planForComputer()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        WindowsLikeFolders folders;
        // Places the per-user folder inside the temporary root, where the rows' "local/..." paths
        // are laid.
        folders.env.set(QStringLiteral("LOCALAPPDATA"), p(folders.env.root(), "local"));
        // These variables could lead the lookup to an SDK on the machine running the test, which
        // would empty the plan for a row that expects the SDK step.
        for (const QString &name :
             {QStringLiteral("ANDROID_HOME"), QStringLiteral("ANDROID_SDK_ROOT"), QStringLiteral("HOME")})
            folders.env.set(name, std::nullopt);
        for (const QString &file : files)
            WindowsLikeFolders::touch(QDir::toNativeSeparators(folders.env.root() + QLatin1Char('/') + file));

        AndroidSdkSetup setup(noLookupsContext());
        // `where` finds nothing in this context, so the laid files decide the plan.
        QCOMPARE(labels(awaitTask(setup.resolveAndroidSdkInstallationSteps())), expected);
    }

    void missingAndroidHomeGivesWayToSdkRoot()
    {
        WindowsLikeFolders folders;
        const QString root = WindowsLikeFolders::mkdir(p(folders.env.root(), "sdk-root"));
        WindowsLikeFolders::touch(p(root, "platform-tools", "adb.exe"));
        // An empty android-34 folder is enough for the SDK to count as ready; no android.jar is
        // laid in it.
        WindowsLikeFolders::mkdir(p(root, "platforms", "android-34"));
        // This folder is never created. A variable that is set but names a missing folder must be
        // passed over, not returned as the SDK's home.
        folders.env.set(QStringLiteral("ANDROID_HOME"), p(folders.env.root(), "gone"));
        folders.env.set(QStringLiteral("ANDROID_SDK_ROOT"), root);
        QCOMPARE(AndroidSdkSetup::resolveAndroidSdkHome(), std::optional<QString>(root));
        QVERIFY(AndroidSdkSetup::isAndroidSdkReady());
    }

    void javaOnPathCounts()
    {
        WindowsLikeFolders folders;
        auto runner = std::make_shared<Runner>();
        const QString java = WindowsLikeFolders::touch(p(folders.env.root(), "jdk", "bin", "java.exe"));
        // The general answer says "not found"; the one below, for the argument `java` alone, takes
        // precedence over it.
        runner->answer(QStringLiteral("where"), Runner::exited(1));
        // The path ends with a carriage return and newline, as `where` prints it on Windows, so
        // the lookup has to cope with both. The file itself exists too.
        runner->answer(QStringLiteral("where"), {QStringLiteral("java")}, Runner::exited(0, java.toUtf8() + "\r\n"));
        ToolingContext context;
        context.processRunner = runner;
        AndroidSdkSetup setup(context);
        QVERIFY(awaitTask(setup.windowsJavaIsAvailable()));
    }

    // ---- the bootstrap script ----

    void packagesScriptText()
    {
        // The text ends with a backslash on purpose: it continues the sdkmanager command onto the
        // system image line that the bootstrap script adds after it. Without it, bash would take
        // that line as a command of its own.
        QCOMPARE(
            DeveloperMobileSetupScripts::androidSdkPackagesScript(),
            QStringLiteral("  \"platform-tools\" \\\n  \"tools\" \\\n  \"build-tools;33.0.2\" \\\n"
                           "  \"build-tools;34.0.0\" \\\n  \"build-tools;35.0.0\" \\\n  \"build-tools;36.0.0\" \\\n"
                           "  \"platforms;android-33\" \\\n  \"platforms;android-34\" \\\n"
                           "  \"platforms;android-35\" \\\n  \"platforms;android-36\" \\\n"
                           "  \"ndk;27.0.12077973\" \\\n  \"cmake;3.22.1\" \\\n  \"emulator\" \\"));
    }

    void bootstrapScriptText()
    {
        const QString script = DeveloperMobileSetupScripts::androidSdkBootstrapScript(QString());
        // These options come first so that a failing command, an unset variable or a failure
        // inside a pipe stops the script instead of letting it go on.
        QVERIFY(script.startsWith(QStringLiteral("set -euo pipefail\n")));
        QVERIFY(script.contains(QStringLiteral("DEV_ANDROID_CMDLINE_TOOLS_URL='https://dl.google.com/android/"
                                               "repository/commandlinetools-win-11076708_latest.zip'")));
        // Limits curl to HTTPS for the first request and also for redirects.
        QVERIFY(script.contains(QStringLiteral("curl --proto '=https' --proto-redir '=https' -fsSL")));
        // Pins the whole install command: the package list, directly followed by the system image
        // for the architecture, which bash fills in at run time.
        QVERIFY(script.contains(QStringLiteral("dev_android_run_cli_tool \"$SDKMANAGER\" --install \\\n") +
                                DeveloperMobileSetupScripts::androidSdkPackagesScript() +
                                QStringLiteral("\n  \"system-images;android-35;google_apis;${ANDROID_ABI}\"\n")));
        QVERIFY(script.endsWith(QStringLiteral("echo \"Android SDK bereit unter $SDK_HOME\"\n"
                                               "\"$SDK_HOME/platform-tools/adb.exe\" version")));
        // Without a configured checksum the variable is still assigned, but empty. Under `set -u`,
        // reading a variable that was never assigned would end the script.
        QVERIFY(script.contains(QStringLiteral("DEV_ANDROID_CMDLINE_TOOLS_SHA256=''")));
        // The SDK folder reaches PowerShell as a variable only, never inside its command text.
        const QString envLine =
            script.section(QStringLiteral("powershell.exe -NoProfile -Command '"), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY(script.contains(QStringLiteral("CV_ANDROID_SDK_WIN=\"$(cygpath -w \"$sdk_home\")\" powershell.exe")));
        // `envLine` begins just after the opening quote of the PowerShell command. If that command
        // were missing, `envLine` would be empty and this check would fail.
        QVERIFY(envLine.startsWith(QStringLiteral("$sdk = $env:CV_ANDROID_SDK_WIN;")));
        QVERIFY(!envLine.contains(QStringLiteral("sdk_home")));
        // The last character, the closing quote, is cut off before the search. A single quote
        // anywhere earlier would end bash's quoted string too soon and leave PowerShell with only
        // part of the command.
        QVERIFY(!envLine.left(envLine.size() - 1).contains(QLatin1Char('\'')));
        // Escaped so that brackets in a folder name are matched literally and not as a wildcard
        // pattern.
        QVERIFY(envLine.contains(QStringLiteral("[WildcardPattern]::Escape($dir)")));
    }

    void pinnedChecksumReachesTheScriptOnlyAsHex_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("inScript");
        // 64 hex digits, the length of a SHA-256 digest, in mixed case to show that the script
        // gets them in lower case.
        const QString hex = QStringLiteral("ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
        QTest::newRow("hex, lower-cased") << hex << hex.toLower();
        // A setting that is not a digest is replaced as a whole, not stripped of its odd
        // characters. "invalid" can equal no hex digest, and it stays distinct from the empty
        // value of an unset setting.
        QTest::newRow("quote injection") << QStringLiteral("'; rm -rf ~; '") << QStringLiteral("invalid");
        QTest::newRow("too short") << QStringLiteral("abcd") << QStringLiteral("invalid");
    }

    void pinnedChecksumReachesTheScriptOnlyAsHex()
    {
        QFETCH(QString, setting);
        QFETCH(QString, inScript);
        const QString script = DeveloperMobileSetupScripts::androidSdkBootstrapScript(setting);
        // The search includes both quotes, so the value must match in full and not just begin the
        // same way.
        QVERIFY(script.contains(QStringLiteral("DEV_ANDROID_CMDLINE_TOOLS_SHA256='") + inScript + QLatin1Char('\'')));
    }

    // The script itself, run by bash against fake SDK tools: the second-run path.
    void scriptOnAnSdkThatIsAlreadySetUp_data()
    {
        // `machine` is what the fake uname prints; `abi` is the name expected in the system image
        // package.
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("abi");
        QTest::addColumn<bool>("unknownArchitecture");
        QTest::newRow("x86-64") << "x86_64"
                                << "x86_64" << false;
        QTest::newRow("arm64") << "aarch64"
                               << "arm64-v8a" << false;
        // An architecture the script does not know falls back to x86_64 and says so in the output.
        QTest::newRow("other") << "riscv64"
                               << "x86_64" << true;
    }

    void scriptOnAnSdkThatIsAlreadySetUp()
    {
        QFETCH(QString, machine);
        QFETCH(QString, abi);
        QFETCH(bool, unknownArchitecture);
        const ScriptRun run = runScriptOnPreparedSdk(machine, QString());
        QCOMPARE(run.exitCode, 0);
        // The fake emulator lists this AVD, so the script must report it as present. The last
        // check below is the other half: avdmanager is never called to create it.
        QVERIFY2(run.output.contains(QStringLiteral("AVD corvane_api_35_pixel existiert bereits")),
                 qPrintable(run.output));
        QCOMPARE(run.output.contains(QStringLiteral("Unbekannte Architektur, verwende x86_64")), unknownArchitecture);
        // sdkmanager is already in place, so no command line tools are fetched.
        QVERIFY(!run.output.contains(QStringLiteral("Lade Android Command Line Tools...")));
        // Packages are still installed on a second run. The log's first line of interest starts
        // with the fake's file name, then shows each package as an argument of its own.
        QVERIFY2(run.log.contains(QStringLiteral("sdkmanager.bat [--install] [platform-tools] [tools]")),
                 qPrintable(run.log));
        // The system image comes straight after the last package of the list, which shows that the
        // two parts of the command were joined. For arm64 the log holds "[emulator]
        // [system-images;android-35;google_apis;arm64-v8a]".
        QVERIFY(run.log.contains(QStringLiteral("[emulator] [system-images;android-35;google_apis;") + abi +
                                 QLatin1Char(']')));
        QVERIFY(run.log.contains(QStringLiteral("adb.exe [version]")));
        QVERIFY(!run.log.contains(QStringLiteral("avdmanager")));
    }

    void downloadThatFailsItsChecksumStopsTheScript()
    {
        // The checksum has the length and digits of a real one, so it reaches the script as given.
        // Leaving out the command line tools is what makes the script download.
        const ScriptRun run = runScriptOnPreparedSdk(QStringLiteral("x86_64"), QString(64, QLatin1Char('0')),
                                                     /*withCommandLineTools=*/false);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(QStringLiteral("Prüfsumme der Android Command Line Tools stimmt nicht")),
                 qPrintable(run.output));
        // The fake curl logs every argument except the path after `-o`, which lies in a folder
        // that may differ from run to run. The expected text therefore stops at the URL.
        QVERIFY2(run.log.contains(QStringLiteral("curl [--proto] [=https] [--proto-redir] [=https] [-fsSL] "
                                                 "[https://dl.google.com/android/repository/"
                                                 "commandlinetools-win-11076708_latest.zip]")),
                 qPrintable(run.log));
        // The script must stop before unpacking, not merely report the mismatch at the end.
        QVERIFY(!run.log.contains(QStringLiteral("unzip")));
    }

private:
    // Lays a small SDK and fake programs in a temporary folder, runs the bootstrap script on them
    // and returns what happened. Everything needed is read into the result before returning,
    // because the folder is deleted with `dir`.
    ScriptRun runScriptOnPreparedSdk(const QString &machine, const QString &sha256, bool withCommandLineTools = true)
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString log = root + QStringLiteral("/calls.log");
        const QString sdk = root + QStringLiteral("/sdk");
        const QString bin = root + QStringLiteral("/bin");
        if (withCommandLineTools) {
            loggingScript(sdk + QStringLiteral("/cmdline-tools/latest/bin/sdkmanager.bat"), log);
            loggingScript(sdk + QStringLiteral("/cmdline-tools/latest/bin/avdmanager.bat"), log);
        }
        // Logs to /dev/null, so emulator calls do not show up in the log. The doubled backslashes
        // leave `\r\n` for the script's printf to expand, giving the line ending of a Windows
        // program.
        loggingScript(sdk + QStringLiteral("/emulator/emulator.exe"), QStringLiteral("/dev/null"),
                      "corvane_api_35_pixel\\r\\n");
        loggingScript(sdk + QStringLiteral("/platform-tools/adb.exe"), log);
        // Prints the machine name whatever option it is called with.
        WindowsLikeFolders::touch(bin + QStringLiteral("/uname"), "#!/bin/sh\necho " + machine.toUtf8() + "\n", true);
        // curl writes a file that is no archive; unzip must never see it.
        WindowsLikeFolders::touch(bin + QStringLiteral("/curl"),
                                  "#!/bin/sh\nprintf '%s' curl >> '" + log.toUtf8() +
                                      "'\nfor a in \"$@\"; do case \"$a\" in -o) ;; *) ;; esac; done\n"
                                      "out=''\nprev=''\nfor a in \"$@\"; do if [ \"$prev\" = -o ]; then out=\"$a\"; "
                                      "else printf ' [%s]' \"$a\" >> '" +
                                      log.toUtf8() + "'; fi; prev=\"$a\"; done\necho >> '" + log.toUtf8() +
                                      "'\nprintf 'junk' > \"$out\"\n",
                                  true);
        loggingScript(bin + QStringLiteral("/unzip"), log);

        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The fakes' folder comes first, so uname, curl and unzip resolve to them; the system
        // folders supply the remaining commands. The caller's own PATH is dropped.
        environment.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("ANDROID_HOME"), sdk);
        // A Java of its own, so that the system's Java folder does not come first on PATH.
        environment.insert(QStringLiteral("JAVA_HOME"), WindowsLikeFolders::mkdir(root + QStringLiteral("/jdk")));
        bash.setProcessEnvironment(environment);
        // Errors and normal output arrive in one text, so a failed check can print both.
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"), DeveloperMobileSetupScripts::androidSdkBootstrapScript(sha256)});
        // The QtTest check macros return without a value and cannot be used in a function that
        // returns one, so a run that takes over a minute aborts the test program.
        if (!bash.waitForFinished(60000))
            qFatal("bootstrap script did not finish");
        ScriptRun run;
        run.exitCode = bash.exitCode();
        run.output = QString::fromUtf8(bash.readAll());
        QFile logFile(log);
        if (logFile.open(QIODevice::ReadOnly))
            run.log = QString::fromUtf8(logFile.readAll());
        return run;
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAndroidSdkSetup)
#include "tst_android_sdk_setup.moc"
