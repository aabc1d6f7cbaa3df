#include "platform/url_opener.h"
#include "support/await_task.h"
#include "support/scripted_process_runner.h"
#include "support/test_environment.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/progress/tool_install_session.h"
#include "tooling/support/secret_redaction.h"
#include "tooling/support/support_debug_service.h"
#include "windows_like_folders.h"

#include <QtTest>

using namespace tooling;
using State = core::DeveloperToolInstallState;

namespace {

const QString kPlantedToken = QStringLiteral("glpat-PLANTEDsecret123");

const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 250));

SupportDebugService::Options fixedOptions()
{
    SupportDebugService::Options options;
    options.appVersionLabel = [] { return QStringLiteral("1.4.0 (77)"); };
    options.osVersion = [] { return QStringLiteral("Windows 11 Pro 23H2"); };
    options.localeName = [] { return QStringLiteral("de_DE"); };
    options.now = [] { return kNow; };
    options.supportAddress = QStringLiteral("support@example.test");
    options.secretValues = [] { return QStringList{kPlantedToken}; };
    return options;
}

// A queue whose log times step one second from 14:00:00, and an operation the test drives.
struct QueueWithTask
{
    QueueWithTask()
        : queue(ToolInstallQueueService::Options{
              [this] { return QDateTime(QDate(2026, 3, 1), QTime(14, 0, 0)).addSecs(clock++); }})
    {
    }

    ToolInstallTaskPtr enqueue(const QString &id, const QString &label)
    {
        core::DeveloperToolStatus tool;
        tool.executable = id;
        return queue.enqueue(
            label, [this] { return producer.session(); }, tool);
    }

    int clock = 0;
    ToolInstallSessionProducer producer;
    ToolInstallQueueService queue;
};

QString lineAfter(const QString &text, const QString &prefix)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

QString mailBody(const QUrl &url)
{
    const QString query = url.query(QUrl::FullyEncoded);
    const QString encoded = query.section(QStringLiteral("&body="), 1);
    return QUrl::fromPercentEncoding(encoded.toLatin1());
}

} // namespace

