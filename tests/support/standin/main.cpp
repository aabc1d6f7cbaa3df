// A local stand-in of the service for a build whose service addresses are placeholders: the test
// kit's fake backend with sample data, a GitLab with real repositories, developer tools faked on a
// private PATH (Git is the system's own), and a throw-away profile laid out so that the app starts
// against it.
//
//     corvane_standin <profile folder> [--agent-port <port>] [--local-mode] [--backend-port <port>]
//
// The profile folder is the app's HOME; APPDATA is its "appdata" subfolder. By default the profile
// starts in workspace mode: "workspace-context.json" names the stand-in as the workspace's backend
// and a bootstrap token signs the app in. With --local-mode nothing of the workspace is written:
// the app starts signed out and the developer signs in from the sign-in screen; the app then talks
// to its compiled backend address, so local mode needs a build whose backend address is
// "http://127.0.0.1:<port>" and --backend-port with that port.
//
// Once everything is in place the stand-in writes "standin.env" into the profile, shell
// assignments one a line, and serves until SIGINT or SIGTERM:
//   CORVANE_STANDIN_URL          the backend (also in workspace-context.json)
//   CORVANE_STANDIN_PATH         the folder to put first on the app's PATH: the fakes, the real git,
//                                and an "xdg-open" that approves a sign-in at once (it fetches the
//                                authorize address and follows the redirect to the app) and hands
//                                every other address to the desktop's own opener
//   CORVANE_STANDIN_AGENT_PORT   the workspace agent's port
//   CORVANE_STANDIN_MODE         "workspace" or "local"
//   CORVANE_STANDIN_GIT_ORIGIN   the GitLab's web origin, "https://127.0.0.1:<port>" (its API for
//                                the app's token check lies beside the backend, "<URL>/gitlab/api/v4",
//                                as "/auth/gitlab/config" says)
//   CORVANE_STANDIN_GIT_TOKEN    the token that "/my/gitlab-tokens/ensure-native-app" hands out,
//                                the only one the GitLab takes
//   GIT_SSL_CAINFO               the GitLab's certificate (made fresh for the run), for the app's git
//   CORVANE_STANDIN_VSIX_URL     the editor extension's package, also the "download_url" of
//                                "/vscode-plugin-version.json"
// A request it has no answer for is reported on standard error with the prefix
// "corvane_standin: no answer for ". With CORVANE_STANDIN_REQUEST_LOG naming a file, every
// request is appended to it as a line "METHOD path fingerprint", the fingerprint being the first
// 16 hex digits of the SHA-256 of its Authorization header (empty without one), so that a test
// can tell which credentials reached the service without any of them being written down.
//
// The sample (UiRig's organizations):
//   o1 "acme" (the user is admin; the workspace's organization): p1 Shop-API and p2 Design-System
//      with the access level "developer"; p3 Mobile-App without one (admin-only: the app shows the
//      membership dialog and its repositories do not exist on the GitLab)
//   o2 "northwind" (developer): p4 Portal, "developer"
//   o3 "globex", o4 "initech": no projects
// Each member project has two repositories, "<slug>/backend" and "<slug>/frontend", on the
// GitLab, branch "main" with one commit. The identity provider (authorize, token with PKCE S256
// checked, logout under "/idp/") signs in the sample user "dev@example.test". The homepage's
// manifests ("/local-client-version.json", "/cv-cli-version.json",
// "/vscode-plugin-version.json") lie at the backend's root, for a build whose homepage address
// points there.

#include "core/build_settings_values.h"
#include "support/backend_front.h"
#include "support/fake_backend.h"
#include "support/fake_executables.h"
#include "support/standin/git_host.h"
#include "support/tls_fixture.h"
#include "support/ui_rig/ui_rig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kWorkspaceId = QStringLiteral("ws-1");
const QString kWorkspaceOrganization = QStringLiteral("o1");
constexpr quint16 kDesignedAgentPort = 9400;

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, port);
}

