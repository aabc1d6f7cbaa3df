/*
 * Checks the text and decisions that the git setup rests on: the scope block written into a git
 * config, its replacement inside existing content, the hook script, the credential helper command,
 * regex patterns for config values, validity labels and which URLs may carry a token. The
 * functions under test take plain values and return strings, bytes or a bool, so no git process or
 * config file is involved. Expected text is spelled out literally, so a change of one blank or
 * line feed in the output shows up as a failure. The two block constants below serve as the new
 * and the outdated state in the replacement tests.
 */
#include "tooling/git/git_config_files.h"
#include "tooling/git/gitlab_access.h"

#include <QtTest>

using namespace tooling;

namespace {

// Has no line feed at its end, so rows that expect a finished file add "\n" themselves. The
// condition ends in "/ws/" although the root is passed as "/ws".
const QString kBlock = QStringLiteral("# BEGIN application-corvane workspace git scope\n"
                                      "[includeIf \"gitdir:/ws/\"]\n"
                                      "\tpath = /cfg/workspace-git.config\n"
                                      "# END application-corvane workspace git scope");
// Differs from kBlock in the gitdir line alone. Replacing it shows that a block is recognised by
// its shape, even when it names another workspace folder.
const QString kOldBlock = QStringLiteral("# BEGIN application-corvane workspace git scope\n"
                                         "[includeIf \"gitdir:/old/\"]\n"
                                         "\tpath = /cfg/workspace-git.config\n"
                                         "# END application-corvane workspace git scope");

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, and the names given to QFETCH must match those
// given to addColumn.
class TestGitConfigFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scopeBlockIsTheFourLines()
    {
        QCOMPARE(git_files::buildGitScopeBlock(QStringLiteral("/ws"), QStringLiteral("/cfg/workspace-git.config")),
                 kBlock);
        // A root that already ends with "/" gets no second one.
        QCOMPARE(git_files::buildGitScopeBlock(QStringLiteral("/ws/"), QStringLiteral("/cfg/workspace-git.config")),
                 kBlock);
    }

