/*
 * Copies a helper program into folders with awkward names, starts it through cmd.exe and checks
 * that it received its arguments unchanged. Each table row supplies a folder and an argument list;
 * cmdRunArguments turns them into the command line, and the helper echoes what it got to standard
 * output for the comparison.
 */
#include "platform/process.h"
#include "support/await_task.h"
#include "tooling/windows/windows_command_lines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using platform::ProcessRequest;
using platform::RunningProcess;

// The cmd.exe command line run by the system's own cmd.exe: a program whose path holds the
// characters cmd.exe treats specially must start, and get its arguments unchanged.
class TestCmdLineWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first four rows put spaces or characters special to cmd.exe into the path; the last
    // checks that an empty argument list adds nothing.
    void programStartsWherePlainQuotingBreaks_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("spaces") << "Program Files\\nvm" << QStringList{"use", "22.14.0"};
        QTest::newRow("ampersand") << "Tom & Jerry\\nvm" << QStringList{"current"};
        QTest::newRow("parentheses") << "Program Files (x86)\\nvm" << QStringList{"list"};
        QTest::newRow("caret") << "a^b" << QStringList{"version"};
        QTest::newRow("no arguments") << "plain" << QStringList{};
    }
    void programStartsWherePlainQuotingBreaks()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        // QFile::copy creates no folders, so the path must exist first.
        QVERIFY(QDir().mkpath(dir.filePath(folder)));
        const QString program = QDir::toNativeSeparators(dir.filePath(folder + "\\nvm.exe"));
        QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(CORVANE_WIN_TEST_HELPER), program));

        ProcessRequest request;
        request.program = QStringLiteral("cmd.exe");
        // The leading "args" selects the helper's echo mode and is not echoed itself: for "use",
        // "22.14.0" it prints just those two lines.
        request.arguments = tooling::windows_command_lines::cmdRunArguments(program, QStringList{"args"} + arguments);
        request.verbatimLastArgument = true;
        const platform::ProcessResult result = awaitTask(RunningProcess::start(std::move(request))->result());
        // Everything the run left behind, for a failure that does not come back when run again.
        QVERIFY2(result.succeeded(),
                 qPrintable(QStringLiteral("outcome %1, exit code %2, error \"%3\", out \"%4\", err \"%5\"")
                                .arg(int(result.outcome))
                                .arg(result.exitCode)
                                .arg(result.errorText, QString::fromUtf8(result.standardOutput),
                                     QString::fromUtf8(result.standardError))));
        // Skipping empty parts drops the piece after the final newline, and trimming removes a
        // carriage return. An empty argument or outer spaces would be lost too, so the rows use
        // neither.
        QStringList seen = QString::fromUtf8(result.standardOutput).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
        for (QString &line : seen)
            line = line.trimmed();
        QCOMPARE(seen, arguments);
    }
};

QTEST_GUILESS_MAIN(TestCmdLineWin)
#include "tst_cmd_line_win.moc"
