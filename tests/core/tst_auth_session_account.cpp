/*
 * Tests how a signed-in session loads and keeps its account: user, organizations, the selected
 * organization and its projects, plus the calls that use the token for repositories, computers and
 * browser sessions. Most tests build a SignedIn rig, script answers on the fake backend, await one
 * session task and then compare the session's state, the count of change signals and the requests
 * the server recorded. Answers must be scripted after the rig is built, because its constructor
 * serves the default account and signs in with it. Failures are compared as text through
 * failureText.
 */
#include "core/core_texts.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/session/workspace_context_service.h"
#include "support/await_failure.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QtTest>

using namespace core;

namespace {

// Compact output matters where a body is compared or served as exact bytes, since it has no line
// breaks or indentation.
QByteArray json(const QJsonArray &a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Keeps the order of the list, so a comparison with expected ids also fails when the projects
// arrive in another order.
QStringList projectIds(const QList<UserProject> &projects)
{
    QStringList ids;
    for (const UserProject &p : projects)
        ids.append(p.id);
    return ids;
}

// Reduces the outcome of a task to one string, so a single QCOMPARE covers the kind of failure,
// its message and its status. A backend error with status 404 and message "weg" becomes "weg
// (404)"; one raised without a status is the bare message; a different std::exception gets the
// prefix "other: ".
template <typename T>
QString failureText(QCoro::Task<T> task)
{
    // The task is moved in and consumed here, so a caller cannot await it again. A null exception
    // pointer means the task finished normally.
    const std::exception_ptr failure = awaitFailure(std::move(task));
    if (!failure)
        return QStringLiteral("<no failure>");
    try {
        std::rethrow_exception(failure);
    } catch (const BackendRequestException &e) {
        return e.message() + (e.statusCode() ? QStringLiteral(" (%1)").arg(*e.statusCode()) : QString());
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

// A rig whose session is signed in with the default account.
struct SignedIn : SessionRig
{
    // The tweak goes to the base rig, so changes to the options, such as a short request timeout,
    // already apply during the sign-in below.
    explicit SignedIn(std::function<void(AuthSessionService::Options &)> tweak = {})
        : SessionRig(std::move(tweak))
    {
        backend.serveAccount();
        // The session is stored without a refresh token. The plain text "jwt" is what the tests
        // later expect in the Authorization header.
        storeSession(QStringLiteral("jwt"), std::nullopt);
        awaitTask(session->restoreSession());
        // A QVERIFY would only leave this constructor and let the test run on with a signed-out
        // session, so a failed sign-in aborts the whole program.
        if (!session->isAuthenticated())
            qFatal("could not sign in");
        // Set after the sign-in: from here on a request for which no answer was scripted gets an
        // empty 404.
        backend.server.setDefaultResponse(FakeHttpResponse::empty(404));
        // Drops the changes counted during the sign-in, so that a test can compare with small
        // absolute numbers such as 1.
        changes = 0;
    }
    int requestsSoFar() const { return backend.server.requestCount(); }
};

} // namespace

// The class has no fields. Each test builds its own rig or session, so the tests do not depend on
// the order in which they run. A slot ending in _data supplies the rows for the slot of the same
// name.
class TestAuthSessionAccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The developer signs out while the account reload waits for one of its answers.
    void signOutDuringTheAccountReloadSticks_data()
    {
        QTest::addColumn<QString>("lateAnswer");
        QTest::newRow("user") << QStringLiteral("/auth/me");
        QTest::newRow("organizations") << QStringLiteral("/my/organizations");
        QTest::newRow("projects") << QStringLiteral("/my/organizations/o1/projects");
    }

    // Starts a reload, holds back one of its three answers, signs out in between and checks that
    // the late answer neither revives the account nor lets the reload go on.
    void signOutDuringTheAccountReloadSticks()
    {
        QFETCH(QString, lateAnswer);
        SessionRig rig;
        rig.backend.serveAccount();
        rig.storeSession(QStringLiteral("jwt"), std::nullopt);
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isAuthenticated());
        // Marks where the requests of restoreSession end, so they can be cut off the record later.
        const int before = rig.backend.server.requestCount();
        // The late answer has the same content as the default account, so the row differs from a
        // normal reload in its timing alone.
        const QByteArray body = lateAnswer == QLatin1String("/auth/me") ? json(FakeBackend::user())
            : lateAnswer == QLatin1String("/my/organizations")
            ? json(FakeBackend::defaultOrganizations())
            : json(FakeBackend::defaultProjects().value(QStringLiteral("o1")));
        // The delay of 300 ms leaves room for the sign-out while the session is still waiting for
        // this answer.
        rig.backend.server.setResponse("GET", lateAnswer, FakeHttpResponse::json(body).withDelay(300));

        // Not awaited here: a QCoro task starts running when it is called, and the reload has to
        // be in flight while logout runs.
        QCoro::Task<void> reload = rig.session->refreshSession();
        // The first request to this path came from restoreSession and the second from the reload.
        // Waiting for the count of 2 ensures that the reload has reached the chosen step before
        // the sign-out.
        QTRY_COMPARE(rig.backend.requests("GET", lateAnswer).size(), 2);
        awaitTask(rig.session->logout(false));
        // The interrupted reload has to end with the signed-out failure. Awaiting it also ensures
        // that the checks below see the state after the reload is over.
        QCOMPARE(failureText(std::move(reload)), core_texts::signedOut);

        QVERIFY(!rig.session->user());
        QVERIFY(rig.session->organizations().isEmpty());
        QVERIFY(rig.session->projects().isEmpty());
        QVERIFY(!rig.session->selectedOrganizationId());
        QVERIFY(!rig.session->isBusy());
        const QList<FakeHttpRequest> reloadRequests = rig.backend.server.requests().mid(before);
        QVERIFY(!reloadRequests.isEmpty());
        // The requests that went out before the sign-out must still carry the token that was valid
        // when the reload began.
        for (const FakeHttpRequest &r : reloadRequests)
            QVERIFY2(r.header("Authorization") == "Bearer jwt", qPrintable(r.path));
        // The delayed request is the last one recorded, so the reload sent no further step after
        // the sign-out. In the "user" row, for example, no request for the organizations may
        // follow.
        QCOMPARE(reloadRequests.last().path, lateAnswer);
    }

    void refreshSessionSelectsAndLoads_data()
    {
        QTest::addColumn<QString>("selectBefore");
        QTest::addColumn<QJsonArray>("organizations");
        QTest::addColumn<QString>("selectedAfter"); // empty: none
        QTest::addColumn<QStringList>("projects");
        const QJsonArray both = FakeBackend::defaultOrganizations();
        QTest::newRow("selection kept") << QStringLiteral("o2") << both << QStringLiteral("o2")
                                        << QStringList{QStringLiteral("p3")};
        QTest::newRow("gone selection falls back to the first")
            << QStringLiteral("o2")
            << QJsonArray{FakeBackend::organization(QStringLiteral("o1"), QStringLiteral("first"))}
            << QStringLiteral("o1") << QStringList{QStringLiteral("p1"), QStringLiteral("p2")};
        QTest::newRow("empty list clears") << QStringLiteral("o2") << QJsonArray() << QString() << QStringList();
    }

    // Selects an organization from the default account, then swaps the served account and reloads.
    // With o2 selected and a new list holding just o1, the session must end on o1 with p1 and p2.
    void refreshSessionSelectsAndLoads()
    {
        QFETCH(QString, selectBefore);
        QFETCH(QJsonArray, organizations);
        QFETCH(QString, selectedAfter);
        QFETCH(QStringList, projects);
        SignedIn rig;
        awaitTask(rig.session->selectOrganization(selectBefore));
        rig.backend.serveAccount(organizations);
        awaitTask(rig.session->refreshSession());
        // No selection is mapped to an empty string, which is how the rows express "none".
        QCOMPARE(rig.session->selectedOrganizationId().value_or(QString()), selectedAfter);
        QCOMPARE(projectIds(rig.session->projects()), projects);
        QCOMPARE(rig.session->organizations().size(), organizations.size());
        QVERIFY(!rig.session->isBusy());
    }

    void refreshSessionFailurePassesOnAndKeepsWhatWasSet()
    {
        SignedIn rig;
        // The user and the organizations still load; the reload fails at its last step, the
        // projects of o1.
        rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations/o1/projects"),
                                       FakeHttpResponse::json(R"({"message":"weg"})", 404));
        QList<bool> busy;
        // Records the busy state at the moment of each signal. The expected list true, false means
        // one signal at the start and one at the end, and that the busy state is left on failure
        // too.
        QObject::connect(rig.session.get(), &AuthSessionService::changed, [&] { busy.append(rig.session->isBusy()); });
        QCOMPARE(failureText(rig.session->refreshSession()), QStringLiteral("weg (404)"));
        QCOMPARE(busy, (QList<bool>{true, false}));
        QVERIFY(rig.session->user());
        QCOMPARE(rig.session->organizations().size(), 2);
        // refreshSession hands its failure to the caller as an exception and leaves the session's
        // error message unset. refreshProjectsForSelectedOrganization works the other way round
        // and stores the message.
        QVERIFY(!rig.session->errorMessage());
    }