    // A folder name must not be able to end the quoted condition or the value early.
    void scopeBlockQuotesWhatGitWouldReadOtherwise_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("pathLine");
        // The quote gets one backslash, from the quoting of the condition. The bracket gets one as
        // a pattern literal, which the quoting then doubles, so "]" ends up behind two.
        QTest::newRow("quote and bracket")
            << QStringLiteral("/a\"]b") << QStringLiteral("/c/x.config")
            << QStringLiteral("[includeIf \"gitdir:/a\\\"\\\\]b/\"]") << QStringLiteral("\tpath = /c/x.config");
        // Escaped once as a pattern literal, then once more for the quotes.
        QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("/c/x.config")
                                   << QStringLiteral("[includeIf \"gitdir:/a\\\\\\\\b/\"]")
                                   << QStringLiteral("\tpath = /c/x.config");
        // The folder condition is a glob pattern, so brackets, "*" and "?" are escaped to stand
        // for themselves. The path value is no pattern, which is why "[x]" stays as it is there.
        QTest::newRow("wildcard characters")
            << QStringLiteral("/Projects [2024]/*?") << QStringLiteral("/c/[x].config")
            << QStringLiteral("[includeIf \"gitdir:/Projects \\\\[2024\\\\]/\\\\*\\\\?/\"]")
            << QStringLiteral("\tpath = /c/[x].config");
        // In an unquoted git config value "#" and ";" start a comment, so the path would be cut to
        // "/c". Quotes around the value keep it whole.
        QTest::newRow("comment characters in the path")
            << QStringLiteral("/ws") << QStringLiteral("/c#1;x/y.config")
            << QStringLiteral("[includeIf \"gitdir:/ws/\"]") << QStringLiteral("\tpath = \"/c#1;x/y.config\"");
        QTest::newRow("quote in the path")
            << QStringLiteral("/ws") << QStringLiteral("/c\"x/y.config")
            << QStringLiteral("[includeIf \"gitdir:/ws/\"]") << QStringLiteral("\tpath = \"/c\\\"x/y.config\"");
        // Git keeps single blanks inside an unquoted value, so a blank alone is no reason for
        // quotes.
        QTest::newRow("blank inside stays plain")
            << QStringLiteral("/my ws") << QStringLiteral("/c d/y.config")
            << QStringLiteral("[includeIf \"gitdir:/my ws/\"]") << QStringLiteral("\tpath = /c d/y.config");
    }
    void scopeBlockQuotesWhatGitWouldReadOtherwise()
    {
        QFETCH(QString, root);
        QFETCH(QString, config);
        QFETCH(QString, header);
        QFETCH(QString, pathLine);
        const QStringList lines = git_files::buildGitScopeBlock(root, config).split(QLatin1Char('\n'));
        // Must come before the at() calls, which need an existing index. QCOMPARE leaves the slot
        // on a mismatch, so a shorter result fails here instead of asserting in Qt.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(1), header);
        QCOMPARE(lines.at(2), pathLine);
    }

    void lineBreakInAFolderIsRefused()
    {
        // With the break let through, "[core]" would begin a section of its own. The second call
        // covers the value side, where the text after the break would become another "path" entry.
        QVERIFY_THROWS_EXCEPTION(platform::AppError,
                                 git_files::buildGitScopeBlock(QStringLiteral("/ws\n[core]"), QStringLiteral("/c")));
        QVERIFY_THROWS_EXCEPTION(platform::AppError,
                                 git_files::buildGitScopeBlock(QStringLiteral("/ws"), QStringLiteral("/c\npath=/x")));
    }

    void replacingTheBlock_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString b = kBlock;
        QTest::newRow("empty") << QString() << b + "\n";
        QTest::newRow("only blanks") << QStringLiteral(" \n\t\n") << b + "\n";
        // Blank lines at both ends of the existing text go, then one blank line separates it from
        // the appended block.
        QTest::newRow("content without block")
            << QStringLiteral("\n[user]\n\tname = Me\n\n") << "[user]\n\tname = Me\n\n" + b + "\n";
        // The gaps next to the block become one blank line on either side: the line of two blanks
        // above is emptied and the two blank lines below shrink to one. The blank line at the very
        // end of the file is not next to the block and stays.
        QTest::newRow("block in the middle")
            << "[user]\n\tname = Me\n  \n" + kOldBlock + "\n\n\n[core]\n\teditor = vim\n\n"
            << "[user]\n\tname = Me\n\n" + b + "\n\n[core]\n\teditor = vim\n\n";
        QTest::newRow("text after the block without line feed") << kOldBlock + "\n[core]" << b + "\n\n[core]\n";
        QTest::newRow("block last is unchanged") << "[user]\n\tname = Me\n\n" + b + "\n"
                                                 << "[user]\n\tname = Me\n\n" + b + "\n";
        QTest::newRow("block alone") << kOldBlock << b + "\n";
        // In this order the markers enclose nothing, so both lines are kept as ordinary text and
        // the block is appended.
        QTest::newRow("end marker before begin marker")
            << "# END application-corvane workspace git scope\n# BEGIN application-corvane workspace git scope\n"
            << "# END application-corvane workspace git scope\n# BEGIN application-corvane workspace git scope\n\n" +
                b + "\n";
        // A marker that does not open or close the app's four lines is the developer's text.
        QTest::newRow("stray end marker above the block")
            << "# END application-corvane workspace git scope\n[user]\n\tname = Me\n\n" + kOldBlock + "\n"
            << "# END application-corvane workspace git scope\n[user]\n\tname = Me\n\n" + b + "\n";
        QTest::newRow("stray begin marker above the developer's text")
            << "# BEGIN application-corvane workspace git scope\n[alias]\n\tco = checkout\n\n" + kOldBlock
            << "# BEGIN application-corvane workspace git scope\n[alias]\n\tco = checkout\n\n" + b + "\n";
        // This is four lines long as well, so counting lines between markers is not enough: the
        // two inner lines must look like the app's own.
        QTest::newRow("markers around other lines")
            << "# BEGIN application-corvane workspace git scope\n[alias]\n\tco = checkout\n"
               "# END application-corvane workspace git scope\n"
            << "# BEGIN application-corvane workspace git scope\n[alias]\n\tco = checkout\n"
               "# END application-corvane workspace git scope\n\n" +
                b + "\n";
        // mid(2) drops the "# " of the old block's first line, leaving "BEGIN ...". Neither that
        // line nor the one starting with "x" is a whole marker line, so nothing is replaced.
        QTest::newRow("markers inside lines")
            << "x # BEGIN application-corvane workspace git scope\n" + kOldBlock.mid(2) + "\n"
            << "x # BEGIN application-corvane workspace git scope\n" + kOldBlock.mid(2) + "\n\n" + b + "\n";
        // Blanks at a line's ends, which trimming the file's ends could take away, do not decide.
        QTest::newRow("blanks beside the markers")
            << "[a]\n  " + QString(kOldBlock).replace("scope\n[", "scope \n[") + "\f\n[b]\n"
            << "[a]\n\n" + b + "\n\n[b]\n";
        // The second block keeps its "/old/" condition. The final line feed is added because the
        // text after the first block lacks one.
        QTest::newRow("only the first block")
            << kOldBlock + "\n\n[x]\n\n" + kOldBlock << b + "\n\n[x]\n\n" + kOldBlock + "\n";
        // Carriage returns in the gaps around the block are dropped with the other blanks, while
        // the one ending "[b]" belongs to the developer's text and remains.
        QTest::newRow("carriage returns around") << "[a]\r\n\r\n" + kOldBlock + "\r\n[b]\r\n"
                                                 << "[a]\n\n" + b + "\n\n[b]\r\n";
    }
    void replacingTheBlock()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // The block passed in is the same for all rows; where a row starts with kOldBlock, the
        // result must carry "/ws/" in its place.
        const QString result = git_files::replaceGitScopeBlock(before, kBlock);
        QCOMPARE(result, after);
        // A second run with the same block changes nothing.
        QCOMPARE(git_files::replaceGitScopeBlock(result, kBlock), result);
    }

    void pathForms()
    {
        QCOMPARE(git_files::normalizePathForGitConfig(QStringLiteral("/a/b")), QStringLiteral("/a/b"));
        // A relative path is resolved against the current directory, since git would otherwise
        // read it relative to something else, such as the config file's folder.
        QCOMPARE(git_files::normalizePathForGitConfig(QStringLiteral("rel/x")),
                 QDir::currentPath() + QStringLiteral("/rel/x"));
        // Git takes a gitdir pattern ending in "/" to cover everything below that folder; without
        // the slash, repositories inside the workspace would not match.
        QCOMPARE(git_files::normalizeGitdirPath(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
        QCOMPARE(git_files::normalizeGitdirPath(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
    }

    void preCommitHookText()
    {
        // The whole script is compared, line feeds included. Without cv the hook exits with 1,
        // which makes git refuse the commit; otherwise exec hands over the process, so the exit
        // code of the check becomes that of the hook.
        QCOMPARE(git_files::preCommitHookContent(),
                 QByteArray("#!/bin/sh\n"
                            "set -e\n"
                            "if ! command -v cv >/dev/null 2>&1; then\n"
                            "  echo \"cv CLI is not installed.\" >&2\n"
                            "  exit 1\n"
                            "fi\n"
                            "exec cv git pre-commit check\n"));
    }

    // Git hands the helper to a shell: a path with shell characters is quoted for it.
    void credentialHelper_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("helper");
        QTest::newRow("plain") << QStringLiteral("/h/.config/application-corvane/workspace-git-credentials")
                               << QStringLiteral(
                                      "store --file /h/.config/application-corvane/workspace-git-credentials");
        QTest::newRow("blank") << QStringLiteral("/John Doe/c") << QStringLiteral("store --file '/John Doe/c'");
        QTest::newRow("command substitution")
            << QStringLiteral("/x$(touch y)/c") << QStringLiteral("store --file '/x$(touch y)/c'");
        // Inside single quotes a shell has no escape, so the quoted part is closed, an escaped
        // quote is added and a new quoted part begins: o'neil becomes o'\''neil.
        QTest::newRow("single quote") << QStringLiteral("/o'neil/c") << QStringLiteral("store --file '/o'\\''neil/c'");
    }
    void credentialHelper()
    {
        QFETCH(QString, path);
        QFETCH(QString, helper);
        QCOMPARE(git_files::credentialHelperFor(path), helper);
    }

    void originsAndHosts()
    {
        // Blanks around the key and all three slashes at its end are removed.
        QCOMPARE(git_files::originForKey(QStringLiteral(" https://git.x.example/// ")),
                 QStringLiteral("https://git.x.example"));
        // The port is left out of the host. Null input and text that parses as a mere relative
        // path both give an empty string.
        QCOMPARE(git_files::hostOf(QStringLiteral("https://git.x.example:8443/")), QStringLiteral("git.x.example"));
        QCOMPARE(git_files::hostOf(QString()), QString());
        QCOMPARE(git_files::hostOf(QStringLiteral("no-host")), QString());
    }

    // The unset of a legacy value must match that value only, never a developer's own.
    void valuePatterns()
    {
        // Unescaped, "." would match any character and "+" would mean repetition. The anchors stop
        // a longer value that merely contains this one from matching.
        QCOMPARE(git_files::exactValuePattern(QStringLiteral("a.b+c@x.example")),
                 QStringLiteral("^a\\.b\\+c@x\\.example$"));
        // Git reads a leading "!" in a value pattern as negation, which would select all the other
        // values. Put in brackets it is an ordinary character, also in the unanchored form below.
        QCOMPARE(git_files::exactValuePattern(QStringLiteral("!neg")), QStringLiteral("^[!]neg$"));
        QCOMPARE(git_files::containsValuePattern(QStringLiteral("!neg")), QStringLiteral("[!]neg"));
        QCOMPARE(git_files::containsValuePattern(QStringLiteral("/p(1)/c")), QStringLiteral("/p\\(1\\)/c"));
    }

    void remainingValidity_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("past") << qint64(-1) << QStringLiteral("abgelaufen");
        // The largest fitting unit is used and rounded down: 30 hours are 1.25 days, hence one
        // day, and 90 minutes give one hour. Singular and plural have different words.
        QTest::newRow("30 hours") << qint64(30 * 3600) << QStringLiteral("1 Tag");
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << QStringLiteral("3 Tage");
        QTest::newRow("90 minutes") << qint64(90 * 60) << QStringLiteral("1 Stunde");
        QTest::newRow("5 hours") << qint64(5 * 3600) << QStringLiteral("5 Stunden");
        QTest::newRow("20 seconds") << qint64(20) << QStringLiteral("1 Minute");
        // Zero seconds left does not yet count as expired, and anything under a minute is shown as
        // one minute rather than zero.
        QTest::newRow("now") << qint64(0) << QStringLiteral("1 Minute");
        QTest::newRow("59 minutes 50 seconds") << qint64(59 * 60 + 50) << QStringLiteral("59 Minuten");
    }
    void remainingValidity()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, label);
        // Read once and used for both arguments, so the difference is exactly the row's seconds
        // however long the test takes.
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(GitlabAccess::remainingValidityLabel(now.addSecs(seconds), now), label);
    }

    // The token only ever travels over https, or to this computer.
    void tokenDestinations_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://git.x.example/api/v4") << true;
        QTest::newRow("http") << QStringLiteral("http://git.x.example/api/v4") << false;
        QTest::newRow("http loopback") << QStringLiteral("http://127.0.0.1:8080/api/v4") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/api/v4") << true;
        // The host merely begins with the loopback address, so the comparison has to cover the
        // whole host and not a prefix.
        QTest::newRow("http lookalike") << QStringLiteral("http://127.0.0.1.evil.example/api/v4") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("no host") << QStringLiteral("/api/v4") << false;
    }
    void tokenDestinations()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(GitlabAccess::mayCarryToken(QUrl(url)), allowed);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGitConfigFiles)
#include "tst_git_config_files.moc"
