#include "core/logger.h"
#include "git_rig.h"
#include "support/log_capture.h"
#include "support/scripted_process_runner.h"

#include <QtTest>

using namespace tooling;
using core::DeveloperToolInstallState;

namespace {

struct Recorded
{
    QList<ToolInstallProgress> events;
    ToolInstallOutcome outcome;
};

// Reads the whole stream; `onEvent` may act on an event as it arrives (a cancel).
Recorded record(const ToolInstallSession &session, std::function<void(const ToolInstallProgress &)> onEvent = {})
{
    Recorded recorded;
    recorded.outcome = awaitTask(session.outcome([&](const ToolInstallProgress &event) {
        recorded.events.append(event);
        if (onEvent)
            onEvent(event);
    }));
    return recorded;
}

QStringList messages(const QList<ToolInstallProgress> &events)
{
    QStringList list;
    for (const ToolInstallProgress &event : events)
        list << event.message;
    return list;
}

// The Git tool as a tool check reports it, installed and needing attention.
core::DeveloperToolStatus gitStatus(bool installed, bool needsAttention)
{
    core::DeveloperToolStatus status;
    status.name = QStringLiteral("Git");
    status.executable = QStringLiteral("git");
    status.installed = installed;
    status.needsAttention = needsAttention;
    return status;
}

// Every text the process writes to Qt's message handler while it lives.
class QtMessageCapture
{
public:
    QtMessageCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { s_lines << message; });
    }
    ~QtMessageCapture() { qInstallMessageHandler(m_previous); }
    QString allText() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Real Git, except that storing the credential fails with an error text that repeats the
// secret, as a helper's complaint might.
class ApproveRefusingRunner : public RecordingProcessRunner
{
public:
    explicit ApproveRefusingRunner(QString secret)
        : m_secret(std::move(secret))
    {
    }

    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) override
    {
        if (request.arguments.contains(QStringLiteral("approve"))) {
            platform::ProcessResult refused =
                ScriptedProcessRunner::exited(128, {}, ("fatal: cannot store " + m_secret + "\n").toUtf8());
            co_return refused;
        }
        platform::ProcessResult result = co_await RecordingProcessRunner::run(std::move(request));
        co_return result;
    }

private:
    QString m_secret;
};

core::DeveloperToolStatus other(const QString &id)
{
    core::DeveloperToolStatus status;
    status.name = id;
    status.executable = id;
    return status;
}

} // namespace