quint16 anyFreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
}

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

QJsonObject jsonBody(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

FakeHttpResponse oauthError(const QString &error, const QString &description)
{
    const QJsonObject answer{{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}};
    return FakeHttpResponse::json(compact(answer), 400);
}

// The stand-in's sample: UiRig's projects, each with the user's access level, except one that
// the user sees only as an organization administrator.
const QString kAdminOnlyProject = QStringLiteral("p3");

QHash<QString, QJsonArray> memberProjects()
{
    QHash<QString, QJsonArray> projects = UiRig::sampleProjects();
    for (auto it = projects.begin(); it != projects.end(); ++it) {
        QJsonArray withAccess;
        for (const QJsonValue &value : std::as_const(it.value())) {
            QJsonObject project = value.toObject();
            if (project.value(QStringLiteral("id")).toString() != kAdminOnlyProject)
                project.insert(QStringLiteral("accessLevel"), QStringLiteral("developer"));
            withAccess.append(project);
        }
        it.value() = withAccess;
    }
    return projects;
}

// An empty zip archive: what the stand-in's editors are given to install.
QByteArray emptyZip()
{
    QByteArray end("PK\x05\x06", 4);
    end.append(18, '\0');
    return end;
}

bool writeScript(const QString &path, const QByteArray &content)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(content) < 0)
        return false;
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The backend's answers beyond the account the rig serves already. Every route is remembered,
// so a request nothing answers can be told apart from one that got its 404 on purpose.
class StandInBackend
{
public:
    struct Setup
    {
        QJsonArray organizations;
        QString publicUrl;
        quint16 agentPort = 0;
        QString gitOrigin;
        QString gitToken;
    };

