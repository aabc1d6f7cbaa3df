/*
 * Runs the platform shell against a scripted process runner, so no real dialog or file manager
 * opens. The tests choose the Windows or the other behaviour by an option, await the shell's task,
 * then read from the runner which program was started and with which arguments. Real files are
 * used where the result depends on what exists on disk. The PowerShell script of the folder picker
 * is compared as text.
 */
#include "core/shell/native_platform_shell.h"
#include "core/shell/native_shell_commands.h"
#include "support/await_task.h"
#include "support/scripted_process_runner.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace core;

namespace {

// The runner is shared with the shell, so a test can script answers beforehand and look at the
// recorded calls afterwards.
NativePlatformShell shellOn(const std::shared_ptr<ScriptedProcessRunner> &runner, bool windows)
{
    NativePlatformShell::Options options;
    options.processRunner = runner;
    options.windows = windows;
    return NativePlatformShell(options);
}

// The separators follow the system the test runs on, not the shell's windows option: on Linux even
// the Windows rows expect forward slashes.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestNativePlatformShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePickerScriptQuotesEveryKindOfSingleQuote()
    {
        // PowerShell takes the curly quotes ‘ ’ ‚ ‛ for single quotes too, so each of them would
        // end a single-quoted string. Doubling the same character keeps it as text: O'Brien‘s
        // becomes O''Brien‘‘s. The blanks around the folder are trimmed before it goes into the
        // script.
        const QString command = folderPickerPowerShellCommand(QStringLiteral("  C:\\Users\\O'Brien‘s  "),
                                                              QStringLiteral("Ordner ’wählen‚ ‛jetzt"));
        QCOMPARE(command,
                 QStringLiteral("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
                                "Add-Type -AssemblyName System.Windows.Forms\n"
                                "$dialog = New-Object System.Windows.Forms.FolderBrowserDialog\n"
                                "$dialog.Description = 'Ordner ’’wählen‚‚ ‛‛jetzt'\n"
                                "$dialog.ShowNewFolderButton = $true\n"
                                "$dialog.SelectedPath = 'C:\\Users\\O''Brien‘‘s'\n"
                                "$owner = New-Object System.Windows.Forms.Form -Property @{TopMost=$true}\n"
                                "$result = $dialog.ShowDialog($owner)\n"
                                "$owner.Dispose()\n"
                                "if ($result -eq [System.Windows.Forms.DialogResult]::OK) { Write-Output "
                                "$dialog.SelectedPath }\n"));
    }

