#include "core/crash/endpoint.h"
#include "core/crash/envelope.h"
#include "core/crash/error_report.h"
#include "core/crash/report_scrubber.h"
#include "core/logger.h"
#include "platform/app_error.h"

#include <QJsonDocument>
#include <QtTest>
#include <algorithm>
#include <stdexcept>

using namespace core;

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {
struct NotAnException
{ };
} // namespace

// The pure parts of crash reporting: the endpoint, the envelope's form, what an error report
// says and what it leaves out.
class TestCrashReportText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesEndpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("envelopeUrl");
        QTest::addColumn<QString>("key");

        QTest::newRow("designed form")
            << "https://0123456789abcdef0123456789abcdef@o1.ingest.example.io/4508123456789012" << true
            << "https://o1.ingest.example.io/api/4508123456789012/envelope/"
            << "0123456789abcdef0123456789abcdef";
        QTest::newRow("http with port") << "http://abc@127.0.0.1:8123/42" << true
                                        << "http://127.0.0.1:8123/api/42/envelope/"
                                        << "abc";
        QTest::newRow("path prefix") << "https://abc@host.example/relay/42" << true
                                     << "https://host.example/relay/api/42/envelope/"
                                     << "abc";
        // The legacy secret part must not travel anywhere.
        QTest::newRow("key with legacy secret")
            << "https://abc:s3cret@host.example/42" << true << "https://host.example/api/42/envelope/"
            << "abc";
        QTest::newRow("padded") << "  https://abc@host.example/42\t" << true << "https://host.example/api/42/envelope/"
                                << "abc";
        QTest::newRow("no key") << "https://host.example/42" << false << ""
                                << "";
        QTest::newRow("no project") << "https://abc@host.example/" << false << ""
                                    << "";
        QTest::newRow("project not numeric") << "https://abc@host.example/proj" << false << ""
                                             << "";
        QTest::newRow("other scheme") << "ftp://abc@host.example/42" << false << ""
                                      << "";
        QTest::newRow("query") << "https://abc@host.example/42?x=1" << false << ""
                               << "";
        QTest::newRow("placeholder") << "not-configured" << false << ""
                                     << "";
        QTest::newRow("empty") << "" << false << ""
                               << "";
    }
    void parsesEndpoints()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, envelopeUrl);
        QFETCH(QString, key);
        const auto endpoint = crash::Endpoint::parse(text);
        QCOMPARE(endpoint.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(endpoint->envelopeUrl().toString(), envelopeUrl);
        QCOMPARE(endpoint->publicKey(), key);
        QVERIFY(!endpoint->envelopeUrl().toString().contains(key));
        QVERIFY(!endpoint->envelopeUrl().toString().contains(QStringLiteral("s3cret")));
        const QByteArray auth = endpoint->authHeader();
        QVERIFY(auth.startsWith("Sentry "));
        QVERIFY(auth.contains("sentry_version=7"));
        QVERIFY(auth.contains("sentry_client=corvane-crash/1.0"));
        QVERIFY(auth.contains("sentry_key=" + key.toLatin1()));
        QVERIFY(!auth.contains("s3cret"));
    }

    // Queries, fragments and user parts of URLs carry tokens, codes and passwords.
    void removesUrlSecrets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no url") << "[main] plain failure"
                                << "[main] plain failure";
        QTest::newRow("query") << "[auth] GET https://api.example/token?code=abc&state=x failed"
                               << "[auth] GET https://api.example/token failed";
        QTest::newRow("fragment") << "[sso] back at http://127.0.0.1:5000/cb#access_token=xyz."
                                  << "[sso] back at http://127.0.0.1:5000/cb";
        QTest::newRow("user and password") << "clone https://oauth2:glpat-123@git.example/group/repo.git"
                                           << "clone https://git.example/group/repo.git";
        QTest::newRow("two urls") << "a https://x.example/?t=1 b http://y.example/p?q=2 c"
                                  << "a https://x.example/ b http://y.example/p c";
        QTest::newRow("quoted") << "url \"https://x.example/a?t=1\" bad"
                                << "url \"https://x.example/a\" bad";
        QTest::newRow("lone surrogate before") << QChar(0xDBB7) + QStringLiteral(" https://u:pw@x.example/a?t=1")
                                               << QStringLiteral("\uFFFD https://x.example/a");
        QTest::newRow("at sign in path stays") << "https://x.example/@user/p?t=1"
                                               << "https://x.example/@user/p";
    }
    void removesUrlSecrets()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(crash::withoutUrlSecrets(text), expected);
    }

    // The user's folders give way to placeholders, whichever separator and letter case the
    // text uses; a longer name that only begins like a folder stays.
    void replacesTheUsersFolders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("temp folder, forward slashes")
            << "cannot create a download folder in C:/Users/alice.doe/AppData/Local/Temp: Access is denied"
            << "cannot create a download folder in %TEMP%: Access is denied";
        QTest::newRow("app data, backslashes and other case")
            << "cannot write c:\\users\\Alice.Doe\\AppData\\Roaming\\application-corvane\\code-server-instances.json"
            << "cannot write %APPDATA%\\application-corvane\\code-server-instances.json";
        QTest::newRow("profile, without its drive") << "git failed in /Users/alice.doe/workspace/api."
                                                    << "git failed in %USERPROFILE%/workspace/api.";
        QTest::newRow("local app data") << "C:\\Users\\alice.doe\\AppData\\Local\\Programs\\x.exe"
                                        << "%LOCALAPPDATA%\\Programs\\x.exe";
        QTest::newRow("home folder") << "open /home/alice/.config/application-corvane failed"
                                     << "open %HOME%/.config/application-corvane failed";
        QTest::newRow("beside a lone surrogate")
            << QStringLiteral("open /home/alice/x ") + QChar(0xDBB7) << QStringLiteral("open %HOME%/x \uFFFD");
        QTest::newRow("longer name stays") << "C:\\Users\\alice.doe2\\x and /home/alice-old/y"
                                           << "C:\\Users\\alice.doe2\\x and /home/alice-old/y";
    }
    void replacesTheUsersFolders()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QHash<QString, QString> env{{"USERPROFILE", "C:\\Users\\alice.doe"},
                                          {"APPDATA", "C:\\Users\\alice.doe\\AppData\\Roaming"},
                                          {"LOCALAPPDATA", "C:\\Users\\alice.doe\\AppData\\Local"},
                                          {"TEMP", "C:\\Users\\alice.doe\\AppData\\Local\\Temp\\"},
                                          {"HOME", "/home/alice"},
                                          // Never a placeholder for everything: relative folders and roots stay out.
                                          {"TMP", "C:\\"},
                                          {"TMPDIR", "."}};
        const auto scrubber = crash::ReportScrubber::fromEnvironment([&env](const QString &name) {
            return env.contains(name) ? std::optional<QString>(env.value(name)) : std::nullopt;
        });
        QCOMPARE(scrubber.scrub(text), expected);
    }

    // Secrets are masked by their shape wherever they stand; what a report needs to name
    // (checksums, ids, numbers, names made of words) stays.
    void masksTokenShapedText_data()
    {
        const QString jwt = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1MSIsImV4cCI6MTc2NjAwMDAwMH0.c2lnbmF0dXJl");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("JWT inside a URL path")
            << "request to https://api.example/auth/session/" + jwt + "/refresh failed"
            << "request to https://api.example/auth/session/[Filtered]/refresh failed";
        QTest::newRow("JWT alone") << "Bearer " + jwt << "Bearer [Filtered]";
        QTest::newRow("bootstrap token echoed by the backend")
            << "Workspace bootstrap token Zx8kP2mQ9vL4tR7wY1nB5cD3 is not valid"
            << "Workspace bootstrap token [Filtered] is not valid";
        QTest::newRow("token as a JSON value") << R"({"bootstrapToken":"k3j4h5g6f7d8s9a0"})"
                                               << R"({"bootstrapToken":"[Filtered]"})";
        QTest::newRow("password") << "password=hunter2hunter2"
                                  << "password=[Filtered]";
        QTest::newRow("GitLab token") << "fatal: glpat-9MDsw0wqgsw77R9ZJoVM rejected"
                                      << "fatal: [Filtered] rejected";
        QTest::newRow("long random run") << "refresh 8ZsyUzw5UUNHrJcgLqKyjps9pIYqeKrRMFLtfXdBeJo refused"
                                         << "refresh [Filtered] refused";
        QTest::newRow("lower-case random run") << "agent yky8laz0go6smyuk98kggkh3qvwfpg1k gone"
                                               << "agent [Filtered] gone";
        QTest::newRow("standard base64 with slashes")
            << "key S3FRd5yod6o6OCD5lZx1O8fnpaPy6a8Ysz6sHk/B7KvsEFK05XlgR2BDEonHtuAF="
            << "key [Filtered]";

        const QString sha = QStringLiteral("c28839a45cddaf1282c0d839705bc6fa20dee685b7ae3ade9b8746c5cc938ce7");
        QTest::newRow("beside a lone surrogate") << QStringLiteral("password=hunter2hunter2 ") + QChar(0xDF7D)
                                                 << QStringLiteral("password=[Filtered] \uFFFD");

        QTest::newRow("checksums stay") << "Checksum mismatch: expected " + sha + ", got " + sha.toUpper() + "."
                                        << "Checksum mismatch: expected " + sha + ", got " + sha.toUpper() + ".";
        const QStringList kept{
            QStringLiteral("commit 2e0530aabb92aa420265039a2e871a06f23636c6 not found"),
            QStringLiteral("project 123e4567-e89b-12d3-a456-426614174000 of organization 4508123456789012"),
            QStringLiteral("core::TokenRefreshRefusedException at QAbstractSocket2ConnectionRefusedError"),
            QStringLiteral("OIDC-Tokenantwort ohne JWT."),
            QStringLiteral("the token endpoint answered 503"),
            QStringLiteral("container cv-code-server-my-project-2024-frontend-application stopped"),
            QStringLiteral("/tmp/corvane-app-windows-update-1734350000000.ps1 and corvane-app-update-Ab12Cd"),
            QStringLiteral("x86_64-linux-gnu/libQt6Network_x86_64-linux-gnu.so.6"),
            QStringLiteral("GET /my/organizations/o1/projects: remote_development_network_access"),
            QStringLiteral("Die Verbindung zum Backend unter https://api.example konnte nicht hergestellt werden."),
        };
        for (const QString &text : kept)
            QTest::newRow(qPrintable(QStringLiteral("stays: ") + text.left(40))) << text << text;
    }
    void masksTokenShapedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(crash::withoutTokens(text), expected);
    }

    void describesErrorObjects_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("app error") << std::make_exception_ptr(platform::AppError(
                                          QStringLiteral("Ungültige Antwort von https://b.example/x?token=t")))
                                   << "platform::AppError"
                                   << QString::fromUtf8("Ungültige Antwort von https://b.example/x");
        QTest::newRow("standard") << std::make_exception_ptr(std::out_of_range("index 3")) << "std::out_of_range"
                                  << "index 3";
        QTest::newRow("not an exception")
            << std::make_exception_ptr(NotAnException{}) << "(anonymous namespace)::NotAnException"
            << "";
        QTest::newRow("none") << std::exception_ptr() << "Error"
                              << "";
    }
    void describesErrorObjects()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, type);
        QFETCH(QString, value);
        const crash::ErrorReport report = crash::describe(error);
        QCOMPARE(report.type, type);
        QCOMPARE(report.value, value);
        QVERIFY(report.origin == error);
    }

    // A logged std::exception& is the error being handled: its type is the dynamic one, and it
    // carries the error's identity so that a second report of it is recognised.
    void describesLoggedErrors()
    {
        crash::ErrorReport fromReference;
        const int id = BvLogger::addSink([&](const LogRecord &r) { fromReference = crash::describe(r); });
        std::exception_ptr thrown;
        try {
            throw platform::AppError(QStringLiteral("broken"));
        } catch (const std::exception &e) {
            thrown = std::current_exception();
            BvLogger::error(QStringLiteral("[t] caught"), e);
        }
        BvLogger::removeSink(id);
        QCOMPARE(fromReference.type, QStringLiteral("platform::AppError"));
        QCOMPARE(fromReference.value, QStringLiteral("broken"));
        QVERIFY(fromReference.origin == thrown);
    }

    void turnsTextStacksRound()
    {
        const auto frames =
            crash::stackFromText(QStringLiteral("#0 inner\n#1 middle\n\n#2 outer https://x.example/?t=1\n"));
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].function, QStringLiteral("#2 outer https://x.example/"));
        QCOMPARE(frames[2].function, QStringLiteral("#0 inner"));
    }

    // Module paths can name the user (their home folder); only file names go out.
    void currentStackNamesModulesWithoutFolders()
    {
        const auto frames = crash::currentStack();
        QVERIFY(!frames.isEmpty());
        for (const auto &frame : frames) {
            QVERIFY(frame.address != 0);
            QVERIFY2(!frame.module.contains(QLatin1Char('/')), qPrintable(frame.module));
        }
        QVERIFY(std::any_of(frames.begin(), frames.end(), [](const crash::StackFrame &f) {
            return f.module.startsWith(QStringLiteral("libQt6Test"));
        }));
    }

    void envelopeHasThreeLines()
    {
        crash::ErrorReport error;
        error.type = QStringLiteral("platform::AppError");
        error.value = QStringLiteral("Ä broken");
        const QString id = crash::newEventId();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
        const QJsonObject event = crash::buildEvent(id, QDateTime::currentDateTimeUtc(), crash::Level::error, error,
                                                    QString(), crash::EventContext{});
        const QByteArray envelope = crash::buildEnvelope(id, event);
        QVERIFY(envelope.endsWith('\n'));
        const QList<QByteArray> lines = envelope.chopped(1).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(lines[0]).object().value(QStringLiteral("event_id")).toString(), id);
        const QJsonObject item = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(item.value(QStringLiteral("type")).toString(), QStringLiteral("event"));
        // The length is in bytes, not characters.
        QCOMPARE(item.value(QStringLiteral("length")).toInt(), lines[2].size());
        QCOMPARE(QJsonDocument::fromJson(lines[2]).object(), event);
        QVERIFY(!event.contains(QStringLiteral("extra")));
    }
};

QTEST_GUILESS_MAIN(TestCrashReportText)
#include "tst_crash_report_text.moc"