    StandInBackend(FakeBackend &backend, const Setup &setup)
        : m_backend(backend)
        , m_gitToken(setup.gitToken)
    {
        m_known << QStringLiteral("GET /auth/me") << QStringLiteral("GET /my/organizations");
        const QHash<QString, QJsonArray> projects = memberProjects();
        m_backend.serveAccount(setup.organizations, projects);
        for (auto it = projects.cbegin(); it != projects.cend(); ++it) {
            m_known << QStringLiteral("GET /my/organizations/%1/projects").arg(it.key());
            for (const QJsonValue &project : it.value())
                serveCloneRepositories(project.toObject());
        }
        serveIdentityProvider();

        // Each exchange signs in for a day; the bootstrap session is never refreshed.
        const QByteArray session =
            compact(QJsonObject{{QStringLiteral("accessToken"), FakeBackend::jwtExpiringIn(24 * 3600)}});
        serve("POST", QStringLiteral("/auth/workspace-bootstrap/exchange"), FakeHttpResponse::json(session));
        const QJsonArray workspaces{QJsonObject{{QStringLiteral("id"), kWorkspaceId},
                                                {QStringLiteral("organizationId"), kWorkspaceOrganization},
                                                {QStringLiteral("name"), QStringLiteral("Acme Workspace")}}};
        serve("GET", QStringLiteral("/my/workspaces"), FakeHttpResponse::json(compact(workspaces)));

        const QString base = setup.publicUrl;
        // The API beside the backend on plain loopback HTTP, which the app's HTTP client may
        // send a token to, while Git clones from the TLS origin with the run's certificate.
        const QJsonObject gitlab{{QStringLiteral("apiBaseUrl"), base + kGitlabApi},
                                 {QStringLiteral("webOrigin"), setup.gitOrigin}};
        serveGitlabApi();
        serve("GET", QStringLiteral("/auth/gitlab/config"), FakeHttpResponse::json(compact(gitlab)));
        handle("POST", QStringLiteral("/my/gitlab-tokens/ensure-native-app"),
               [this](const FakeHttpRequest &request) { return ensureNativeAppToken(request); });

        // The workspace agent's reports. Its overview is the agent's own page on this computer.
        const QString agent = QStringLiteral("/workspace-agent/") + kWorkspaceId;
        serve("POST", agent + QStringLiteral("/heartbeat"), FakeHttpResponse::json("{}"));
        const QJsonObject config{
            {QStringLiteral("workspaceStartUrl"), QStringLiteral("http://localhost:%1/").arg(setup.agentPort)},
            {QStringLiteral("organizationId"), kWorkspaceOrganization}};
        serve("GET", agent + QStringLiteral("/config"), FakeHttpResponse::json(compact(config)));
        serve("POST", agent + QStringLiteral("/code-server-status"), FakeHttpResponse::json("{}"));
        // This computer's registration for remote development through the cloud.
        for (const QString &organization : projects.keys()) {
            const QJsonObject computer{{QStringLiteral("id"), QStringLiteral("computer-") + organization},
                                       {QStringLiteral("publicHostname"), QStringLiteral("localhost")}};
            const QJsonObject registration{{QStringLiteral("computer"), computer},
                                           {QStringLiteral("agentToken"), QStringLiteral("standin-computer-token")}};
            serve("POST", QStringLiteral("/my/organizations/%1/computers/register").arg(organization),
                  FakeHttpResponse::json(compact(registration)));
            serve("PATCH", QStringLiteral("/my/computers/computer-%1/update-computer").arg(organization),
                  FakeHttpResponse::json("{}"));
        }
        const QJsonObject browserSession{{QStringLiteral("establishUrl"), base + QStringLiteral("/")}};
        serve("POST", QStringLiteral("/auth/remote-development/session"),
              FakeHttpResponse::json(compact(browserSession)));
        serveHomepage();

        m_backend.server.setDefaultResponse(FakeHttpResponse::json(R"({"message":"Not found"})", 404));
        const QString requestLog = qEnvironmentVariable("CORVANE_STANDIN_REQUEST_LOG");
        QObject::connect(&m_backend.server, &FakeHttpServer::requestReceived,
                         [this, requestLog](const FakeHttpRequest &request) {
                             const QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
                             if (!m_known.contains(line))
                                 std::fprintf(stderr, "corvane_standin: no answer for %s\n", qPrintable(line));
                             if (!requestLog.isEmpty())
                                 logRequest(requestLog, line, request.header("Authorization"));
                         });
    }