    // Nothing was stored in this rig, so there is no token: the refresh reports one change and
    // does not contact the backend.
    void refreshSessionWithoutTokenClearsAccount()
    {
        SessionRig rig;
        awaitTask(rig.session->refreshSession());
        QCOMPARE(rig.changes, 1);
        QCOMPARE(rig.backend.server.requestCount(), 0);
    }

    // The email is a number instead of a string. The "other:" prefix shows that this surfaces as a
    // different exception type than BackendRequestException, although the HTTP request itself
    // succeeded.
    void badUserAnswerIsATypeError()
    {
        SignedIn rig;
        rig.backend.server.setResponse("GET", QStringLiteral("/auth/me"),
                                       FakeHttpResponse::json(R"({"id":"u","username":"d","email":5,"name":"n"})"));
        QVERIFY(failureText(rig.session->refreshSession()).startsWith(QStringLiteral("other:")));
    }

    void selectOrganization()
    {
        SignedIn rig;
        const int before = rig.requestsSoFar();
        // The sign-in has already selected o1, so selecting it again must cause neither a request
        // nor a signal.
        awaitTask(rig.session->selectOrganization(QStringLiteral("o1")));
        QCOMPARE(rig.requestsSoFar(), before);
        QCOMPARE(rig.changes, 0);

        awaitTask(rig.session->selectOrganization(QStringLiteral("o2")));
        QCOMPARE(rig.session->selectedOrganization()->slug, QStringLiteral("second"));
        QCOMPARE(projectIds(rig.session->projects()), QStringList{QStringLiteral("p3")});
        QCOMPARE(rig.changes, 1);

        // A failed load keeps the new id and the previous projects.
        rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations/o3/projects"),
                                       FakeHttpResponse::json("{}", 500));
        // o3 is not in the list of organizations, yet its projects are requested: the id is not
        // checked against the list first.
        QVERIFY(failureText(rig.session->selectOrganization(QStringLiteral("o3"))).endsWith(QStringLiteral("(500)")));
        QCOMPARE(rig.session->selectedOrganizationId(), std::optional<QString>(QStringLiteral("o3")));
        // The id stays o3, but no listed organization matches it, so a caller can meet a selected
        // id without a selected organization.
        QVERIFY(!rig.session->selectedOrganization());
        QCOMPARE(projectIds(rig.session->projects()), QStringList{QStringLiteral("p3")});
        QCOMPARE(rig.changes, 2);
    }

    void refreshOrganizations()
    {
        SignedIn rig;
        awaitTask(rig.session->selectOrganization(QStringLiteral("o2")));
        const int before = rig.requestsSoFar();
        awaitTask(rig.session->refreshOrganizations());
        // While the selection is still in the new list, just the organizations are fetched; the
        // projects are not loaded again.
        QCOMPARE(rig.backend.trail().mid(before), QStringList{QStringLiteral("GET /my/organizations")});
        QCOMPARE(rig.session->selectedOrganizationId(), std::optional<QString>(QStringLiteral("o2")));

        rig.backend.serveAccount(QJsonArray{FakeBackend::organization(QStringLiteral("o1"), QStringLiteral("first"))});
        awaitTask(rig.session->refreshOrganizations());
        // o2 has left the list, so the selection moves to the first organization, and this time
        // its projects are loaded as well.
        QCOMPARE(rig.session->selectedOrganizationId(), std::optional<QString>(QStringLiteral("o1")));
        QCOMPARE(projectIds(rig.session->projects()), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));

        rig.backend.serveAccount(QJsonArray());
        awaitTask(rig.session->refreshOrganizations());
        QVERIFY(!rig.session->selectedOrganizationId());
        QVERIFY(rig.session->projects().isEmpty());
    }

    // The returned flag says whether there was something to report. An icon change gives false,
    // while a rename or a failed load gives true. A failure ends up in the error message instead
    // of an exception.
    void refreshProjects()
    {
        SignedIn rig;
        // Only the icon changed: stored, but no change to report.
        rig.backend.server.setResponse(
            "GET", QStringLiteral("/my/organizations/o1/projects"),
            FakeHttpResponse::json(json(QJsonArray{
                FakeBackend::project(QStringLiteral("p1"), QStringLiteral("Alpha"), QStringLiteral("/i.png")),
                FakeBackend::project(QStringLiteral("p2"), QStringLiteral("Beta"))})));
        QVERIFY(!awaitTask(rig.session->refreshProjectsForSelectedOrganization()));
        QCOMPARE(rig.changes, 0);
        QCOMPARE(rig.session->projects().first().iconUrl, std::optional<QString>(QStringLiteral("/i.png")));

        rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations/o1/projects"),
                                       FakeHttpResponse::json(json(QJsonArray{
                                           FakeBackend::project(QStringLiteral("p1"), QStringLiteral("Alpha 2"))})));
        QVERIFY(awaitTask(rig.session->refreshProjectsForSelectedOrganization()));
        QCOMPARE(rig.changes, 1);

        rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations/o1/projects"),
                                       FakeHttpResponse::json(R"({"message":"gesperrt"})", 403));
        QVERIFY(awaitTask(rig.session->refreshProjectsForSelectedOrganization()));
        QCOMPARE(rig.session->errorMessage(), std::optional<QString>(QStringLiteral("gesperrt")));
        // The single project is the one from the previous step: the 403 answer leaves the list as
        // it was.
        QCOMPARE(rig.session->projects().size(), 1);
    }

    void projectComparisonNoticesEveryComparedField_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // null: the key is removed
        QTest::newRow("id") << QStringLiteral("id") << QStringLiteral("p9");
        QTest::newRow("name") << QStringLiteral("name") << QStringLiteral("Alpha 2");
        QTest::newRow("slug") << QStringLiteral("slug") << QStringLiteral("alpha-2");
        QTest::newRow("description") << QStringLiteral("description") << QStringLiteral("neu");
        QTest::newRow("group path") << QStringLiteral("gitlabGroupPath") << QStringLiteral("grp/alpha");
        QTest::newRow("access level appears") << QStringLiteral("accessLevel") << QStringLiteral("owner");
        QTest::newRow("created at another instant")
            << QStringLiteral("createdAt") << QStringLiteral("2024-05-01T10:00:01Z");
        // This text has no trailing Z and so names no time zone. The row expects it to count as a
        // change in whatever zone the test machine runs.
        QTest::newRow("created at in local time")
            << QStringLiteral("createdAt") << QStringLiteral("2024-05-01T10:00:00");
    }

    // Serves the default projects with one field of p1 replaced. As p2 and the rest of p1 stay the
    // same, the reported change can only come from the field named by the row.
    void projectComparisonNoticesEveryComparedField()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        SignedIn rig;
        QJsonObject changed = FakeBackend::project(QStringLiteral("p1"), QStringLiteral("Alpha"));
        changed.insert(key, value);
        rig.backend.server.setResponse(
            "GET", QStringLiteral("/my/organizations/o1/projects"),
            FakeHttpResponse::json(
                json(QJsonArray{changed, FakeBackend::project(QStringLiteral("p2"), QStringLiteral("Beta"))})));
        QVERIFY(awaitTask(rig.session->refreshProjectsForSelectedOrganization()));
        QCOMPARE(rig.changes, 1);
    }

    // As a path segment ".." would climb out of the organization's URL, so the id is refused
    // before a request is sent. Selecting it fails with an exception.
    void idOfDotsIsTheDevelopersError()
    {
        SignedIn rig;
        const int before = rig.requestsSoFar();
        QCOMPARE(failureText(rig.session->selectOrganization(QStringLiteral(".."))),
                 QStringLiteral("Ungueltige ID: .."));
        // The refused id remains selected, so the project refresh runs into the same check, but
        // reports it through the error message.
        QVERIFY(awaitTask(rig.session->refreshProjectsForSelectedOrganization()));
        QCOMPARE(rig.session->errorMessage(), std::optional<QString>(QStringLiteral("Ungueltige ID: ..")));
        QCOMPARE(rig.requestsSoFar(), before);
    }

    void refreshProjectsWhenTheBackendIsGone_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("connection refused") << false;
        QTest::newRow("no answer in time") << true;
    }

    void refreshProjectsWhenTheBackendIsGone()
    {
        QFETCH(bool, silent);
        // The short timeout keeps the row with the silent server from waiting for the regular
        // limit.
        SignedIn rig([](AuthSessionService::Options &o) { o.requestTimeout = std::chrono::milliseconds(300); });
        if (silent) {
            rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations/o1/projects"),
                                           FakeHttpResponse::silence());
        } else {
            // Point the signed-in session at a port where nobody listens.
            quint16 closedPort = 0;
            {
                // Listening without a port number lets the system pick a free one. Leaving the
                // block destroys the server, so later connections to that port are refused.
                QTcpServer probe;
                probe.listen(QHostAddress::LocalHost);
                closedPort = probe.serverPort();
            }
            // The file has to exist before the context service is created and handed to the
            // session, which takes its new backend URL from there.
            rig.env.writeFile(QStringLiteral("AppData/Roaming/application-corvane/workspace-context.json"),
                              json(QJsonObject{{QStringLiteral("backendUrl"),
                                                QStringLiteral("http://127.0.0.1:%1").arg(closedPort)}}));
            WorkspaceContextService context;
            awaitTask(rig.session->configureWorkspaceBackendUrl(&context));
        }
        QVERIFY(awaitTask(rig.session->refreshProjectsForSelectedOrganization()));
        // A refused connection and a timeout produce the same message. It names the session's
        // current backend URL, which in the refused row is the closed port.
        QCOMPARE(rig.session->errorMessage(),
                 std::optional<QString>(QStringLiteral("Die Verbindung zum Backend unter ") +
                                        rig.session->backendUrl() +
                                        QStringLiteral(" konnte nicht hergestellt werden.")));
        // The two projects from the sign-in stay available when the backend cannot be reached.
        QCOMPARE(rig.session->projects().size(), 2);
        QCOMPARE(rig.changes, 1);
    }

    void refreshProjectsWithoutSelection()
    {
        SignedIn rig;
        rig.backend.serveAccount(QJsonArray());
        awaitTask(rig.session->refreshSession());
        // The reload with an empty list has reported changes of its own, which must not count
        // towards the check below.
        rig.changes = 0;
        QVERIFY(!awaitTask(rig.session->refreshProjectsForSelectedOrganization()));
        QCOMPARE(rig.changes, 0);
    }

    void organizationOfTheWorkspace()
    {
        SignedIn rig;
        // The blanks around the ids are deliberate: " ws-1 " has to match the requested "  ws-1",
        // and " o2 " has to be selected as "o2". The entry ws-2 has a blank organization, which
        // counts as none.
        rig.backend.server.setResponse(
            "GET", QStringLiteral("/my/workspaces"),
            FakeHttpResponse::json(
                R"([{"id":"ws-0","organizationId":"o1"},{"id":" ws-1 ","organizationId":" o2 "},{"id":"ws-2","organizationId":"  "}])"));
        QVERIFY(awaitTask(rig.session->selectOrganizationForWorkspaceCorvaneId(QStringLiteral("  ws-1"))));
        QCOMPARE(rig.session->selectedOrganizationId(), std::optional<QString>(QStringLiteral("o2")));

        const int before = rig.requestsSoFar();
        QVERIFY(!awaitTask(rig.session->selectOrganizationForWorkspaceCorvaneId(QStringLiteral("ws-2"))));
        // For ws-2 the workspace list is fetched, but without a usable organization no projects
        // request follows.
        QCOMPARE(rig.backend.trail().mid(before), QStringList{QStringLiteral("GET /my/workspaces")});
        QVERIFY(!awaitTask(rig.session->selectOrganizationForWorkspaceCorvaneId(QStringLiteral("ws-9"))));
        QVERIFY(!awaitTask(rig.session->selectOrganizationForWorkspaceCorvaneId(QStringLiteral("  "))));

        // The capture must exist before the failing call. A 500 is not passed on as an exception
        // here; the caller gets false and the reason goes to the log.
        LogCapture log;
        rig.backend.server.setResponse("GET", QStringLiteral("/my/workspaces"), FakeHttpResponse::json("{}", 500));
        QVERIFY(!awaitTask(rig.session->selectOrganizationForWorkspaceCorvaneId(QStringLiteral("ws-1"))));
        QVERIFY(log.contains(QStringLiteral("[AuthSession] selectOrganizationForWorkspaceCorvaneId failed")));
    }

    void cloneRepositories()
    {
        SignedIn rig;
        const int before = rig.requestsSoFar();
        // An id made of blanks counts as missing and fails before a request is sent. The text has
        // no status in brackets because no answer was involved.
        QCOMPARE(failureText(rig.session->fetchProjectCloneRepositories(QStringLiteral("   "))),
                 QStringLiteral("Projekt-ID fehlt."));
        QCOMPARE(rig.requestsSoFar(), before);
        rig.backend.server.setResponse(
            "GET", QStringLiteral("/my/local-app/projects/p1/clone-repositories"),
            FakeHttpResponse::json(
                R"({"gitlabGroupPath":" grp ","repositories":[{"name":"api","source":"component"},{"name":" "}]})"));
        // The id is trimmed before it becomes part of the path; otherwise the request would miss
        // the answer scripted for p1.
        const ProjectCloneRepositoriesPayload payload =
            awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral(" p1 ")));
        QCOMPARE(payload.gitlabGroupPath, QStringLiteral("grp"));
        // The second repository has a blank name and is dropped, which leaves "api".
        QCOMPARE(payload.repositories.size(), 1);
    }

    void remoteDevelopmentBrowserSession_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("url") << QByteArray("{\"establishUrl\":\" https://gw.example/establish?t=1 \"}")
                             << QStringLiteral("https://gw.example/establish?t=1");
        QTest::newRow("blank") << QByteArray(R"({"establishUrl":"  "})")
                               << QStringLiteral("Remote-Entwicklungs-Session konnte nicht erstellt werden.");
        QTest::newRow("missing") << QByteArray("{}")
                                 << QStringLiteral("Remote-Entwicklungs-Session konnte nicht erstellt werden.");
    }

    void remoteDevelopmentBrowserSession()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        SignedIn rig;
        rig.backend.server.setResponse("POST", QStringLiteral("/auth/remote-development/session"),
                                       FakeHttpResponse::json(answer));
        QString result;
        // Success and failure end up in the same string, so a row can expect either the trimmed
        // URL or the message for a blank or missing one.
        try {
            result = awaitTask(
                rig.session->establishRemoteDevelopmentBrowserSession(QStringLiteral("https://app.example/remote")));
        } catch (const BackendRequestException &e) {
            result = e.message();
        }
        QCOMPARE(result, expected);
        const FakeHttpRequest request =
            rig.backend.requests("POST", QStringLiteral("/auth/remote-development/session")).first();
        QCOMPARE(request.body, QByteArray("{\"returnUrl\":\"https://app.example/remote\"}"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer jwt"));
    }

    void registerComputer_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("body");
        // The display name and the version are trimmed, while the device id is sent with its
        // blanks. The bytes are compared exactly, so the key order counts: a QJsonObject sorts its
        // keys and would put corvaneAppVersion first.
        QTest::newRow("all")
            << QStringLiteral(" My PC ") << QStringLiteral(" 1.2.3-45 ")
            << QByteArray(
                   R"({"deviceId":" dev-1 ","displayName":"My PC","corvaneAppVersion":"1.2.3-45","operatingSystem":"windows"})");
        // Blank values are left out of the body altogether instead of being sent as empty strings.
        QTest::newRow("blank name and version")
            << QStringLiteral("  ") << QString() << QByteArray(R"({"deviceId":" dev-1 ","operatingSystem":"windows"})");
    }

    void registerComputer()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, version);
        QFETCH(QByteArray, body);
        SignedIn rig;
        // The answer is registered under the decoded path with a real space; the raw target
        // checked below must hold it as %20.
        rig.backend.server.setResponse(
            "POST", QStringLiteral("/my/organizations/o 1/computers/register"),
            FakeHttpResponse::json(
                R"({"agentToken":"agent-secret","computer":{"id":"c1","publicHostname":"c1.gw.example"}})"));
        const DeveloperComputerRegistration registration = awaitTask(rig.session->registerDeveloperComputer(
            QStringLiteral(" dev-1 "), displayName, QStringLiteral("o 1"), version));
        QCOMPARE(registration.id, QStringLiteral("c1"));
        QCOMPARE(registration.agentToken, QStringLiteral("agent-secret"));
        // The overview URL is not part of the answer; it is built from publicHostname, here
        // c1.gw.example, with https and a closing slash.
        QCOMPARE(registration.overviewUrl, QStringLiteral("https://c1.gw.example/"));
        const FakeHttpRequest request = rig.backend.server.requests().last();
        QCOMPARE(request.rawTarget, QStringLiteral("/my/organizations/o%201/computers/register"));
        QCOMPARE(request.body, body);
    }

    void updateComputer()
    {
        SignedIn rig;
        rig.backend.server.enqueue("PATCH", QStringLiteral("/my/computers/c1/update-computer"),
                                   FakeHttpResponse::json("{}"));
        awaitTask(rig.session->updateDeveloperComputer(QStringLiteral("c1"), true));
        const FakeHttpRequest request = rig.backend.server.requests().last();
        QCOMPARE(request.method, QByteArray("PATCH"));
        QCOMPARE(request.body, QByteArray(R"({"remoteDevEnabled":true})"));
        // An empty 204 is a success by its status, but the session expects a JSON body and treats
        // the missing one as an unexpected response.
        rig.backend.server.enqueue("PATCH", QStringLiteral("/my/computers/c1/update-computer"),
                                   FakeHttpResponse::empty(204));
        QCOMPARE(failureText(rig.session->updateDeveloperComputer(QStringLiteral("c1"), false)),
                 QStringLiteral("Unexpected backend response."));
    }

    void mediaUrls_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // Base and path both bring a slash at the joint, and the result must contain just one.
        QTest::newRow("absolute path, base with slash")
            << QStringLiteral("http://b.example/api/") << QStringLiteral("/media/a.png")
            << QStringLiteral("http://b.example/api/media/a.png");
        QTest::newRow("relative path") << QStringLiteral("http://b.example/api") << QStringLiteral(" media/a.png ")
                                       << QStringLiteral("http://b.example/api/media/a.png");
        QTest::newRow("https kept") << QStringLiteral("http://b.example") << QStringLiteral("https://cdn.example/x.png")
                                    << QStringLiteral("https://cdn.example/x.png");
        QTest::newRow("file kept") << QStringLiteral("http://b.example") << QStringLiteral("file:///c/x.png")
                                   << QStringLiteral("file:///c/x.png");
        QTest::newRow("capital scheme is a path")
            << QStringLiteral("http://b.example") << QStringLiteral("HTTP://x/y.png")
            << QStringLiteral("http://b.example/HTTP://x/y.png");
        QTest::newRow("blanks") << QStringLiteral("http://b.example") << QStringLiteral("   ") << QString();
    }

    void mediaUrls()
    {
        QFETCH(QString, backend);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        AuthSessionService::Options options;
        options.compiledBackendUrl = backend;
        // Resolving a URL needs no sign-in, so a bare session with the compiled backend URL is
        // enough and no rig is built.
        AuthSessionService session(options);
        QCOMPARE(session.resolveBackendMediaUrl(value), expected);
        // A missing value and a blank one both give an empty string, so callers have one case to
        // test for.
        QCOMPARE(session.resolveBackendMediaUrl(std::nullopt), QString());
    }
};

// Creates a QCoreApplication, which provides the event loop for the awaited tasks and the network
// without needing a display.
QTEST_GUILESS_MAIN(TestAuthSessionAccount)
#include "tst_auth_session_account.moc"
