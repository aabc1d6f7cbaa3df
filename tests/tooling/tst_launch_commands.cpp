#include "tooling/launch/launch_commands.h"

#include <QProcess>
#include <QtTest>

using namespace tooling;

class TestLaunchCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void desktopUrls_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("codex with blanks") << "codex-desktop"
                                           << "C:\\My Projects\\a b"
                                           << "codex://threads/new?path=C%3A%5CMy%20Projects%5Ca%20b";
        QTest::newRow("claude keeps unreserved marks") << "claude-desktop"
                                                       << "/p/a-b_c.d!~*'()"
                                                       << "claude://code/new?folder=%2Fp%2Fa-b_c.d!~*'()";
        QTest::newRow("shell and url metacharacters") << "claude-desktop"
                                                      << "x&y%z$`#?=+"
                                                      << "claude://code/new?folder=x%26y%25z%24%60%23%3F%3D%2B";
        QTest::newRow("utf-8") << "codex-desktop" << QString::fromUtf8("ü") << "codex://threads/new?path=%C3%BC";
    }

    void desktopUrls()
    {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(launch_commands::desktopAppUrl(executable, folder), std::optional<QString>(expected));
    }

    void noUrlForOtherTools()
    {
        QVERIFY(!launch_commands::desktopAppUrl(QStringLiteral("code"), QStringLiteral("/p")));
    }

    void gitBashPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("drive D") << "D:\\work\\proj"
                                 << "/d/work/proj";
        QTest::newRow("upper drive") << "C:/x"
                                     << "/c/x";
        QTest::newRow("UNC") << "\\\\server\\share\\p"
                             << "//server/share/p";
        QTest::newRow("relative") << "a\\b"
                                  << "a/b";
    }

    void gitBashPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(launch_commands::toGitBashPath(path), expected);
    }

    // The folder stays one literal string: a quote in its name cannot end it.
    void powerShellLocation()
    {
        QCOMPARE(launch_commands::powerShellSetLocationCommand(QStringLiteral("C:\\it's; rm -r x")),
                 QStringLiteral("Set-Location -LiteralPath 'C:\\it''s; rm -r x'"));
    }
    // cmd.exe sees constant text only; every outside value is in a variable it expands once.
    void cmdInvocations_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("variables");
        const QString folder = QStringLiteral("C:\\p\\a&b %PATH% ^!x!");
        QTest::newRow("editor")
            << 0 << "\"\"%CORVANE_LAUNCH_PROGRAM%\" --disable-workspace-trust \"%CORVANE_LAUNCH_FOLDER%\"\""
            << QStringList{"CORVANE_LAUNCH_PROGRAM=C:\\bin\\code.cmd", "CORVANE_LAUNCH_FOLDER=" + folder};
        QTest::newRow("interactive")
            << 1 << "\"start \"\" /D \"%CORVANE_LAUNCH_FOLDER%\" cmd.exe /d /v:off /k ^\"%^CORVANE_LAUNCH_PROGRAM%^\"\""
            << QStringList{"CORVANE_LAUNCH_PROGRAM=C:\\bin\\code.cmd", "CORVANE_LAUNCH_FOLDER=" + folder};
        QTest::newRow("url") << 2 << "\"start \"\" \"%CORVANE_LAUNCH_URL%\"\""
                             << QStringList{"CORVANE_LAUNCH_URL=codex://threads/new?path=a%26b"};
        QTest::newRow("git bash")
            << 3 << "\"start \"\" \"%CORVANE_LAUNCH_PROGRAM%\" --login -i -c \"eval \\\"$CORVANE_LAUNCH_SCRIPT\\\"\"\""
            << QStringList{"CORVANE_LAUNCH_PROGRAM=C:\\Git\\bin\\bash.exe", "CORVANE_LAUNCH_SCRIPT=echo \"&\""};
        QTest::newRow("powershell")
            << 4
            << "\"start \"\" \"%CORVANE_LAUNCH_PROGRAM%\" -NoExit -NoProfile -Command \"Set-Location -LiteralPath "
               "$env:CORVANE_LAUNCH_FOLDER\"\""
            << QStringList{"CORVANE_LAUNCH_PROGRAM=powershell.exe", "CORVANE_LAUNCH_FOLDER=" + folder};
    }
    void cmdInvocations()
    {
        QFETCH(int, kind);
        QFETCH(QString, commandLine);
        QFETCH(QStringList, variables);
        const QString folder = QStringLiteral("C:\\p\\a&b %PATH% ^!x!");
        launch_commands::CmdInvocation invocation;
        switch (kind) {
        case 0:
            invocation = launch_commands::editorLaunch("C:\\bin\\code.cmd", {"--disable-workspace-trust"}, folder);
            break;
        case 1:
            invocation = launch_commands::interactiveToolLaunch("C:\\bin\\code.cmd", folder);
            break;
        case 2:
            invocation = launch_commands::urlLaunch("codex://threads/new?path=a%26b");
            break;
        case 3:
            invocation = launch_commands::gitBashTerminalLaunch("C:\\Git\\bin\\bash.exe", "echo \"&\"");
            break;
        default:
            invocation = launch_commands::powerShellTerminalLaunch("powershell.exe", folder);
        }
        QCOMPARE(invocation.arguments, (QStringList{"/d", "/v:off", "/s", "/c", commandLine}));
        QStringList actual;
        for (auto it = invocation.environment.cbegin(); it != invocation.environment.cend(); ++it)
            actual << it.key() + u'=' + it.value();
        actual.sort();
        variables.sort();
        QCOMPARE(actual, variables);
    }

    // The folder reaches bash as one literal word, whatever it holds.
    void bashQuotingWithRealBash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "/c/p";
        QTest::newRow("quote") << "it's";
        QTest::newRow("metacharacters") << "a b&c;$(echo pwned)`id`\"$HOME\"\\n*";
    }
    void bashQuotingWithRealBash()
    {
        QFETCH(QString, text);
        QProcess bash;
        bash.start("bash", {"-c", "printf %s " + launch_commands::bashSingleQuoted(text)});
        QVERIFY(bash.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()), text);
    }

    void gitBashTerminalScript()
    {
        QCOMPARE(launch_commands::gitBashTerminalScript("  _windows_refresh_path() { :; }\n_windows_refresh_path\n",
                                                        "D:\\it's here"),
                 QStringLiteral("_windows_refresh_path() { :; }\n_windows_refresh_path; cd '/d/it'\\''s here' || "
                                "exit 1; exec bash -i"));
    }
};

QTEST_GUILESS_MAIN(TestLaunchCommands)
#include "tst_launch_commands.moc"