    // Where the identity provider's pages lie, for the stand-in's browser.
    QString identityProviderPrefix() const { return m_backend.server.url(QStringLiteral("/idp/")).toString(); }
    QString vsixUrl() const { return m_backend.server.url(kVsixPath).toString(); }

private:
    static void logRequest(const QString &path, const QString &line, const QByteArray &authorization)
    {
        const QByteArray fingerprint = authorization.isEmpty()
            ? QByteArray()
            : QCryptographicHash::hash(authorization, QCryptographicHash::Sha256).toHex().left(16);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line.toUtf8() + ' ' + fingerprint + '\n');
    }

    static inline const QString kClientId = QStringLiteral("corvane-app");
    static inline const QString kVsixPath = QStringLiteral("/downloads/application-corvane.vsix");
    static inline const QString kGitlabApi = QStringLiteral("/gitlab/api/v4");

    struct Grant
    {
        QString challenge;
        QString redirectUri;
    };

    void serve(const QByteArray &method, const QString &path, const FakeHttpResponse &response)
    {
        m_backend.server.setResponse(method, path, response);
        m_known << QString::fromLatin1(method) + QLatin1Char(' ') + path;
    }

    void handle(const QByteArray &method, const QString &path, FakeHttpServer::Handler handler)
    {
        m_backend.server.setHandler(method, path, std::move(handler));
        m_known << QString::fromLatin1(method) + QLatin1Char(' ') + path;
    }

    // An authorization code flow for one public client that must use PKCE S256 and come back
    // to a loopback address, as the provider of the service is set up for the app.
    void serveIdentityProvider()
    {
        m_backend.serveOidcConfig(kClientId);
        m_known << QStringLiteral("GET /auth/oidc/config");
        handle("GET", QStringLiteral("/idp/authorize"), [this](const FakeHttpRequest &request) {
            const auto value = [&request](const char *name) {
                return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
            };
            const QUrl redirect(value("redirect_uri"));
            const bool loopback = redirect.scheme() == QLatin1String("http") &&
                (redirect.host() == QLatin1String("127.0.0.1") || redirect.host() == QLatin1String("localhost"));
            if (value("client_id") != kClientId || !loopback)
                return oauthError(QStringLiteral("invalid_client"), QStringLiteral("unknown client or redirect"));
            if (value("response_type") != QLatin1String("code") ||
                value("code_challenge_method") != QLatin1String("S256") || value("code_challenge").isEmpty())
                return oauthError(QStringLiteral("invalid_request"), QStringLiteral("PKCE with S256 is required"));
            const QString code = randomHex(16);
            m_grants.insert(code, Grant{value("code_challenge"), redirect.toString()});
            QUrl back = redirect;
            QUrlQuery query(redirect);
            query.addQueryItem(QStringLiteral("code"), code);
            query.addQueryItem(QStringLiteral("state"), value("state"));
            back.setQuery(query);
            return FakeHttpResponse::redirect(back.toString(QUrl::FullyEncoded));
        });
        handle("POST", QStringLiteral("/idp/token"), [this](const FakeHttpRequest &request) {
            const QUrlQuery form(QString::fromUtf8(request.body));
            const auto value = [&form](const char *name) {
                return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
            };
            if (value("client_id") != kClientId)
                return oauthError(QStringLiteral("invalid_client"), QStringLiteral("unknown client"));
            if (value("grant_type") == QLatin1String("refresh_token")) {
                if (!m_refreshTokens.contains(value("refresh_token")))
                    return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("unknown refresh token"));
                return tokens(value("refresh_token"));
            }
            if (value("grant_type") != QLatin1String("authorization_code"))
                return oauthError(QStringLiteral("unsupported_grant_type"), value("grant_type"));
            // A code is spent by its first use, good or bad.
            const std::optional<Grant> grant =
                m_grants.contains(value("code")) ? std::optional<Grant>(m_grants.take(value("code"))) : std::nullopt;
            const QString challenge = QString::fromLatin1(
                QCryptographicHash::hash(value("code_verifier").toUtf8(), QCryptographicHash::Sha256)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            if (!grant || grant->redirectUri != value("redirect_uri") || value("code_verifier").isEmpty() ||
                challenge != grant->challenge)
                return oauthError(QStringLiteral("invalid_grant"), QStringLiteral("code, redirect or verifier wrong"));
            const QString refresh = randomHex(16);
            m_refreshTokens.insert(refresh);
            return tokens(refresh);
        });
        const QByteArray signedOut = "<!doctype html><title>Application Corvane</title><p>Abgemeldet.</p>";
        serve("GET", QStringLiteral("/idp/logout"),
              FakeHttpResponse::text(signedOut).withHeader("Content-Type", "text/html; charset=utf-8"));
    }

    // The two calls of the app's token check, for the token the backend handed out only.
    void serveGitlabApi()
    {
        const QString expires = QDate::currentDate().addDays(30).toString(Qt::ISODate);
        const QByteArray self = compact(QJsonObject{{QStringLiteral("id"), 1},
                                                    {QStringLiteral("name"), QStringLiteral("corvane-app")},
                                                    {QStringLiteral("active"), true},
                                                    {QStringLiteral("expires_at"), expires}});
        const QByteArray user = R"({"id":1,"username":"dev","name":"Dev Eloper"})";
        for (const auto &[path, body] : {std::pair{QStringLiteral("/personal_access_tokens/self"), self},
                                         std::pair{QStringLiteral("/user"), user}}) {
            handle("GET", kGitlabApi + path, [this, answer = body](const FakeHttpRequest &request) {
                if (request.header("PRIVATE-TOKEN") != m_gitToken.toUtf8())
                    return FakeHttpResponse::json(R"({"message":"401 Unauthorized"})", 401);
                return FakeHttpResponse::json(answer);
            });
        }
    }

    static FakeHttpResponse tokens(const QString &refresh)
    {
        const QJsonObject claims{{QStringLiteral("sub"), QStringLiteral("u1")},
                                 {QStringLiteral("email"), QStringLiteral("dev@example.test")}};
        const QJsonObject answer{{QStringLiteral("access_token"), FakeBackend::jwtExpiringIn(8 * 3600, claims)},
                                 {QStringLiteral("id_token"), FakeBackend::jwtExpiringIn(8 * 3600, claims)},
                                 {QStringLiteral("refresh_token"), refresh},
                                 {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                 {QStringLiteral("expires_in"), 8 * 3600}};
        return FakeHttpResponse::json(compact(answer));
    }

    // The backend makes one token per computer and hands it out only while the computer says
    // it has none.
    FakeHttpResponse ensureNativeAppToken(const FakeHttpRequest &request) const
    {
        const QByteArray bearer = request.header("Authorization");
        if (!bearer.startsWith("Bearer ") || bearer.mid(7).trimmed().isEmpty())
            return FakeHttpResponse::json(R"({"message":"Unauthorized"})", 401);
        const QJsonObject asked = jsonBody(request.body);
        QJsonObject answer{{QStringLiteral("patName"),
                            QStringLiteral("corvane-") + asked.value(QStringLiteral("hostname")).toString()}};
        if (asked.value(QStringLiteral("hasLocalToken")).toBool()) {
            answer.insert(QStringLiteral("action"), QStringLiteral("unchanged"));
        } else {
            answer.insert(QStringLiteral("action"), QStringLiteral("created"));
            answer.insert(QStringLiteral("token"), m_gitToken);
        }
        return FakeHttpResponse::json(compact(answer));
    }

    // The version manifests of the app, "cv" and the editor extension, each naming a version
    // the stand-in's tools do not have yet except the app, which is up to date.
    void serveHomepage()
    {
        const QJsonObject app{{QStringLiteral("version"), QStringLiteral(CORVANE_BUILD_APP_VERSION)},
                              {QStringLiteral("build"), QString::fromLatin1(CORVANE_BUILD_APP_BUILD_NUMBER)},
                              {QStringLiteral("assets"), QJsonArray{}}};
        serve("GET", QStringLiteral("/local-client-version.json"), FakeHttpResponse::json(compact(app)));
        const QJsonObject cv{{QStringLiteral("version"), QStringLiteral("1.4.0")},
                             {QStringLiteral("build"), 14},
                             {QStringLiteral("version_label"), QStringLiteral("1.4.0")},
                             {QStringLiteral("updated_at"), QStringLiteral("2026-11-02T09:00:00Z")}};
        serve("GET", QStringLiteral("/cv-cli-version.json"), FakeHttpResponse::json(compact(cv)));
        const QJsonObject extension{{QStringLiteral("version"), QStringLiteral("1.1.0")},
                                    {QStringLiteral("download_url"), vsixUrl()},
                                    {QStringLiteral("updated_at"), QStringLiteral("2026-11-02T09:00:00Z")}};
        serve("GET", QStringLiteral("/vscode-plugin-version.json"), FakeHttpResponse::json(compact(extension)));
        serve("GET", kVsixPath, FakeHttpResponse::text(emptyZip()).withHeader("Content-Type", "application/zip"));
    }

    void serveCloneRepositories(const QJsonObject &project)
    {
        const QString id = project.value(QStringLiteral("id")).toString();
        const QString slug = project.value(QStringLiteral("slug")).toString();
        const QJsonArray repositories{QJsonObject{{QStringLiteral("name"), QStringLiteral("backend")},
                                                  {QStringLiteral("gitlabPath"), slug + QStringLiteral("/backend")},
                                                  {QStringLiteral("componentType"), QStringLiteral("backend")},
                                                  {QStringLiteral("techStack"), QStringLiteral("node")}},
                                      QJsonObject{{QStringLiteral("name"), QStringLiteral("frontend")},
                                                  {QStringLiteral("gitlabPath"), slug + QStringLiteral("/frontend")},
                                                  {QStringLiteral("componentType"), QStringLiteral("frontend")},
                                                  {QStringLiteral("techStack"), QStringLiteral("react")}}};
        const QJsonObject payload{{QStringLiteral("projectId"), id},
                                  {QStringLiteral("gitlabGroupPath"), slug},
                                  {QStringLiteral("repositories"), repositories}};
        serve("GET", QStringLiteral("/my/local-app/projects/%1/clone-repositories").arg(id),
              FakeHttpResponse::json(compact(payload)));
    }

    FakeBackend &m_backend;
    QString m_gitToken;
    QSet<QString> m_known;
    QHash<QString, Grant> m_grants;
    QSet<QString> m_refreshTokens;
};