class TestSupportDebugService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportAndMailForTwentyFiveEntries()
    {
        QueueWithTask q;
        const ToolInstallTaskPtr task = q.enqueue(QStringLiteral("docker"), QStringLiteral("Docker Desktop"));
        for (int i = 1; i <= 24; ++i)
            q.producer.running(QStringLiteral("Zeile %1").arg(i, 2, 10, QLatin1Char('0')));
        q.producer.finish(State::failure, QStringLiteral("Zeile 25"));
        QTRY_VERIFY(task->isFinished());
        QCOMPARE(task->log().size(), 25);

        const SupportDebugService service(fixedOptions());
        const QString report = service.buildDebugReport(*task);
        QStringList expected{
            QStringLiteral("Application Corvane – Corvane App Debug-Report"),
            QString(50, QLatin1Char('=')),
            QStringLiteral("Erstellt am: 2026-03-01T14:05:09.250"),
            QStringLiteral("App-Version: 1.4.0 (77)"),
            QStringLiteral("Betriebssystem: windows"),
            QStringLiteral("OS-Version: Windows 11 Pro 23H2"),
            QStringLiteral("Locale: de_DE"),
            QString(),
            QStringLiteral("Tool: Docker Desktop (docker)"),
            QStringLiteral("Status: failure"),
            QStringLiteral("Gestartet: ") + task->startedAt()->toString(Qt::ISODateWithMs),
            QStringLiteral("Beendet: ") + task->finishedAt()->toString(Qt::ISODateWithMs),
            QString(),
            QStringLiteral("Installationsprotokoll:"),
            QString(50, QLatin1Char('-')),
        };
        for (int i = 1; i <= 25; ++i) {
            const QString time = task->log().at(i - 1).time.toString(Qt::ISODateWithMs).section(QLatin1Char('T'), 1);
            expected << QStringLiteral("[%1] [%2] Zeile %3")
                            .arg(time, i == 25 ? QStringLiteral("failure") : QStringLiteral("running"))
                            .arg(i, 2, 10, QLatin1Char('0'));
        }
        QCOMPARE(report.split(QLatin1Char('\n')), expected);

        const QUrl mail = service.buildMailtoUri(QStringLiteral("C:\\Users\\dev\\debug.txt"), *task);
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), QStringLiteral("support@example.test"));
        QStringList body{
            QStringLiteral("Hallo Support-Team,"),
            QString(),
            QStringLiteral(
                "bei der Installation von \"Docker Desktop\" in der Corvane App ist ein Fehler aufgetreten."),
            QString(),
            QStringLiteral("App-Version: 1.4.0 (77)"),
            QStringLiteral("System: windows (Windows 11 Pro 23H2)"),
            QStringLiteral("Tool: Docker Desktop (docker)"),
            QString(),
            QStringLiteral("Debug-Datei (bitte als Anhang beifügen):"),
            QStringLiteral("C:\\Users\\dev\\debug.txt"),
            QString(),
            QStringLiteral("Letzte Log-Zeilen:"),
        };
        for (int i = 6; i <= 25; ++i)
            body << QStringLiteral("- Zeile %1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(mailBody(mail).split(QLatin1Char('\n')), body);

        const QByteArray encoded = mail.toEncoded();
        QVERIFY2(
            encoded.startsWith("mailto:support@example.test?subject=Corvane%20App%3A%20Installation%20fehlgeschlagen"
                               "%20%E2%80%93%20Docker%20Desktop&body=Hallo%20Support-Team%2C%0A%0Abei%20der"),
            encoded.constData());
        QVERIFY(!encoded.contains('+'));
    }

    void taskCancelledWhileQueued()
    {
        QueueWithTask q;
        const ToolInstallTaskPtr running = q.enqueue(QStringLiteral("git"), QStringLiteral("Git"));
        const ToolInstallTaskPtr waiting = q.enqueue(QStringLiteral("docker"), QStringLiteral("Docker"));
        q.queue.cancel(waiting);
        QCOMPARE(waiting->status(), ToolInstallTaskStatus::cancelled);

        const QString report = SupportDebugService(fixedOptions()).buildDebugReport(*waiting);
        QCOMPARE(lineAfter(report, QStringLiteral("Gestartet: ")), QStringLiteral("-"));
        QCOMPARE(lineAfter(report, QStringLiteral("Beendet: ")), waiting->finishedAt()->toString(Qt::ISODateWithMs));
        QCOMPARE(lineAfter(report, QStringLiteral("Status: ")), QStringLiteral("cancelled"));
        QVERIFY(report.endsWith(QString(50, QLatin1Char('-'))));
        q.producer.finish(State::success, QStringLiteral("ok"));
        QTRY_VERIFY(running->isFinished());
    }

    void reportFileNames_data()
    {
        QTest::addColumn<QString>("toolId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "android-sdk"
                               << "debug-android-sdk-2026-03-01T14-05-09.txt";
        QTest::newRow("blank") << "android sdk"
                               << "debug-android_sdk-2026-03-01T14-05-09.txt";
        QTest::newRow("dot") << "node.js"
                             << "debug-node_js-2026-03-01T14-05-09.txt";
        QTest::newRow("path parts") << "../..\\x"
                                    << "debug-______x-2026-03-01T14-05-09.txt";
        QTest::newRow("umlaut") << "grüße"
                                << "debug-gr__e-2026-03-01T14-05-09.txt";
    }

    void reportFileNames()
    {
        QFETCH(QString, toolId);
        QFETCH(QString, expected);
        QCOMPARE(SupportDebugService::reportFileName(toolId, kNow), expected);
    }

    void writesAnOwnerOnlyReportWithSecretsMasked()
    {
        WindowsLikeFolders folders;
        QueueWithTask q;
        const ToolInstallTaskPtr task = q.enqueue(QStringLiteral("git lab"), QStringLiteral("GitLab ") + kPlantedToken);
        q.producer.running(QStringLiteral("Klonen: https://oauth2:") + kPlantedToken +
                           QStringLiteral("@gitlab.example/a.git"));
        q.producer.running(QStringLiteral("GET https://host/api?private_token=abc123def&page=2"));
        q.producer.running(QStringLiteral("Token ") + kPlantedToken + QStringLiteral(" abgelehnt"));
        q.producer.finish(State::failure, QStringLiteral("Fehlgeschlagen"));
        QTRY_VERIFY(task->isFinished());

        const SupportDebugService service(fixedOptions());
        const QString path = awaitTask(service.writeDebugReport(*task));
        QCOMPARE(
            path,
            p(folders.profile(), ".config", "application-corvane", "support", "debug-git_lab-2026-03-01T14-05-09.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QVERIFY(!written.contains(kPlantedToken));
        QVERIFY(!written.contains(QStringLiteral("abc123def")));
        QVERIFY(written.contains(QStringLiteral("Klonen: https://***@gitlab.example/a.git")));
        QVERIFY(written.contains(QStringLiteral("private_token=***&page=2")));
        QVERIFY(written.contains(QStringLiteral("Token *** abgelehnt")));
        const QFileDevice::Permissions permissions = file.permissions();
        QVERIFY(
            !(permissions &
              (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)));

        const QUrl mail = service.buildMailtoUri(path, *task);
        const QString everything = QUrl::fromPercentEncoding(mail.toEncoded());
        QVERIFY(!everything.contains(kPlantedToken));
        QVERIFY(!everything.contains(QStringLiteral("abc123def")));
        QVERIFY(everything.contains(QStringLiteral("- Token *** abgelehnt")));

        // A second report in the same second is a new file, not a replacement.
        const QString second = awaitTask(service.writeDebugReport(*task));
        QVERIFY(second != path);
        QVERIFY(QFileInfo::exists(path));
    }

    void supportFolderWithoutProfile()
    {
        TestEnvironment env;
        env.set(QStringLiteral("USERPROFILE"), std::nullopt);
        QCOMPARE(SupportDebugService::supportFolder(), p(".", ".config", "application-corvane", "support"));
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user and password") << "https://user:secret@host/x"
                                           << "https://***@host/x";
        QTest::newRow("token as user") << "git clone http://tok3n@h/r.git"
                                       << "git clone http://***@h/r.git";
        QTest::newRow("query names") << "u?access_token=a&api_key=b&X-Amz-Signature=c&code=d&password=e&x=f"
                                     << "u?access_token=***&api_key=***&X-Amz-Signature=***&code=***&password=***&x=f";
        QTest::newRow("known secret anywhere") << "Bearer glpat-PLANTEDsecret123."
                                               << "Bearer ***.";
        // Whatever is glued to the scheme, the user info after "://" goes.
        QTest::newRow("scheme after _") << "_https://oauth2:secret@host/x"
                                        << "_https://***@host/x";
        QTest::newRow("scheme after a digit") << "1https://oauth2:secret@host/x"
                                              << "1https://***@host/x";
        QTest::newRow("scheme after a word and _") << "x_https://oauth2:secret@host/x"
                                                   << "x_https://***@host/x";
        // A lone surrogate elsewhere in the line must not blind the patterns to the rest of it.
        QTest::newRow("lone surrogates around") << QString(QChar(0xDBB7)) + "https://user:secret@host/?token=t " +
                QChar(0xDF7D) << QString(QChar(0xDBB7)) + "https://***@host/?token=*** " + QChar(0xDF7D);
        QTest::newRow("e-mail stays") << "dev@example.com"
                                      << "dev@example.com";
        QTest::newRow("ordinary text stays") << "Schlüssel fehlt"
                                             << "Schlüssel fehlt";
    }

    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(redactSecrets(text, {kPlantedToken, QStringLiteral("ab")}), expected);
    }

    // What one mask leaves or joins must not bring back another secret.
    void maskingNeverBringsASecretBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("hidden");
        QTest::newRow("secret holding the mask") << "xx***yzyz" << QStringList{"x***yz"} << "x***yz";
        QTest::newRow("secret across an address")
            << "https://user:hunter22@host" << QStringList{"s://us"} << "hunter22";
        QTest::newRow("secret inside another") << "pre-abcdefgh-post" << QStringList{"cdefgh", "abcdefgh"} << "ab";
    }
    void maskingNeverBringsASecretBack()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, secrets);
        QFETCH(QString, hidden);
        const QString redacted = redactSecrets(text, secrets);
        QVERIFY2(!redacted.contains(hidden), qPrintable(redacted));
        QVERIFY(redacted.contains(QStringLiteral("***")));
    }

    void mailBodyCut_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short stays") << "abc" << 3 << "abc";
        QTest::newRow("cut with marker") << "abcdef" << 4 << "abcd\n…";
        QTest::newRow("pair kept whole") << QStringLiteral("ab\U0001F600cd") << 3 << "ab\n…";
        QTest::newRow("pair inside the limit")
            << QStringLiteral("ab\U0001F600cd") << 4 << QStringLiteral("ab\U0001F600\n…");
    }

    void mailBodyCut()
    {
        QFETCH(QString, body);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(SupportDebugService::cutMailBody(body, limit), expected);
    }

    void longLogIsCutAtTheLimit()
    {
        QueueWithTask q;
        const ToolInstallTaskPtr task = q.enqueue(QStringLiteral("docker"), QStringLiteral("Docker"));
        for (int i = 0; i < 20; ++i)
            q.producer.running(QString(150, QChar(u'ä')));
        q.producer.finish(State::failure, QStringLiteral("x"));
        QTRY_VERIFY(task->isFinished());
        const QString body = mailBody(SupportDebugService(fixedOptions()).buildMailtoUri(QStringLiteral("f"), *task));
        QCOMPARE(body.size(), 1802);
        QVERIFY(body.endsWith(QStringLiteral("\n…")));
    }

    void revealSelectsTheFileInExplorer()
    {
        auto runner = std::make_shared<ScriptedProcessRunner>();
        runner->answer(QStringLiteral("explorer.exe"), ScriptedProcessRunner::exited(1));
        SupportDebugService::Options options = fixedOptions();
        options.processRunner = runner;
        options.selectInExplorer = true;
        const QString file = QDir::temp().absoluteFilePath(QStringLiteral("report.txt"));
        QVERIFY(awaitTask(SupportDebugService(options).revealInFileManager(file)));
        QCOMPARE(runner->callsTo(QStringLiteral("explorer.exe")).first().arguments,
                 (QStringList{QStringLiteral("/select,"), QDir::toNativeSeparators(file)}));

        runner->answer(QStringLiteral("explorer.exe"), ScriptedProcessRunner::failedToStart());
        QVERIFY(!awaitTask(SupportDebugService(options).revealInFileManager(file)));
    }

    void revealOpensTheFolderElsewhere()
    {
        QUrl opened;
        platform::UrlOpener::setHandler([&opened](const QUrl &url) {
            opened = url;
            return true;
        });
        SupportDebugService::Options options = fixedOptions();
        options.selectInExplorer = false;
        const QString file = QDir::temp().absoluteFilePath(QStringLiteral("report.txt"));
        QVERIFY(awaitTask(SupportDebugService(options).revealInFileManager(file)));
        platform::UrlOpener::setHandler({});
        QCOMPARE(opened, QUrl::fromLocalFile(QDir::tempPath()));
    }
};

QTEST_GUILESS_MAIN(TestSupportDebugService)
#include "tst_support_debug_service.moc"