    void thePickerScriptLeavesOutABlankInitialFolder()
    {
        const QString command = folderPickerPowerShellCommand(QStringLiteral("  "), QStringLiteral("Wählen"));
        // The search includes the equals sign because the script still reads SelectedPath at its
        // end to print the choice; just the assignment may be absent.
        QVERIFY(!command.contains(QStringLiteral("SelectedPath =")));
        // Windows Forms dialogs need a single-threaded apartment, hence -STA. The script has to
        // come last, as PowerShell takes all that follows -Command as command text.
        QCOMPARE(folderPickerPowerShellArguments(command),
                 (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-STA"), QStringLiteral("-ExecutionPolicy"),
                              QStringLiteral("Bypass"), QStringLiteral("-Command"), command}));
    }

    void pickDirectoryGivesTheChosenFolder_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<QString>>("expected");
        // The bytes C3 B6 are ö in UTF-8; the line end that PowerShell writes after the path must
        // not become part of it.
        QTest::newRow("chosen, UTF-8") << 0 << QByteArray("C:\\Users\\J\xC3\xB6rg\\Projekte\r\n")
                                       << std::optional(QStringLiteral("C:\\Users\\Jörg\\Projekte"));
        // A cancelled dialog also exits with 0, so the blank output is what tells it from a
        // choice.
        QTest::newRow("cancelled") << 0 << QByteArray("\r\n") << std::optional<QString>();
        // A non-zero exit code outweighs the output, even where that looks like a path.
        QTest::newRow("failed") << 1 << QByteArray("C:\\x") << std::optional<QString>();
    }

    void pickDirectoryGivesTheChosenFolder()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(std::optional<QString>, expected);
        auto runner = std::make_shared<ScriptedProcessRunner>();
        runner->answer(QStringLiteral("powershell"), ScriptedProcessRunner::exited(exitCode, output));
        const NativePlatformShell shell = shellOn(runner, true);
        QCOMPARE(awaitTask(shell.pickDirectory(QStringLiteral("C:\\"), QStringLiteral("Wählen"))), expected);
        QCOMPARE(runner->callCount(QStringLiteral("powershell")), 1);
        // Comparing the last argument with a freshly built script shows that both the initial
        // folder and the title reach the dialog.
        QCOMPARE(runner->calls().first().arguments.last(),
                 folderPickerPowerShellCommand(QStringLiteral("C:\\"), QStringLiteral("Wählen")));
    }

    void pickDirectoryWithoutPowerShellGivesNone()
    {
        // No answer is scripted for powershell, and the shell must turn that into an empty result
        // instead of passing an error to the caller.
        auto runner = std::make_shared<ScriptedProcessRunner>();
        const NativePlatformShell shell = shellOn(runner, true);
        QCOMPARE(awaitTask(shell.pickDirectory(QString(), QString())), std::nullopt);
    }

    void revealFindsTheNearestExistingPlace_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("target"); // relative to the temporary folder
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments"); // "@" stands for the temporary folder
        // Explorer can mark a file inside its folder, so it gets the file's own path after a
        // separate "/select," argument. The other systems open the folder that holds the file.
        QTest::newRow("file, Windows") << true << "a/file.txt" << true << "explorer.exe"
                                       << QStringList{QStringLiteral("/select,"), QStringLiteral("@/a/file.txt")};
        QTest::newRow("file, elsewhere: its folder")
            << false << "a/file.txt" << true << "xdg-open" << QStringList{QStringLiteral("@/a")};
        QTest::newRow("folder, Windows") << true << "a" << true << "explorer" << QStringList{QStringLiteral("@/a")};
        QTest::newRow("folder, elsewhere") << false << "a" << true << "xdg-open" << QStringList{QStringLiteral("@/a")};
        QTest::newRow("missing, parent exists")
            << false << "a/gone.txt" << true << "xdg-open" << QStringList{QStringLiteral("@/a")};
        // The search goes up one level at most: b/c does not exist, so the result is false
        // although the temporary folder above it does.
        QTest::newRow("missing parent too") << false << "b/c/gone.txt" << false << "" << QStringList{};
        QTest::newRow("blank") << false << "" << false << "" << QStringList{};
    }

    void revealFindsTheNearestExistingPlace()
    {
        QFETCH(bool, windows);
        QFETCH(QString, target);
        QFETCH(bool, expected);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("a")));
        QFile file(folder.filePath(QStringLiteral("a/file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto runner = std::make_shared<ScriptedProcessRunner>();
        // Every program answers with exit code 1, yet the rows that find a place expect true.
        runner->on([](const platform::ProcessRequest &) { return ScriptedProcessRunner::exited(1); });
        const NativePlatformShell shell = shellOn(runner, windows);
        // An empty name joined to the temporary folder would give that folder, which exists, so
        // the blank row passes spaces instead.
        const QString path = target.isEmpty() ? QStringLiteral("   ") : folder.filePath(target);
        // Explorer's exit code says nothing; a started file manager counts.
        QCOMPARE(awaitTask(shell.revealPathInFileManager(path)), expected);
        if (program.isEmpty()) {
            // Where no place was found, it is not enough to return false: no program may have been
            // started either.
            QVERIFY(runner->calls().isEmpty());
            return;
        }
        QCOMPARE(runner->calls().size(), 1);
        QCOMPARE(runner->calls().first().program, program);
        QStringList expectedArguments;
        // "@/a" loses its first character and becomes the temporary folder plus "/a", while
        // "/select," has no "@" and stays as it is.
        for (const QString &argument : arguments)
            expectedArguments << (argument.startsWith(QLatin1Char('@')) ? native(folder.path() + argument.mid(1))
                                                                        : argument);
        QCOMPARE(runner->calls().first().arguments, expectedArguments);
    }

    void openCreatesAMissingFolderOnlyWhenAsked()
    {
        QTemporaryDir folder;
        auto runner = std::make_shared<ScriptedProcessRunner>();
        runner->answer(QStringLiteral("xdg-open"), ScriptedProcessRunner::exited(0));
        const NativePlatformShell shell = shellOn(runner, false);
        const QString missing = folder.filePath(QStringLiteral("x/y"));
        // The call without the flag comes first, while the folder is still absent; it must neither
        // create the folder nor start anything.
        QVERIFY(!awaitTask(shell.openPathInFileManager(missing)));
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(runner->calls().isEmpty());
        QVERIFY(awaitTask(shell.openPathInFileManager(missing, true)));
        // Both levels, x and y, were absent, so the shell has to create the parents as well.
        QVERIFY(QFileInfo(missing).isDir());
        QCOMPARE(runner->calls().first().arguments, QStringList{native(missing)});
    }

    void aFileManagerThatDoesNotStartGivesFalse()
    {
        QTemporaryDir folder;
        // The folder exists and the runner has no scripted answer, so the false result can come
        // from the failed start alone.
        auto runner = std::make_shared<ScriptedProcessRunner>();
        const NativePlatformShell shell = shellOn(runner, true);
        QVERIFY(!awaitTask(shell.openPathInFileManager(folder.path())));
    }
};

QTEST_GUILESS_MAIN(TestNativePlatformShell)
#include "tst_native_platform_shell.moc"