// The developer tools of the sample: the system's Git (without an identity in the profile), a
// running Docker with code-server, the Corvane CLI, VS Code with the extension and Claude Code
// installed; nvm, Cursor and the rest missing (they are simply not on the PATH). Writes the
// browser's script that signs in at once; false when Git or a file could not be put in place.
bool defineTools(FakeExecutables &fakes, const QString &identityProviderPrefix, QString *error)
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty() || !QFile::link(git, QDir(fakes.binDir()).filePath(QStringLiteral("git")))) {
        *error = QStringLiteral("the system's git cannot be put on the PATH");
        return false;
    }
    fakes.define(
        QStringLiteral("docker"),
        FakeBehaviour()
            .when(QStringLiteral("^--version$"), FakeResponse::output("Docker version 26.1.1, build 4cf5afa\n"))
            .when(QStringLiteral("^(version|info)"), FakeResponse::output("26.1.1\n"))
            .otherwise(FakeResponse::exit(0)));
    fakes.define(QStringLiteral("cv"),
                 FakeBehaviour()
                     .when(QStringLiteral("--version"), FakeResponse::output("1.2.0\n"))
                     .otherwise(FakeResponse::exit(0)));
    fakes.define(QStringLiteral("code"),
                 FakeBehaviour()
                     .when(QStringLiteral("^--version$"),
                           FakeResponse::output("1.90.0\n89de5a8d4d6205e5b11647eb6a74844ca23d2573\nx64\n"))
                     .when(QStringLiteral("--list-extensions --show-versions"),
                           FakeResponse::output("brisvale.application-corvane@0.9.0\n"))
                     .when(QStringLiteral("--list-extensions"), FakeResponse::output("brisvale.application-corvane\n"))
                     .otherwise(FakeResponse::exit(0)));
    fakes.define(QStringLiteral("claude"),
                 FakeBehaviour()
                     .when(QStringLiteral("^--version$"), FakeResponse::output("1.0.3 (Claude Code)\n"))
                     .otherwise(FakeResponse::exit(0)));

    // With "where" on the PATH the app looks programs up the Windows way, so it answers for
    // every fake, and names Git for Windows' bash, which the Git check asks for. The app asks
    // it a few hundred times in one tool check, so it is a plain shell script rather than a
    // recording fake: each recording fake starts the test kit's helper program, which on a
    // loaded machine kept the first snapshot (and the agent behind it) waiting for a minute.
    QString where = QStringLiteral("#!/bin/sh\ncase \"$*\" in\n");
    const QStringList tools{QStringLiteral("git"), QStringLiteral("docker"), QStringLiteral("cv"),
                            QStringLiteral("code"), QStringLiteral("claude")};
    for (const QString &tool : tools)
        where += QStringLiteral("  %1) echo '%2' ;;\n").arg(tool, QDir(fakes.binDir()).filePath(tool));
    where += QStringLiteral("  bash) printf 'C:\\\\Program Files\\\\Git\\\\bin\\\\bash.exe\\r\\n' ;;\n"
                            "  *) exit 1 ;;\nesac\n");
    if (!writeScript(QDir(fakes.binDir()).filePath(QStringLiteral("where")), where.toUtf8())) {
        *error = QStringLiteral("cannot write the where script");
        return false;
    }

    // The browser: a user who approves every sign-in at once. The provider's answer is a
    // redirect to the app's loopback callback, which curl follows as a browser would.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    const QString desktopOpener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (curl.isEmpty()) {
        *error = QStringLiteral("curl is not on PATH");
        return false;
    }
    QString opener = QStringLiteral("#!/bin/sh\ncase \"$1\" in\n  '%1'*)\n"
                                    "    '%2' -fsSL -o /dev/null \"$1\" >/dev/null 2>&1 &\n    exit 0 ;;\nesac\n")
                         .arg(identityProviderPrefix, curl);
    opener +=
        desktopOpener.isEmpty() ? QStringLiteral("exit 0\n") : QStringLiteral("exec '%1' \"$@\"\n").arg(desktopOpener);
    if (!writeScript(QDir(fakes.binDir()).filePath(QStringLiteral("xdg-open")), opener.toUtf8())) {
        *error = QStringLiteral("cannot write the xdg-open script");
        return false;
    }
    return true;
}

} // namespace