class TestGitIdentitySession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gitMissingGivesOneFailure()
    {
        TestEnvironment env;
        auto runner = std::make_shared<ScriptedProcessRunner>();
        DeveloperWorkspaceServiceOptions options;
        options.processRunner = runner;
        DeveloperWorkspaceService service(options);
        const Recorded recorded = record(service.configureGitIdentitySession(
            QStringLiteral("dev@x.example"), QStringLiteral("dev@x.example"), QStringLiteral("Dev One")));
        QCOMPARE(recorded.events.size(), 1);
        QCOMPARE(recorded.events.first().state, DeveloperToolInstallState::failure);
        QCOMPARE(recorded.events.first().message, QStringLiteral("Git wurde nicht gefunden."));
    }

    void fullSetUp()
    {
        GitRig rig;
        rig.serveBackendToken(QStringLiteral("glpat-session"));
        const QString origin = rig.gitlab.baseUrl().toString();
        // What an earlier version left globally, and a value of the developer's own.
        GitRig::git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("user.name"),
                     QStringLiteral("Dev One")},
                    rig.rig.env.root());
        GitRig::git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("user.email"),
                     QStringLiteral("own@home.example")},
                    rig.rig.env.root());

        const Recorded recorded = record(rig.service->configureGitIdentitySession(
            QStringLiteral("dev@x.example"), QStringLiteral(" dev@x.example "), QStringLiteral("Dev One")));
        const QStringList expected{
            QStringLiteral("Erstelle Konfigurationsverzeichnis…"),
            QStringLiteral("Setze user.name=Dev One"),
            QStringLiteral("Setze user.email=dev@x.example"),
            QStringLiteral("Setze credential.helper für Workspace…"),
            QStringLiteral("Setze pull.rebase=false für 127.0.0.1…"),
            QStringLiteral("Richte Git Pre-Commit Hook ein…"),
            QStringLiteral("GitLab Token wird vorbereitet…"),
            QStringLiteral("GitLab PAT corvane-dev-box (created) bereitgestellt."),
            QStringLiteral("Setze credential.") + origin + QStringLiteral(".username=dev@x.example"),
            QStringLiteral("Speichere GitLab-Zugangsdaten…"),
            QStringLiteral("Aktualisiere Workspace-Scope in ~/.gitconfig…"),
            QStringLiteral("Entferne alte globale Corvane-Git-Einstellungen…"),
            QStringLiteral("Git-Konfiguration abgeschlossen."),
        };
        QCOMPARE(messages(recorded.events), expected);
        QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::success);
        for (const ToolInstallProgress &event : recorded.events)
            QVERIFY(event.steps.isEmpty() && !event.userActionId);

        QCOMPARE(awaitTask(rig.service->loadGitIdentity()),
                 (core::GitIdentity{QStringLiteral("Dev One"), QStringLiteral("dev@x.example")}));
        QCOMPARE(awaitTask(rig.service->loadLocalGitAccessToken()),
                 std::optional<QString>(QStringLiteral("glpat-session")));
        const QString repo = GitRig::makeRepository(rig.workspace() + QStringLiteral("/p"));
        QCOMPARE(GitRig::git({QStringLiteral("config"), QStringLiteral("pull.rebase")}, repo).out,
                 QStringLiteral("false"));
        QCOMPARE(GitRig::git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("user.name")},
                             rig.rig.env.root())
                     .out,
                 QString());
        QCOMPARE(GitRig::git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("user.email")},
                             rig.rig.env.root())
                     .out,
                 QStringLiteral("own@home.example"));
        for (const QString &argument : rig.runner->allArguments())
            QVERIFY(!argument.contains(QStringLiteral("glpat-session")));
    }

    void refusedTokenEndsBeforeTheScope()
    {
        GitRig rig;
        rig.rig.backend.server.setResponse("POST", GitRig::kTokenPath,
                                           FakeHttpResponse::json(R"({"message":"Kein GitLab-Konto"})", 403));
        const Recorded recorded = record(rig.service->configureGitIdentitySession(
            QStringLiteral("dev@x.example"), QStringLiteral("dev@x.example"), QStringLiteral("Dev One")));
        QCOMPARE(recorded.events.last().state, DeveloperToolInstallState::failure);
        QCOMPARE(recorded.events.last().message, QStringLiteral("Kein GitLab-Konto"));
        QVERIFY(!QFileInfo::exists(rig.globalConfigPath()));
    }

    void withoutCredentialUserNameTheTokenIsNotStored()
    {
        GitRig rig;
        rig.serveBackendToken(QStringLiteral("glpat-x"));
        const Recorded recorded = record(rig.service->configureGitIdentitySession(
            QStringLiteral("dev@x.example"), QStringLiteral("  "), QStringLiteral("Dev One")));
        QVERIFY(messages(recorded.events)
                    .contains(QStringLiteral("Kein Git-Token lokal verfügbar – Credentials werden übersprungen.")));
        QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::success);
        QVERIFY(!QFileInfo::exists(rig.credentialsPath()));
    }

    void webOriginWithoutHost_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::newRow("with token") << true;
        QTest::newRow("without token") << false;
    }
    void webOriginWithoutHost()
    {
        QFETCH(bool, withToken);
        GitRig rig;
        rig.rig.backend.server.setResponse("GET", QStringLiteral("/auth/gitlab/config"), FakeHttpResponse::empty(404));
        core::BuildSettings::overrideForTests({{QStringLiteral("GIT_API_BASE_URL"), QStringLiteral("no-host/api/v4")}});
        rig.serveBackendToken(withToken ? QStringLiteral("glpat-x") : QString());
        const Recorded recorded = record(rig.service->configureGitIdentitySession(
            QStringLiteral("dev@x.example"), QStringLiteral("dev@x.example"), QStringLiteral("Dev One")));
        QVERIFY(messages(recorded.events).contains(QStringLiteral("Setze pull.rebase=false…")));
        QCOMPARE(recorded.events.last().message,
                 withToken ? QStringLiteral("GitLab Web-Origin konnte nicht gelesen werden.")
                           : QStringLiteral("Git-Konfiguration abgeschlossen."));
    }

    // A cancel while the token is asked for: the steps under way still write the configuration,
    // but neither success nor failure follows the one cancelled event.
    void cancelDuringTheTokenRequest_data()
    {
        QTest::addColumn<bool>("backendAnswers");
        QTest::newRow("backend answers") << true;
        QTest::newRow("backend refuses") << false;
    }
    void cancelDuringTheTokenRequest()
    {
        QFETCH(bool, backendAnswers);
        GitRig rig;
        if (backendAnswers)
            rig.serveBackendToken(QStringLiteral("glpat-x"), 200);
        else
            rig.rig.backend.server.setResponse("POST", GitRig::kTokenPath,
                                               FakeHttpResponse::json(R"({"message":"nein"})", 401).withDelay(200));
        const ToolInstallSession session = rig.service->configureGitIdentitySession(
            QStringLiteral("dev@x.example"), QStringLiteral("dev@x.example"), QStringLiteral("Dev One"));
        const Recorded recorded = record(session, [&](const ToolInstallProgress &event) {
            if (event.message == QStringLiteral("GitLab Token wird vorbereitet…")) {
                session.requestCancel();
                session.requestCancel();
            }
        });
        int cancelled = 0;
        for (const ToolInstallProgress &event : recorded.events) {
            QVERIFY(event.state == DeveloperToolInstallState::running ||
                    event.state == DeveloperToolInstallState::cancelled);
            cancelled += event.state == DeveloperToolInstallState::cancelled;
        }
        QCOMPARE(cancelled, 1);
        const qsizetype at = messages(recorded.events).indexOf(QStringLiteral("Konfiguration abgebrochen."));
        QCOMPARE(recorded.events.at(at - 1).message, QStringLiteral("GitLab Token wird vorbereitet…"));
        QCOMPARE(recorded.outcome.state(), DeveloperToolInstallState::cancelled);
        QCOMPARE(QFileInfo::exists(rig.globalConfigPath()), backendAnswers);
        QCOMPARE(QFileInfo::exists(rig.credentialsPath()), backendAnswers);
        if (backendAnswers)
            QCOMPARE(recorded.events.last().message,
                     QStringLiteral("Entferne alte globale Corvane-Git-Einstellungen…"));
        // After the end a cancel does nothing.
        session.requestCancel();
    }

    // The token passes through the backend answer, Git's credential input, the credentials file
    // and GitLab's header, and nowhere else: no log line, no Qt message, no argument, no event.
    void tokenNeverReachesALogLine_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("identity session") << QStringLiteral("session");
        QTest::newRow("identity session, Git refuses the credential") << QStringLiteral("session-refused");
        QTest::newRow("token for cloning") << QStringLiteral("resolve");
        QTest::newRow("token check, GitLab refuses") << QStringLiteral("check");
    }
    void tokenNeverReachesALogLine()
    {
        QFETCH(QString, operation);
        const QString token = QStringLiteral("glpat-NeverLogged42");
        GitRig rig;
        rig.serveBackendToken(token);
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/personal_access_tokens/self"),
                               FakeHttpResponse::empty(401));
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/user"), FakeHttpResponse::empty(401));
        LogCapture log;
        QtMessageCapture qtMessages;
        QStringList texts;

        if (operation.startsWith(QStringLiteral("session"))) {
            if (operation == QStringLiteral("session-refused")) {
                rig.runner = std::make_shared<ApproveRefusingRunner>(token);
                rig.makeService();
            }
            const Recorded recorded = record(rig.service->configureGitIdentitySession(
                QStringLiteral("dev@x.example"), QStringLiteral("dev@x.example"), QStringLiteral("Dev One")));
            texts = messages(recorded.events);
            const DeveloperToolInstallState expected = operation == QStringLiteral("session")
                ? DeveloperToolInstallState::success
                : DeveloperToolInstallState::failure;
            QCOMPARE(recorded.outcome.state(), expected);
            if (expected == DeveloperToolInstallState::failure)
                QCOMPARE(recorded.events.last().message, QStringLiteral("fatal: cannot store ***"));
        } else if (operation == QStringLiteral("resolve")) {
            QCOMPARE(awaitTask(rig.service->resolveGitAccessTokenForOperations(QStringLiteral("dev@x.example"))),
                     std::optional<QString>(token));
        } else {
            const GitConnectionStatus status = awaitTask(rig.service->inspectGitToken(token));
            QVERIFY(!status.valid);
            texts << status.message;
        }

        QCOMPARE(rig.runner->calls().isEmpty(), operation == QStringLiteral("check"));
        for (const QString &argument : rig.runner->allArguments())
            QVERIFY2(!argument.contains(token), qPrintable(argument));
        QVERIFY2(!log.allText().contains(token), qPrintable(log.allText()));
        QVERIFY2(!qtMessages.allText().contains(token), qPrintable(qtMessages.allText()));
        QVERIFY2(!texts.join(QLatin1Char('\n')).contains(token), qPrintable(texts.join(QLatin1Char('\n'))));
        QVERIFY(!rig.rig.keyValueFileText().contains(token));
    }

    void automaticSetUpStartsOnlyWhenNeeded_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("needsAttention");
        QTest::addColumn<QString>("name");
        QTest::newRow("no attention needed") << true << false << QStringLiteral("Dev One");
        QTest::newRow("not installed") << false << true << QStringLiteral("Dev One");
        QTest::newRow("blank name") << true << true << QStringLiteral("  ");
    }
    void automaticSetUpStartsOnlyWhenNeeded()
    {
        QFETCH(bool, installed);
        QFETCH(bool, needsAttention);
        QFETCH(QString, name);
        GitRig rig;
        const QList<core::DeveloperToolStatus> list{other(QStringLiteral("asdf")),
                                                    gitStatus(installed, needsAttention)};
        QCOMPARE(awaitTask(rig.service->autoConfigureGitIfNeeded(QStringLiteral("dev@x.example"),
                                                                 QStringLiteral("dev@x.example"), name, list)),
                 list);
        QCOMPARE(rig.runner->calls().size(), 0);
        QVERIFY(rig.persisted.isEmpty());
    }

    void automaticSetUpReplacesGitInPlace()
    {
        GitRig rig;
        rig.serveBackendToken(QStringLiteral("glpat-x"));
        // Git for Windows' bash in its fixed place, which the Git status requires.
        rig.rig.env.writeFile(QStringLiteral("pf/Git/bin/bash.exe"), "");
        rig.rig.env.set(QStringLiteral("ProgramFiles"), rig.rig.env.root() + QStringLiteral("/pf"));
        const QList<core::DeveloperToolStatus> list{other(QStringLiteral("asdf")), gitStatus(true, true),
                                                    other(QStringLiteral("docker"))};
        const QList<core::DeveloperToolStatus> result = awaitTask(rig.service->autoConfigureGitIfNeeded(
            QStringLiteral(" dev@x.example "), QStringLiteral("dev@x.example"), QStringLiteral(" Dev One "), list));
        QCOMPARE(result.size(), 3);
        QCOMPARE(result.at(0), list.at(0));
        QCOMPARE(result.at(2), list.at(2));
        const core::DeveloperToolStatus git = result.at(1);
        QVERIFY(git.installed);
        QVERIFY(!git.needsAttention);
        QVERIFY2(git.versionLabel.endsWith(QStringLiteral(" · Dev One <dev@x.example>")), qPrintable(git.versionLabel));
        QCOMPARE(git.installLabel, QStringLiteral("Konfigurieren"));
        QCOMPARE(rig.persisted, QList<QList<core::DeveloperToolStatus>>{result});

        // The refresh with another expected identity reports the difference.
        core::DeveloperWorkspaceSnapshot snapshot;
        snapshot.tools = list;
        const core::DeveloperWorkspaceSnapshot refreshed = awaitTask(rig.service->refreshGitToolStatus(
            snapshot, core::GitIdentity{QStringLiteral("dev one"), QStringLiteral("DEV@x.example")}));
        QVERIFY(refreshed.tools.at(1).needsAttention);
        QCOMPARE(refreshed.tools.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestGitIdentitySession)
#include "tst_git_identity_session.moc"
