// The Git Bash script library and the install and removal scripts, run under the real bash
// with fakes for the Windows programs they call.

#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/test_environment.h"

#include "platform/app_error.h"
#include "platform/process.h"
#include "tooling/install/script_library.h"

#include <QtTest>

using namespace tooling;

namespace {

// Outcome of one bash run. The exit code starts at -1, so a run that yields no status cannot pass
// for success.
struct ShellRun
{
    int exitCode = -1;
    QString output;
    // Blank lines and the final newline add no entries, so "a\n\nb\n" gives two lines. Tests that
    // call last() on the result rely on the script having printed something.
    QStringList lines() const { return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs the text with bash -c and waits for it to end. The variables passed here come on top of the
// environment that init() prepared. The absolute path to bash keeps the lookup independent of the
// PATH that the fakes change.
ShellRun runBash(const QString &script, const QHash<QString, std::optional<QString>> &environment = {})
{
    platform::ProcessRequest request;
    request.program = QStringLiteral("/bin/bash");
    request.arguments = {QStringLiteral("-c"), script};
    request.environment = environment;
    request.timeout = std::chrono::seconds(60);
    const platform::ProcessResult result = awaitTask(platform::runProcess(request));
    ShellRun run;
    // A run that did not finish, for example after the timeout, reports -1, which matches none of
    // the statuses the tests expect.
    run.exitCode = result.finished() ? result.exitCode : -1;
    // Standard error is appended after all of standard output, not interleaved. The order of lines
    // across the two streams is therefore not the order in which they were printed, and last()
    // picks an error line if there is one.
    run.output = QString::fromUtf8(result.standardOutput + result.standardError);
    return run;
}

// A file that cannot be opened reads as an empty string, so a missing file fails the content
// checks of the callers instead of stopping here.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A program that runs a little shell script of the test's own (fakes that must act on their
// arguments, like curl writing its -o file).
void writeProgram(const QString &path, const QByteArray &body)
{
    // Callers pass paths such as nvm/v22.14.0/node.exe whose folders do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/bash\n" + body);
    // Closing flushes the script and releases the write handle; Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    // A newly created file has no execute permission, and without it bash could not start the
    // fake.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// What mktemp (default names "tmp.*") left in the temporary folder; the fakes live there too.
QStringList mktempLeftovers(const QString &tempFolder)
{
    // Files, folders and hidden entries all count, because one caller looks for a leftover
    // temporary file and another for a leftover temporary folder.
    return QDir(tempFolder)
        .entryList({QStringLiteral("tmp.*")}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Most tests build a script from library functions plus a line that calls them, run it with
// runBash(), then compare its output, the files it wrote and the calls the fakes recorded. The
// German messages are compared word for word, so rewording one in a script means changing it here
// too.
class InstallScriptsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void everyFunctionIsValidBash();
    void asdfShellPathWritesItsBlockOnce_data();
    void asdfShellPathWritesItsBlockOnce();
    void asdfShellPathLeavesAConfiguredFileAlone();
    void prependUserPathKeepsTheFolderOutOfTheCommand();
    void setUserEnvPassesNameAndValueAsVariables();
    void nvmSymlinkFromSettingsKeepsBlanksInsideThePath();
    void resolveNvmFindsTheExecutable();
    void refreshPathPutsLaterStepsFirst();
    void npmScriptInstallsWithThePinnedNode();
    void npmScriptStopsWithoutThePinnedNode();
    void hvmAlreadyPresentDownloadsNothing();
    void hvmRejectsAnUnknownArchitecture();
    void hvmStopsOnAChecksumMismatch();

private:
    // Both are rebuilt by init() for every test and data row, so no files or recorded calls carry
    // over from one to the next.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeExecutables> m_fakes;
};

// The environment has to exist before the fakes, which live in its temporary folder and are put on
// the PATH it manages.
void InstallScriptsTest::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // mktemp follows TMPDIR, which is what lets mktempLeftovers() find what a script failed to
    // remove.
    m_env->set(QStringLiteral("TMPDIR"), m_env->temp());
    // Values from the machine running the tests would otherwise steer the scripts. The cases that
    // expect status 1 without an nvm depend on NVM_HOME being unset.
    m_env->set(QStringLiteral("NVM_HOME"), std::nullopt);
    m_env->set(QStringLiteral("NVM_SYMLINK"), std::nullopt);
    m_env->set(QStringLiteral("ProgramFiles"), std::nullopt);
    // Shell profile files are written below HOME, so this keeps the real ones of the user
    // untouched.
    m_env->set(QStringLiteral("HOME"), m_env->userProfile());
    m_fakes = std::make_unique<FakeExecutables>();
    // The fake succeeds without doing anything and notes the three variables through which the
    // scripts hand over data, so tests can check them apart from the command line.
    m_fakes->define(QStringLiteral("powershell.exe"),
                    FakeBehaviour(FakeResponse::exit(0))
                        .recordVariables({"CV_USER_PATH_ENTRY", "CV_USER_ENV_NAME", "CV_USER_ENV_VALUE"}));
    // Programs that a test adds to the same folder later, such as curl, are found through this
    // entry as well.
    m_fakes->prependToPath();
}

// Releases in the reverse order of init(), since the fakes were set up inside the environment.
void InstallScriptsTest::cleanup()
{
    m_fakes.reset();
    m_env.reset();
}

// Checks syntax without running anything: after "set -n" bash parses the remaining lines but does
// not execute them, and a syntax error gives a non-zero status.
void InstallScriptsTest::everyFunctionIsValidBash()
{
    const QStringList names = scriptLibraryFunctionNames();
    QVERIFY(names.contains(QStringLiteral("_windows_refresh_path")));
    // The exact count has to be raised or lowered whenever a library function is added or removed.
    QCOMPARE(names.size(), 22);
    for (const QString &name : names) {
        const ShellRun run = runBash(QStringLiteral("set -n\n") + scriptLibraryFunction(name));
        QVERIFY2(run.exitCode == 0, qPrintable(name + QStringLiteral(": ") + run.output));
    }
    // A name containing a path step must be refused with an AppError. Any other exception type is
    // not caught here and fails the test.
    const QString outside = QStringLiteral("../install_scripts");
    bool refused = false;
    try {
        scriptLibraryFunction(outside);
    } catch (const platform::AppError &) {
        refused = true;
    }
    QVERIFY(refused);
}

// Each row gives the SHELL value, the first line of output, the files expected below HOME and one
// line that must be in the written block.
void InstallScriptsTest::asdfShellPathWritesItsBlockOnce_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("blockLine");
    // The text must reach the file unexpanded, because the shell resolves it at startup. With
    // ASDF_DATA_DIR unset or empty it yields $HOME/.asdf/shims.
    const QString posix = QStringLiteral("export PATH=\"${ASDF_DATA_DIR:-$HOME/.asdf}/shims:$PATH\"");
    QTest::newRow("zsh") << "/usr/bin/zsh"
                         << "Standard-Shell: zsh — trage asdf shims in ~/.zshrc ein" << QStringList{".zshrc"} << posix;
    QTest::newRow("fish") << "/usr/bin/fish"
                          << "Standard-Shell: fish — trage asdf shims in config.fish ein"
                          << QStringList{".config/fish/config.fish"} << "    set -gx --prepend PATH $_asdf_shims";
    // Shows that the folder, the .exe ending and the letter case do not stop the shell from being
    // recognised.
    QTest::newRow("pwsh.exe in capitals") << "C:/Program Files/PowerShell/7/PWSH.EXE"
                                          << "Standard-Shell: PowerShell — trage asdf shims in profile.ps1 ein"
                                          << QStringList{".config/powershell/profile.ps1"}
                                          << "$env:PATH = $asdfShims + [IO.Path]::PathSeparator + $env:PATH";
    // Bash needs two files: login shells read .bash_profile, while interactive shells that are not
    // login shells read .bashrc.
    QTest::newRow("bash") << "/bin/bash"
                          << "Standard-Shell: bash — trage asdf shims in ~/.bash_profile und ~/.bashrc ein"
                          << QStringList{".bash_profile", ".bashrc"} << posix;
    // An unlisted shell falls back to ~/.profile, and the message names it by the last part of its
    // path.
    QTest::newRow("other") << "/bin/dash"
                           << "Standard-Shell: dash — trage asdf shims in ~/.profile ein" << QStringList{".profile"}
                           << posix;
}

// Runs the same script twice against one home folder: the first run must write the block, the
// second must recognise it and leave a single copy.
void InstallScriptsTest::asdfShellPathWritesItsBlockOnce()
{
    QFETCH(QString, shell);
    QFETCH(QString, message);
    QFETCH(QStringList, files);
    QFETCH(QString, blockLine);
    const QString script = scriptLibraryFunction(QStringLiteral("_cv_asdf_ensure_shell_path")) +
        QStringLiteral("\n_cv_asdf_ensure_shell_path");
    const QString home = m_env->userProfile();
    const ShellRun first = runBash(script, {{QStringLiteral("SHELL"), shell}});
    QCOMPARE(first.exitCode, 0);
    // The whole output is compared, so a stray warning on either stream fails the test. For bash
    // this makes three lines: the message, then .bash_profile, then .bashrc.
    QStringList expected{message};
    for (const QString &file : files)
        expected << QStringLiteral("asdf shims PATH in %1/%2 eingetragen").arg(home, file);
    QCOMPARE(first.lines(), expected);
    for (const QString &file : files) {
        const QString content = readFile(home + QLatin1Char('/') + file);
        // The line breaks on both sides require the marker to fill a line of its own.
        QVERIFY(content.contains(QStringLiteral("\n# asdf shims (Application Corvane)\n")));
        QVERIFY2(content.contains(blockLine), qPrintable(content));
    }

    const ShellRun second = runBash(script, {{QStringLiteral("SHELL"), shell}});
    expected = QStringList{message};
    for (const QString &file : files)
        expected << QStringLiteral("asdf shims PATH bereits in %1/%2").arg(home, file);
    QCOMPARE(second.lines(), expected);
    for (const QString &file : files)
        QCOMPARE(readFile(home + QLatin1Char('/') + file).count(QStringLiteral("# asdf shims (Application Corvane)")),
                 1);
    // The block's temporary file does not stay behind.
    QCOMPARE(mktempLeftovers(m_env->temp()), QStringList());
}

// The user's line has neither the marker comment nor the export form that the function writes, yet
// it must count as configured. Detection therefore cannot rest on the marker alone.
void InstallScriptsTest::asdfShellPathLeavesAConfiguredFileAlone()
{
    const QString zshrc = m_env->userProfile() + QStringLiteral("/.zshrc");
    const QByteArray own = "path+=(\"$HOME/.asdf/shims\")\n";
    QFile file(zshrc);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(own);
    file.close();
    const ShellRun run = runBash(scriptLibraryFunction(QStringLiteral("_cv_asdf_ensure_shell_path")) +
                                     QStringLiteral("\n_cv_asdf_ensure_shell_path"),
                                 {{QStringLiteral("SHELL"), QStringLiteral("/bin/zsh")}});
    QVERIFY(run.lines().last().startsWith(QStringLiteral("asdf shims PATH bereits in ")));
    QCOMPARE(readFile(zshrc).toUtf8(), own);
}

// The folder name must travel as data in a variable. Pasted into the PowerShell text, its quote
// would end the string and the rest would run as commands.
void InstallScriptsTest::prependUserPathKeepsTheFolderOutOfTheCommand()
{
    const QString function = scriptLibraryFunction(QStringLiteral("_windows_prepend_user_path"));
    // An empty folder is a successful no-op that does not even start PowerShell.
    QCOMPARE(runBash(function + QStringLiteral("\n_windows_prepend_user_path ''")).exitCode, 0);
    QCOMPARE(m_fakes->callCount(QStringLiteral("powershell.exe")), 0);

    // Holds a quote, a semicolon and a command substitution, so it would break naive quoting in
    // bash as well as in PowerShell. bashSingleQuoted() brings it through the test's own bash line
    // unchanged.
    const QString folder = QStringLiteral("C:\\Users\\o'brien\\x'; Remove-Item -Recurse C:\\; '$(whoami)");
    const ShellRun withFolder =
        runBash(function + QStringLiteral("\n_windows_prepend_user_path ") + bashSingleQuoted(folder));
    QCOMPARE(withFolder.exitCode, 0);
    const QList<FakeCall> calls = m_fakes->calls(QStringLiteral("powershell.exe"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().environment.value(QStringLiteral("CV_USER_PATH_ENTRY")), std::optional<QString>(folder));
    QCOMPARE(calls.first().arguments.mid(0, 2), (QStringList{"-NoProfile", "-Command"}));
    // The fragment leaves out the apostrophe on purpose: a folder pasted in with its quote
    // doubled, as o''brien, would still be found.
    QVERIFY(!calls.first().arguments.last().contains(QStringLiteral("brien")));
    QVERIFY(calls.first().arguments.last().contains(QStringLiteral("$env:CV_USER_PATH_ENTRY")));
}

void InstallScriptsTest::setUserEnvPassesNameAndValueAsVariables()
{
    const QString function = scriptLibraryFunction(QStringLiteral("_windows_set_user_env"));
    QCOMPARE(runBash(function + QStringLiteral("\n_windows_set_user_env NVM_HOME ''")).exitCode, 0);
    QCOMPARE(m_fakes->callCount(QStringLiteral("powershell.exe")), 0);
    // In bash, two quotes in a row close one string and open the next, so 'C:\it''s\nvm' arrives
    // as C:\its\nvm, without an apostrophe. Backslashes stay literal inside single quotes.
    QCOMPARE(runBash(function + QStringLiteral("\n_windows_set_user_env NVM_HOME 'C:\\it''s\\nvm'")).exitCode, 0);
    const FakeCall call = m_fakes->calls(QStringLiteral("powershell.exe")).first();
    QCOMPARE(call.environment.value(QStringLiteral("CV_USER_ENV_NAME")),
             std::optional<QString>(QStringLiteral("NVM_HOME")));
    QCOMPARE(call.environment.value(QStringLiteral("CV_USER_ENV_VALUE")),
             std::optional<QString>(QStringLiteral("C:\\its\\nvm")));
}

// The function must set NVM_SYMLINK in the calling shell, which is why the echo runs in the same
// script. "$?" there still holds the function's status.
void InstallScriptsTest::nvmSymlinkFromSettingsKeepsBlanksInsideThePath()
{
    // The answer is fixed whatever the input, so the conversion itself is not tested; the
    // arguments checked below show what was read from the settings.
    m_fakes->define(QStringLiteral("cygpath"), FakeResponse::output("/c/Program Files/nodejs\n"));
    const QString nvmHome = m_env->appData() + QStringLiteral("/nvm");
    QDir().mkpath(nvmHome);
    QFile settings(nvmHome + QStringLiteral("/settings.txt"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // Covers an upper-case key, two blanks before the value, one blank after it and Windows line
    // ends. All of these must go, while the blank in "Program Files" stays.
    settings.write("root: C:\\nvm\r\nPATH:  C:\\Program Files\\nodejs \r\n");
    settings.close();
    const ShellRun run =
        runBash(scriptLibraryFunction(QStringLiteral("_windows_read_nvm_symlink_from_settings")) +
                    QStringLiteral("\n_windows_read_nvm_symlink_from_settings; echo \"$?:$NVM_SYMLINK\""),
                {{QStringLiteral("NVM_HOME"), nvmHome}});
    QCOMPARE(run.lines(), QStringList{QStringLiteral("0:/c/Program Files/nodejs")});
    QCOMPARE(m_fakes->calls(QStringLiteral("cygpath")).first().arguments,
             (QStringList{"-u", "C:\\Program Files\\nodejs"}));

    // Without NVM_HOME the function fails with status 1 and prints nothing, as the output is the
    // echoed status alone.
    const ShellRun unset = runBash(scriptLibraryFunction(QStringLiteral("_windows_read_nvm_symlink_from_settings")) +
                                   QStringLiteral("\n_windows_read_nvm_symlink_from_settings; echo \"$?\""));
    QCOMPARE(unset.lines(), QStringList{QStringLiteral("1")});
}

void InstallScriptsTest::resolveNvmFindsTheExecutable()
{
    // The last line prints status, command and home separated by bars, so an empty value stays
    // visible: "1||" means failure with both variables empty.
    const QString script = joinScriptParts({scriptLibraryFunction(QStringLiteral("_windows_refresh_path")),
                                            scriptLibraryFunction(QStringLiteral("_windows_resolve_nvm")),
                                            QStringLiteral("_windows_resolve_nvm; echo \"$?|$NVM_CMD|$NVM_HOME\"")});
    // runBash() puts standard error last, so the message standing before the status line must have
    // come from standard output.
    const ShellRun missing = runBash(script);
    QCOMPARE(
        missing.lines(),
        (QStringList{"nvm-windows nicht gefunden. Bitte Terminal neu starten oder NVM erneut installieren.", "1||"}));

    writeProgram(m_env->localAppData() + QStringLiteral("/nvm/nvm.exe"), "exit 0\n");
    const QString home = m_env->localAppData() + QStringLiteral("/nvm");
    // arg() replaces both occurrences of %1, so the command and NVM_HOME must point to the same
    // folder.
    QCOMPARE(runBash(script).lines(), QStringList{QStringLiteral("0|%1/nvm.exe|%1").arg(home)});
}

// Every step puts its folder in front of PATH, so the step that runs last wins the lookup.
// Reordering the steps changes which npm or nvm is found.
void InstallScriptsTest::refreshPathPutsLaterStepsFirst()
{
    const ShellRun run = runBash(scriptPrelude() + QStringLiteral("\necho \"$PATH\""),
                                 {{QStringLiteral("ProgramFiles"), QStringLiteral("D:\\Programme")}});
    const QString path = run.lines().last();
    const QString local = m_env->localAppData();
    const QString roaming = m_env->appData();
    QVERIFY2(path.startsWith(roaming + QStringLiteral("/npm:") + roaming + QStringLiteral("/nvm:") + local +
                             QStringLiteral("/cv-cli:") + local + QStringLiteral("/hvm:")),
             qPrintable(path));
    // D:\Programme must become /d/Programme, with a lower-case drive and forward slashes. The Dart
    // folder stays on /c even though ProgramFiles points elsewhere. The leading colon shows that
    // these entries follow the ones above.
    QVERIFY(path.contains(QStringLiteral(":/d/Programme/nodejs:/d/Programme/nvm:/c/Program Files/Dart/dart-sdk/bin:")));
}

void InstallScriptsTest::npmScriptInstallsWithThePinnedNode()
{
    const QString nvmHome = m_env->appData() + QStringLiteral("/nvm");
    writeProgram(nvmHome + QStringLiteral("/nvm.exe"), "exit 0\n");
    writeProgram(nvmHome + QStringLiteral("/v22.14.0/node.exe"), "echo v22.14.0\n");
    const QString log = m_env->root() + QStringLiteral("/npm.log");
    // Appending keeps both npm calls in order. The logged variable must be "*", which tells MSYS2
    // not to rewrite any argument as a Windows path.
    writeProgram(nvmHome + QStringLiteral("/v22.14.0/npm.cmd"),
                 "echo \"$MSYS2_ARG_CONV_EXCL $*\" >> " + bashSingleQuoted(log).toUtf8() + "\necho 10.9.2\n");
    const ShellRun run = runBash(npmInstallScript(QStringLiteral("@openai/codex")));
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QCOMPARE(readFile(log), QStringLiteral("* --version\n* install -g @openai/codex\n"));
}

// nvm reports success here although no v22.14.0 folder exists, so its exit status alone must not
// be taken as proof. The script ends with 127, the shell's status for a command not found.
void InstallScriptsTest::npmScriptStopsWithoutThePinnedNode()
{
    writeProgram(m_env->appData() + QStringLiteral("/nvm/nvm.exe"), "exit 0\n");
    const ShellRun run = runBash(npmInstallScript(QStringLiteral("@openai/codex")));
    QCOMPARE(run.exitCode, 127);
    QCOMPARE(run.lines().last(), QStringLiteral("Node.js 22.14.0 konnte nicht aktiviert werden"));
}

void InstallScriptsTest::hvmAlreadyPresentDownloadsNothing()
{
    writeProgram(m_env->localAppData() + QStringLiteral("/hvm/hvm.exe"), "echo \"hvm v0.15.0\"\n");
    // Defined so that a call could be counted, and so that a mistaken download would not reach the
    // network.
    m_fakes->define(QStringLiteral("curl"), FakeResponse::exit(0));
    const ShellRun run = runBash(hvmInstallScript());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines(), QStringList{QStringLiteral("hvm v0.15.0")});
    QCOMPARE(m_fakes->callCount(QStringLiteral("curl")), 0);
}

// The architecture has to be checked before the download starts, hence the count of zero for curl.
void InstallScriptsTest::hvmRejectsAnUnknownArchitecture()
{
    m_fakes->define(QStringLiteral("uname"), FakeResponse::output("mips64\n"));
    m_fakes->define(QStringLiteral("curl"), FakeResponse::exit(0));
    const ShellRun run = runBash(hvmInstallScript());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.lines().last(), QStringLiteral("Nicht unterstützte Architektur: mips64"));
    QCOMPARE(m_fakes->callCount(QStringLiteral("curl")), 0);
}

// A download whose digest differs from the pin must end the script before unpacking, leaving
// neither hvm.exe nor temporary files.
void InstallScriptsTest::hvmStopsOnAChecksumMismatch()
{
    m_fakes->define(QStringLiteral("uname"), FakeResponse::output("x86_64\n"));
    m_fakes->define(QStringLiteral("unzip"), FakeResponse::exit(0));
    const QString log = m_env->root() + QStringLiteral("/curl.log");
    // Logs one argument per line, then walks through the arguments and writes "tampered" to the
    // path that follows -o. A fixed response could not create that file.
    writeProgram(m_fakes->binDir() + QStringLiteral("/curl"),
                 "printf '%s\\n' \"$@\" > " + bashSingleQuoted(log).toUtf8() +
                     "\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then printf 'tampered' > \"$2\"; fi; shift; done\n");
    HvmArchivePins pins;
    // Has the length of a SHA-256 digest in hex, so the script fails on the comparison and not on
    // a malformed pin.
    pins.amd64Sha256 = QString(64, QLatin1Char('a'));
    const ShellRun run = runBash(hvmInstallScript(pins));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.lines().last().startsWith(QStringLiteral("Prüfsumme des hvm-Archivs stimmt nicht")),
             qPrintable(run.output));
    QCOMPARE(m_fakes->callCount(QStringLiteral("unzip")), 0);
    QVERIFY(!QFileInfo::exists(m_env->localAppData() + QStringLiteral("/hvm/hvm.exe")));
    const QStringList curlArguments = readFile(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // These options limit curl to HTTPS, both for the first request and for redirects.
    QCOMPARE(curlArguments.mid(0, 4), (QStringList{"--proto", "=https", "--proto-redir", "=https"}));
    // x86_64 from uname must select the archive named amd64.
    QVERIFY(curlArguments.contains(
        QStringLiteral("https://github.com/jmooring/hvm/releases/download/v0.15.0/hvm-windows-amd64.zip")));
    // The download's temporary folder is gone as well.
    QCOMPARE(mktempLeftovers(m_env->temp()), QStringList());
}

// Starts the tests without a GUI application, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(InstallScriptsTest)
#include "tst_install_scripts.moc"