// Takes "--name <number>" out of the arguments; 0 when it is not there.
quint16 takePortOption(QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return 0;
    const quint16 port = quint16(arguments.at(at + 1).toUInt());
    arguments.remove(at, 2);
    return port;
}

int main(int argc, char **argv)
{
    // Nothing is shown: the sample's logos are drawn into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    quint16 agentPort = takePortOption(arguments, QStringLiteral("--agent-port"));
    const quint16 backendPort = takePortOption(arguments, QStringLiteral("--backend-port"));
    const bool localMode = arguments.removeAll(QStringLiteral("--local-mode")) > 0;
    if (arguments.size() != 1) {
        std::fputs("usage: corvane_standin <profile folder> [--agent-port <port>] [--local-mode] "
                   "[--backend-port <port>]\n",
                   stderr);
        return 2;
    }
    const QString profile = QDir(arguments.first()).absolutePath();
    const QString appFolder = profile + QStringLiteral("/appdata/application-corvane");

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return 1;
    QSocketNotifier stopRequest(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // The agent's designed port when it is free, else one that is.
    bool portChosen = agentPort != 0;
    if (!portChosen) {
        agentPort = kDesignedAgentPort;
        if (!portIsFree(agentPort)) {
            agentPort = anyFreePort();
            portChosen = true;
            std::fprintf(stderr, "corvane_standin: port %u is taken; the agent listens on %u\n", kDesignedAgentPort,
                         agentPort);
        }
    }

    // The rig holds the sample data and serves the sample account; it is not signed in and
    // keeps no tool cache, so the app's own tool check meets the fakes below.
    UiRig::Options rigOptions;
    rigOptions.signedIn = false;
    rigOptions.seedToolCache = false;
    UiRig rig(rigOptions);
    if (!rig.isReady() || !rig.backend.server.listening()) {
        std::fputs("corvane_standin: the sample backend did not start\n", stderr);
        return 1;
    }
    BackendFront front(rig.backend.server.port(), nullptr, backendPort);
    if (!front.listening()) {
        std::fputs("corvane_standin: no port for the backend\n", stderr);
        return 1;
    }
    QObject::connect(&front, &BackendFront::webSocketConnected,
                     [] { std::fprintf(stderr, "corvane_standin: tunnel connected\n"); });

    // The GitLab, with a certificate made for this run, which the app's git trusts through
    // GIT_SSL_CAINFO.
    const QString gitToken = QStringLiteral("glpat-standin-") + randomHex(12);
    const QString standinFolder = profile + QStringLiteral("/standin");
    const QString certificatePath = standinFolder + QStringLiteral("/gitlab-ca.pem");
    const LoopbackTlsIdentity identity = makeLoopbackTlsIdentity();
    StandInGitHost gitHost(standinFolder + QStringLiteral("/gitlab"), gitToken, identity);
    QString gitError;
    if (!gitHost.start(&gitError) || !writeFile(certificatePath, identity.certificate.toPem())) {
        std::fprintf(stderr, "corvane_standin: the GitLab did not start: %s\n", qPrintable(gitError));
        return 1;
    }
    const QHash<QString, QJsonArray> projects = memberProjects();
    for (const QJsonArray &list : projects) {
        for (const QJsonValue &value : list) {
            const QJsonObject project = value.toObject();
            if (!project.contains(QStringLiteral("accessLevel")))
                continue;
            const QString slug = project.value(QStringLiteral("slug")).toString();
            for (const QString &name : {QStringLiteral("backend"), QStringLiteral("frontend")}) {
                if (!gitHost.addRepository(slug, name, &gitError)) {
                    std::fprintf(stderr, "corvane_standin: %s\n", qPrintable(gitError));
                    return 1;
                }
            }
        }
    }

    StandInBackend::Setup setup;
    setup.organizations = rig.sampleOrganizations();
    setup.publicUrl = front.url();
    setup.agentPort = agentPort;
    setup.gitOrigin = gitHost.origin();
    setup.gitToken = gitToken;
    StandInBackend backend(rig.backend, setup);
    FakeExecutables fakes;
    QString toolError;
    if (!defineTools(fakes, backend.identityProviderPrefix(), &toolError)) {
        std::fprintf(stderr, "corvane_standin: %s\n", qPrintable(toolError));
        return 1;
    }

    bool written = true;
    if (!localMode) {
        const QByteArray context = compact(QJsonObject{{QStringLiteral("workspaceCorvaneId"), kWorkspaceId},
                                                       {QStringLiteral("backendUrl"), front.url()}});
        written = writeFile(appFolder + QStringLiteral("/workspace-context.json"), context) &&
            writeFile(appFolder + QStringLiteral("/workspace-bootstrap.token"), "standin-bootstrap\n") &&
            writeFile(appFolder + QStringLiteral("/workspace-agent.token"), "standin-agent\n");
    }
    if (portChosen) {
        const QJsonObject preferences{{QStringLiteral("workspace_agent_port"), QString::number(agentPort)}};
        written = written && writeFile(appFolder + QStringLiteral("/preferences.json"), compact(preferences));
    }
    const QString env = QStringLiteral("CORVANE_STANDIN_URL='%1'\nCORVANE_STANDIN_PATH='%2'\n"
                                       "CORVANE_STANDIN_AGENT_PORT=%3\nCORVANE_STANDIN_MODE=%4\n"
                                       "CORVANE_STANDIN_GIT_ORIGIN='%5'\nCORVANE_STANDIN_GIT_TOKEN='%6'\n"
                                       "GIT_SSL_CAINFO='%7'\nCORVANE_STANDIN_VSIX_URL='%8'\n")
                            .arg(front.url(), fakes.binDir())
                            .arg(agentPort)
                            .arg(localMode ? QStringLiteral("local") : QStringLiteral("workspace"), gitHost.origin(),
                                 gitToken, certificatePath, backend.vsixUrl());
    written = written && writeFile(profile + QStringLiteral("/standin.env"), env.toUtf8());
    if (!written) {
        std::fprintf(stderr, "corvane_standin: cannot write into %s\n", qPrintable(profile));
        return 1;
    }
    std::fprintf(stderr, "corvane_standin: serving sample data at %s, GitLab at %s\n", qPrintable(front.url()),
                 qPrintable(gitHost.origin()));
    return application.exec();
}
