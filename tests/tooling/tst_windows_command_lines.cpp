/*
 * Pins the exact text the command builders return; neither PowerShell nor cmd.exe is started. The
 * table tests come in pairs: the slot ending in _data adds rows, and Qt Test runs the slot of the
 * same name once for each row. The PowerShell rows already hold the built text, while the cmd.exe
 * rows hold the inputs, because two functions are checked against one expected string. The
 * registry script is checked by fragments and their order instead of as a whole.
 */
#include "tooling/windows/windows_command_lines.h"

#include <QtTest>

using namespace tooling::windows_command_lines;

// The Windows command lines, checked as text: PowerShell literals and queries, the uninstall
// registry script, and the cmd.exe command line.
class TestWindowsCommandLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void powerShellTextsDoubleSingleQuotes_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // Inside a single-quoted PowerShell literal two quotes stand for one, so O'Brien's App
        // becomes 'O''Brien''s App'. A lone quote would end the literal early.
        QTest::newRow("by name") << appxInstallLocationByNameCommand("O'Brien's App")
                                 << "(Get-AppxPackage -Name 'O''Brien''s App' | Select-Object -First 1 -ExpandProperty "
                                    "InstallLocation)";
        QTest::newRow("by pattern") << appxInstallLocationByPatternCommand("It's*")
                                    << "(Get-AppxPackage | Where-Object { $_.PackageFullName -like 'It''s*' } | "
                                       "Select-Object -First 1 -ExpandProperty InstallLocation)";
        QTest::newRow("claude filter: key names, then display names")
            << uninstallRegistryFilter({"AnthropicClaude"}, {"Claude*"})
            << "($_.PSChildName -eq 'AnthropicClaude') -or ($_.DisplayName -like 'Claude*')";
        // An empty key list drops its whole group together with the joining -or; an empty pair of
        // parentheses would not parse. The two name patterns share one group, joined by -or.
        QTest::newRow("display names only, quotes doubled")
            << uninstallRegistryFilter({}, {"Bob's*", "ChatGPT"})
            << "($_.DisplayName -like 'Bob''s*' -or $_.DisplayName -like 'ChatGPT')";
    }
    void powerShellTextsDoubleSingleQuotes()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void uninstallScriptReadsTheUserHiveFirst()
    {
        const QString filter = QStringLiteral("($_.DisplayName -like 'Claude*')");
        const QString script = uninstallRegistryScript(filter);
        const auto hkcu = script.indexOf("'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*'");
        const auto hklm = script.indexOf("'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*'");
        // indexOf gives -1 for absent text, so the first check is needed: without it a missing
        // user hive would still count as coming before the machine hive.
        QVERIFY(hkcu >= 0 && hklm > hkcu);
        QVERIFY(script.contains("Get-ItemProperty -Path $key -ErrorAction SilentlyContinue | Where-Object { " + filter +
                                " } | Select-Object -First 1"));
        // The install folder wins over the icon; the icon path loses its ",index" suffix.
        const auto location = script.indexOf("if ($entry.InstallLocation)");
        const auto icon = script.indexOf("if ($entry.DisplayIcon) { Write-Output (($entry.DisplayIcon -split ',')[0])");
        QVERIFY(location >= 0 && icon > location);
    }

    // cmd.exe keeps the program's quotes only in the "/s" form with one more outer pair: in the
    // plain "/c" form a path with &, (, ) or ^ between the quotes loses them, and the command
    // breaks at that character.
    void cmdCommandLineKeepsTheProgramQuoted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // With /s, cmd.exe strips the first and the last quote of the text. Here that leaves
        // "C:\nvm\nvm.exe" list, with the program still quoted.
        QTest::newRow("plain path") << "C:\\nvm\\nvm.exe" << QStringList{"list"} << "\"\"C:\\nvm\\nvm.exe\" list\"";
        QTest::newRow("spaces") << "C:\\Program Files\\nvm\\nvm.exe" << QStringList{"use", "22.14.0"}
                                << "\"\"C:\\Program Files\\nvm\\nvm.exe\" use 22.14.0\"";
        QTest::newRow("ampersand") << "C:\\Users\\Tom & Jerry\\nvm\\nvm.exe" << QStringList{"current"}
                                   << "\"\"C:\\Users\\Tom & Jerry\\nvm\\nvm.exe\" current\"";
        QTest::newRow("parentheses") << "C:\\Program Files (x86)\\nvm\\nvm.exe" << QStringList{"list"}
                                     << "\"\"C:\\Program Files (x86)\\nvm\\nvm.exe\" list\"";
        QTest::newRow("caret") << "C:\\Users\\a^b\\nvm.exe" << QStringList{"version"}
                               << "\"\"C:\\Users\\a^b\\nvm.exe\" version\"";
        // Without arguments no space follows the program, so the text ends in two quotes.
        QTest::newRow("no arguments") << "C:\\nvm\\nvm.exe" << QStringList{} << "\"\"C:\\nvm\\nvm.exe\"\"";
    }
    void cmdCommandLineKeepsTheProgramQuoted()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(cmdQuotedCommandLine(program, arguments), expected);
        // The quoted text must stay one list element after the two switches, identical to what
        // cmdQuotedCommandLine returns.
        QCOMPARE(cmdRunArguments(program, arguments), (QStringList{"/s", "/c", expected}));
    }
};

QTEST_GUILESS_MAIN(TestWindowsCommandLines)
#include "tst_windows_command_lines.moc"
