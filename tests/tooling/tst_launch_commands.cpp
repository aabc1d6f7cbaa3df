/*
 * Compares the strings that the launch helpers build from a tool name or folder with fixed
 * expected texts, without starting a program or touching a file. The URL and Git Bash path checks
 * are table-driven, with a _data slot feeding rows to the slot of the same name.
 */
#include "tooling/launch/launch_commands.h"

#include <QtTest>

using namespace tooling;

class TestLaunchCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The scheme and the parameter name depend on the tool: codex takes path=, claude takes
    // folder=. A blank becomes %20, not a plus sign.
    void desktopUrls_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("codex with blanks") << "codex-desktop"
                                           << "C:\\My Projects\\a b"
                                           << "codex://threads/new?path=C%3A%5CMy%20Projects%5Ca%20b";
        // These marks must stay as they are, while the slash is encoded as %2F.
        QTest::newRow("claude keeps unreserved marks") << "claude-desktop"
                                                       << "/p/a-b_c.d!~*'()"
                                                       << "claude://code/new?folder=%2Fp%2Fa-b_c.d!~*'()";
        QTest::newRow("shell and url metacharacters") << "claude-desktop"
                                                      << "x&y%z$`#?=+"
                                                      << "claude://code/new?folder=x%26y%25z%24%60%23%3F%3D%2B";
        // Encoding works on UTF-8 bytes, so this one letter becomes two escapes.
        QTest::newRow("utf-8") << "codex-desktop" << QString::fromUtf8("ü") << "codex://threads/new?path=%C3%BC";
    }

    void desktopUrls()
    {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(launch_commands::desktopAppUrl(executable, folder), std::optional<QString>(expected));
    }

    // Other tools give an empty optional, not an empty URL.
    void noUrlForOtherTools()
    {
        QVERIFY(!launch_commands::desktopAppUrl(QStringLiteral("code"), QStringLiteral("/p")));
    }

    // Only a drive prefix is rewritten, D: becoming /d. UNC and relative paths just get forward
    // slashes.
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
        // Inside single quotes PowerShell reads '' as one quote, so the semicolon stays part of
        // the path.
        QCOMPARE(launch_commands::powerShellSetLocationCommand(QStringLiteral("C:\\it's; rm -r x")),
                 QStringLiteral("Set-Location -LiteralPath 'C:\\it''s; rm -r x'"));
    }
};

QTEST_GUILESS_MAIN(TestLaunchCommands)
#include "tst_launch_commands.moc"
