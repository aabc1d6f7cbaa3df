// The real program against the service's local stand-in, started as scripts/run.sh starts them:
// the stand-in lays out the profile and fakes the tools, the program signs in to its workspace.

#include "app/program_run.h"
#include "support/assignments_file.h"
#include "support/fake_backend.h"
#include "support/fake_http_server.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// Answer order does not matter, since the names are sorted before a test compares them. A body
// that is not JSON, or has no "projects", gives an empty list, so the comparison fails instead of
// the parsing. An entry without "projectName" adds an empty string and shows up as an extra item.
QStringList projectNames(const QByteArray &overview)
{
    QStringList names;
    for (const QJsonValue &project :
         QJsonDocument::fromJson(overview).object().value(QStringLiteral("projects")).toArray())
        names << project.toObject().value(QStringLiteral("projectName")).toString();
    names.sort();
    return names;
}

// The stand-in on its own, in a profile of its own, until the end of the test.
struct StandIn
{
    explicit StandIn(const QStringList &extra = {})
    {
        // TMPDIR points into the profile, so temporary files go away with it. The folder has to
        // exist before the process starts.
        QDir().mkpath(profile.filePath(QStringLiteral("tmp")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), profile.filePath(QStringLiteral("tmp")));
        process.setProcessEnvironment(environment);
        // The profile path comes first and extra goes last, so a test can add a switch such as
        // --local-mode without repeating the fixed arguments.
        process.start(QStringLiteral(CORVANE_STANDIN_PROGRAM),
                      QStringList{profile.path(), QStringLiteral("--agent-port"), QString::number(freePort())} + extra);
        const QString ready = profile.filePath(QStringLiteral("standin.env"));
        // A stand-in that never gets ready shows as not ready(), with its standard error.
        if (process.waitForStarted(10000) &&
            QTest::qWaitFor([&] { return QFileInfo::exists(ready) || process.state() != QProcess::Running; }, 30000))
            values = readAssignments(ready);
    }
    ~StandIn()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
    // Looks for a key and not for a running process: values is filled only after the wait, so the
    // key proves that the file was read.
    bool ready() const { return values.contains(QStringLiteral("CORVANE_STANDIN_GIT_TOKEN")); }
    QString value(const char *name) const { return values.value(QString::fromLatin1(name)); }
    QString appFile(const QString &name) const
    {
        return profile.filePath(QStringLiteral("appdata/application-corvane/") + name);
    }

    // Declared before process on purpose: members are destroyed in reverse order, so the process
    // object is gone before the temporary folder is removed.
    QTemporaryDir profile;
    QProcess process;
    QHash<QString, QString> values;
};

struct Answer
{
    // Stays -1 when no answer came in time. A request that ended without any HTTP answer, such as
    // a refused connection, gives 0, so neither can pass for a real status.
    int status = -1;
    QByteArray location;
    QByteArray body;
};

// Turns an asynchronous request into a plain call by running the event loop until the reply is
// finished. Error statuses such as 400 or 401 come back as ordinary answers for the test to
// compare.
Answer send(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
            const QByteArray &contentType = "application/json", const QByteArray &bearer = {})
{
    // A manager for each call, so no cookie or open connection carries over from one request to
    // the next.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // Redirects are handed back and not followed: the sign-in tests need the 302 itself and the
    // code in its Location header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Without a bearer the header is left out altogether, which is how a test asks as a caller who
    // is not signed in.
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    // The manager is the reply's parent. Declared after it, the reply is deleted first and takes
    // itself off the manager, so it is not deleted twice.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
            reply->readAll()};
}

// Standard output is not kept: the tests judge a run by its exit code and by what git says on
// standard error.
struct GitRun
{
    int exitCode = -1;
    QString err;
};

// The system's git, as the app's clone runs it: no configuration of the user, the token (if
// any) through a credential helper that reads it from the environment.
GitRun git(const QStringList &arguments, const QString &folder, const QString &caFile, const QString &token)
{
    // Starts from the full environment so that git is still found on PATH; the lines below then
    // override what could change its behaviour.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    // Without this git could ask for a user name on the terminal, and the run without a token
    // would hang until the time-out instead of failing.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Removed first, so an empty caFile really means no extra certificate even if the shell that
    // runs the tests has set one. The untrusted run depends on this.
    environment.remove(QStringLiteral("GIT_SSL_CAINFO"));
    if (!caFile.isEmpty())
        environment.insert(QStringLiteral("GIT_SSL_CAINFO"), caFile);
    environment.insert(QStringLiteral("STANDIN_TEST_TOKEN"), token);
    // An empty helper clears the list of helpers configured so far, so a password store on the
    // machine cannot supply credentials in place of the one added below.
    QStringList withHelper{QStringLiteral("-c"), QStringLiteral("credential.helper=")};
    // The leading "!" makes git run the text as a shell command with the action, such as "get",
    // appended. The function f takes that extra word as an argument and ignores it. The command
    // line holds just the variable's name, while the token stays in the environment.
    if (!token.isEmpty())
        withHelper << QStringLiteral("-c")
                   << QStringLiteral(
                          "credential.helper=!f() { echo username=oauth2; echo \"password=$STANDIN_TEST_TOKEN\"; }; f");
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    // The -c options belong to git itself, so they have to stand before the subcommand in
    // arguments.
    process.start(QStringLiteral("git"), withHelper + arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// The S256 form of PKCE: SHA-256 of the verifier, in URL-safe base64 without padding. The 32 bytes
// of the hash become 43 characters, whatever the length of the verifier.
QByteArray challengeOf(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

class TestStandInProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theProgramSignsInToTheStandInsSampleWorkspace()
    {
        ProgramRun run;
        const quint16 agentPort = freePort();
        QVERIFY(agentPort != 0);
        QVERIFY(QDir().mkpath(run.home() + QStringLiteral("/tmp")));

        QProcess standIn;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), run.home() + QStringLiteral("/tmp"));
        standIn.setProcessEnvironment(environment);
        standIn.start(QStringLiteral(CORVANE_STANDIN_PROGRAM),
                      {run.home(), QStringLiteral("--agent-port"), QString::number(agentPort)});
        QVERIFY(standIn.waitForStarted(10000));
        const QString ready = run.home() + QStringLiteral("/standin.env");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready) || standIn.state() != QProcess::Running, 20000);
        const QHash<QString, QString> standInValues = readAssignments(ready);
        QVERIFY2(standInValues.contains(QStringLiteral("CORVANE_STANDIN_PATH")), standIn.readAllStandardError());
        QCOMPARE(standInValues.value(QStringLiteral("CORVANE_STANDIN_AGENT_PORT")), QString::number(agentPort));
        QCOMPARE(run.preference(QStringLiteral("workspace_agent_port")), QString::number(agentPort));

        run.useAgentPort(agentPort);
        // Put in front, so the fake tools are found before real ones of the same name. A process
        // gets its environment when it starts, so this has to come before start().
        run.prependToPath(standInValues.value(QStringLiteral("CORVANE_STANDIN_PATH")));
        run.start();
        QVERIFY(waitForAgent(run));

        // Signed in by the bootstrap token, in the workspace's organization with its sample
        // projects.
        QVERIFY(!QFileInfo::exists(run.appFile(QStringLiteral("workspace-bootstrap.token"))));
        const AgentAnswer overview = askAgent(agentPort, QStringLiteral("/api/overview/projects"));
        QCOMPARE(overview.status, 200);
        QCOMPARE(
            projectNames(overview.body),
            (QStringList{QStringLiteral("Design-System"), QStringLiteral("Mobile-App"), QStringLiteral("Shop-API")}));
        // The first tool check met the stand-in's tools: a signed-in start, past its first
        // run's preparation.
        QTRY_VERIFY_WITH_TIMEOUT(!run.preference(QStringLiteral("corvane_tool_status_cache")).isEmpty(), 20000);
        // The preference holds JSON as text. If it does not parse, the list is empty and the check
        // for docker below fails.
        const QJsonArray tools =
            QJsonDocument::fromJson(run.preference(QStringLiteral("corvane_tool_status_cache")).toUtf8())
                .object()
                .value(QStringLiteral("tools"))
                .toArray();
        QStringList installed;
        for (const QJsonValue &tool : tools) {
            if (tool.toObject().value(QStringLiteral("installed")).toBool())
                installed << tool.toObject().value(QStringLiteral("executable")).toString();
        }
        // Tools with a single version probe: on a loaded machine a tool whose check runs several
        // probes (VS Code with its extensions) may meet the probe time-out and count as missing.
        QVERIFY2(installed.contains(QStringLiteral("docker")) && installed.contains(QStringLiteral("claude")) &&
                     !installed.contains(QStringLiteral("cursor")),
                 qPrintable(installed.join(QLatin1Char(' '))));
        // Shows that the program outlived the sign-in and the tool check, and did not just answer
        // before it ended.
        QVERIFY(run.running());

        // Every call of the program got an answer.
        run.stop();
        standIn.terminate();
        QVERIFY(standIn.waitForFinished(10000));
        QCOMPARE(standIn.exitCode(), 0);
        const QString log = QString::fromUtf8(standIn.readAllStandardError());
        QVERIFY2(!log.contains(QStringLiteral("no answer for")), qPrintable(log));
    }

    // The GitLab serves the member projects' repositories over TLS with the run's certificate,
    // and only to the token the backend hands out; the admin-only project has none.
    void theGitLabClonesOnlyWithTheIssuedToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("repository");
        QTest::addColumn<bool>("cloned");
        QTest::newRow("issued token") << QStringLiteral("issued") << QStringLiteral("shop-api/backend") << true;
        QTest::newRow("another token") << QStringLiteral("glpat-guess") << QStringLiteral("shop-api/backend") << false;
        QTest::newRow("no token") << QString() << QStringLiteral("portal/frontend") << false;
        // The token is right here and the repository is what fails, so this row passes the token
        // check with 200 and still must not clone.
        QTest::newRow("admin-only project")
            << QStringLiteral("issued") << QStringLiteral("mobile-app/backend") << false;
    }

    void theGitLabClonesOnlyWithTheIssuedToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, repository);
        QFETCH(bool, cloned);
        StandIn standIn;
        QVERIFY2(standIn.ready(), standIn.process.readAllStandardError());
        const QString origin = standIn.value("CORVANE_STANDIN_GIT_ORIGIN");
        QVERIFY(origin.startsWith(QStringLiteral("https://127.0.0.1:")));

        // The token comes from the backend, for a signed-in caller that has none yet.
        const QString backend = standIn.value("CORVANE_STANDIN_URL");
        const QUrl ensure(backend + QStringLiteral("/my/gitlab-tokens/ensure-native-app"));
        // The same request is sent twice, first without and then with a bearer, so the sign-in is
        // the only thing that can explain 401 against 200.
        QCOMPARE(send("POST", ensure, R"({"hostname":"box","hasLocalToken":false})").status, 401);
        const Answer issued = send("POST", ensure, R"({"hostname":"box","hasLocalToken":false})", "application/json",
                                   FakeBackend::jwtExpiringIn(3600).toUtf8());
        QCOMPARE(issued.status, 200);
        const QString issuedToken =
            QJsonDocument::fromJson(issued.body).object().value(QStringLiteral("token")).toString();
        // Ties the answer of the backend to the assignments file, which lets the certificate test
        // take its token straight from that file.
        QCOMPARE(issuedToken, standIn.value("CORVANE_STANDIN_GIT_TOKEN"));
        if (token == QLatin1String("issued"))
            token = issuedToken;
        // The app's token check asks the API that the GitLab configuration names.
        const QString api =
            QJsonDocument::fromJson(send("GET", QUrl(backend + QStringLiteral("/auth/gitlab/config"))).body)
                .object()
                .value(QStringLiteral("apiBaseUrl"))
                .toString();
        // Does not go through send(), which can set only a bearer header, while this check needs
        // the token in PRIVATE-TOKEN.
        QNetworkAccessManager network;
        QNetworkRequest check(QUrl(api + QStringLiteral("/personal_access_tokens/self")));
        check.setRawHeader("PRIVATE-TOKEN", token.toUtf8());
        std::unique_ptr<QNetworkReply> checked(network.get(check));
        QVERIFY(QTest::qWaitFor([&] { return checked->isFinished(); }, 10000));
        // Compares two truths, so one line serves all rows: "issued" needs 200, while
        // "glpat-guess" and the empty token need anything else.
        QCOMPARE(checked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200, token == issuedToken);

        QTemporaryDir work;
        const GitRun clone =
            git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"),
                 origin + u'/' + repository + QStringLiteral(".git"), QStringLiteral("copy")},
                work.path(), standIn.value("GIT_SSL_CAINFO"), token);
        QCOMPARE(clone.exitCode == 0, cloned);
        // The exit code alone would not show a checkout. The file has to be there after a clone,
        // and must be absent after a refusal.
        QCOMPARE(QFileInfo::exists(work.filePath(QStringLiteral("copy/README.md"))), cloned);
        // Of the failing rows this picks just "another token", the one where git offers
        // credentials and has them refused. The row without a token and the admin-only one fail
        // for other reasons, with other messages.
        if (!cloned && repository.startsWith(QStringLiteral("shop-api")))
            QVERIFY2(clone.err.contains(QStringLiteral("Authentication failed")), qPrintable(clone.err));
    }

    // Without the run's certificate git refuses the GitLab: trust comes from the run's own
    // environment, never from switching verification off.
    void theGitLabIsTrustedOnlyThroughTheRunsCertificate()
    {
        StandIn standIn;
        QVERIFY2(standIn.ready(), standIn.process.readAllStandardError());
        QTemporaryDir work;
        const QString address = standIn.value("CORVANE_STANDIN_GIT_ORIGIN") + QStringLiteral("/portal/backend.git");
        const QString token = standIn.value("CORVANE_STANDIN_GIT_TOKEN");
        // This run has to succeed first: it proves the address and the token, so the certificate
        // is all that differs in the second run. ls-remote reaches the server without making a
        // copy.
        const GitRun trusted =
            git({QStringLiteral("ls-remote"), address}, work.path(), standIn.value("GIT_SSL_CAINFO"), token);
        QVERIFY2(trusted.exitCode == 0, qPrintable(trusted.err));
        const GitRun untrusted = git({QStringLiteral("ls-remote"), address}, work.path(), QString(), token);
        // The message is checked too, since a non-zero exit code alone could also come from a
        // refused token or a wrong address.
        QVERIFY2(untrusted.exitCode != 0 && untrusted.err.contains(QStringLiteral("certificate")),
                 qPrintable(untrusted.err));
    }

    // The stand-in's browser approves a sign-in at once: it follows the provider's redirect to
    // the app's loopback callback with the code and the state.
    void theStandInsBrowserCompletesASignIn()
    {
        StandIn standIn;
        QVERIFY2(standIn.ready(), standIn.process.readAllStandardError());
        FakeHttpServer callback;
        // The answer is set before the browser starts, so the callback is ready whenever the
        // redirect arrives.
        callback.setResponse("GET", QStringLiteral("/auth/callback"), FakeHttpResponse::text("done"));
        const QJsonObject config =
            QJsonDocument::fromJson(
                send("GET", QUrl(standIn.value("CORVANE_STANDIN_URL") + QStringLiteral("/auth/oidc/config"))).body)
                .object();
        QUrl authorize(config.value(QStringLiteral("authorizeUrl")).toString());
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("client_id"), config.value(QStringLiteral("clientId")).toString());
        query.addQueryItem(QStringLiteral("redirect_uri"), callback.url(QStringLiteral("/auth/callback")).toString());
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        // The code is not exchanged in this test, so the verifier behind the challenge need not be
        // kept.
        query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challengeOf(QByteArray(64, 'v'))));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("s-2"));
        authorize.setQuery(query);

        QProcess opener;
        opener.start(standIn.value("CORVANE_STANDIN_PATH") + QStringLiteral("/xdg-open"),
                     {authorize.toString(QUrl::FullyEncoded)});
        QVERIFY(opener.waitForFinished(10000));
        QCOMPARE(opener.exitCode(), 0);
        // The end of the opener does not prove that the callback was reached, so the request is
        // awaited separately. Only after that is there a first request to read.
        QVERIFY(callback.waitForRequests(1, 10000));
        const FakeHttpRequest arrived = callback.requests().first();
        QCOMPARE(arrived.query.queryItemValue(QStringLiteral("state")), QStringLiteral("s-2"));
        QVERIFY(!arrived.query.queryItemValue(QStringLiteral("code")).isEmpty());
    }

    // The identity provider signs in only the caller that shows the verifier of the
    // challenge its code was given for, once.
    void theIdentityProviderChecksPkce()
    {
        StandIn standIn(QStringList{QStringLiteral("--local-mode")});
        QVERIFY2(standIn.ready(), standIn.process.readAllStandardError());
        QCOMPARE(standIn.value("CORVANE_STANDIN_MODE"), QStringLiteral("local"));
        // In local mode the profile must not hold a workspace context.
        QVERIFY(!QFileInfo::exists(standIn.appFile(QStringLiteral("workspace-context.json"))));
        const QString backend = standIn.value("CORVANE_STANDIN_URL");
        const QJsonObject config =
            QJsonDocument::fromJson(send("GET", QUrl(backend + QStringLiteral("/auth/oidc/config?native=1"))).body)
                .object();
        // Nothing has to listen here: send() does not follow redirects, so the address is only
        // compared with the one that comes back.
        const QString redirect = QStringLiteral("http://127.0.0.1:9/auth/callback");
        const QByteArray verifier(64, 'v');
        // Sends one authorization request and returns the unfollowed answer. Challenge and method
        // are the parameters, so the refused and the approved requests differ in nothing else.
        const auto authorize = [&](const QByteArray &challenge, const QString &method) {
            QUrl url(config.value(QStringLiteral("authorizeUrl")).toString());
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("client_id"), config.value(QStringLiteral("clientId")).toString());
            query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
            query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
            query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
            query.addQueryItem(QStringLiteral("code_challenge_method"), method);
            query.addQueryItem(QStringLiteral("state"), QStringLiteral("s-1"));
            url.setQuery(query);
            return send("GET", url);
        };
        // For "plain" the challenge is the verifier itself, so this request is well formed and is
        // refused for its method alone.
        QCOMPARE(authorize(verifier, QStringLiteral("plain")).status, 400);
        const Answer approved = authorize(challengeOf(verifier), QStringLiteral("S256"));
        QCOMPARE(approved.status, 302);
        const QUrl back(QString::fromUtf8(approved.location));
        // Without its query the target has to equal the redirect_uri that was sent; code and state
        // are the additions.
        QCOMPARE(back.toString(QUrl::RemoveQuery), redirect);
        const QUrlQuery returned(back);
        QCOMPARE(returned.queryItemValue(QStringLiteral("state")), QStringLiteral("s-1"));
        const QString code = returned.queryItemValue(QStringLiteral("code"));
        QVERIFY(!code.isEmpty());

        const QUrl tokenUrl(config.value(QStringLiteral("tokenUrl")).toString());
        // Client and redirect address repeat those of the authorization, so a refusal can come
        // only from the code or the verifier given here.
        const auto exchange = [&](const QString &withCode, const QByteArray &withVerifier) {
            QUrlQuery form;
            form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
            form.addQueryItem(QStringLiteral("client_id"), config.value(QStringLiteral("clientId")).toString());
            form.addQueryItem(QStringLiteral("code"), withCode);
            form.addQueryItem(QStringLiteral("redirect_uri"), redirect);
            form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(withVerifier));
            return send("POST", tokenUrl, form.toString(QUrl::FullyEncoded).toUtf8(),
                        "application/x-www-form-urlencoded");
        };
        // A wrong verifier spends the code.
        QCOMPARE(exchange(code, QByteArray(64, 'w')).status, 400);
        // The verifier is right this time, yet the answer is still 400: the failed attempt before
        // it has used up the code.
        QCOMPARE(exchange(code, verifier).status, 400);
        // A fresh authorization with the same challenge gives a new code, and the same verifier
        // then succeeds. That shows the refusal above was about the spent code and not about the
        // verifier.
        const QString second =
            QUrlQuery(QUrl(QString::fromUtf8(authorize(challengeOf(verifier), QStringLiteral("S256")).location)))
                .queryItemValue(QStringLiteral("code"));
        const Answer tokens = exchange(second, verifier);
        QCOMPARE(tokens.status, 200);
        QVERIFY(!QJsonDocument::fromJson(tokens.body).object().value(QStringLiteral("id_token")).toString().isEmpty());
    }
};

// Supplies the application object that the network calls and waits rely on. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStandInProgram)
#include "tst_standin_program.moc"
