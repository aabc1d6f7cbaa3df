// A local stand-in of the service for a build whose service addresses are placeholders: the test
// kit's fake backend with the UI rig's sample data, developer tools faked on a private PATH,
// and a throw-away profile laid out so that the app starts in workspace mode against it.
//
//     corvane_standin <profile folder> [--agent-port <port>]
//
// The profile folder is the app's HOME; APPDATA is its "appdata" subfolder. Once everything is
// in place the stand-in writes "standin.env" into the profile (shell assignments of
// CORVANE_STANDIN_URL, CORVANE_STANDIN_PATH and CORVANE_STANDIN_AGENT_PORT) and serves until
// SIGINT or SIGTERM. A request it has no answer for is reported on standard error with the
// prefix "corvane_standin: no answer for ". With CORVANE_STANDIN_REQUEST_LOG naming a file, every
// request is appended to it as a line "METHOD path fingerprint", the fingerprint being the first
// 16 hex digits of the SHA-256 of its Authorization header (empty without one), so that a test
// can tell which credentials reached the service without any of them being written down.

#include "support/backend_front.h"
#include "support/fake_backend.h"
#include "support/fake_executables.h"
#include "support/ui_rig/ui_rig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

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

// The backend's answers beyond the account the rig serves already. Every route is remembered,
// so a request nothing answers can be told apart from one that got its 404 on purpose.
class StandInBackend
{
public:
    StandInBackend(FakeBackend &backend, const QString &publicUrl, quint16 agentPort)
        : m_backend(backend)
    {
        // The sign-in screen's provider configuration, for a developer who signs out.
        m_backend.serveOidcConfig();
        m_known << QStringLiteral("GET /auth/oidc/config") << QStringLiteral("GET /auth/me")
                << QStringLiteral("GET /my/organizations") << QStringLiteral("GET /local-client-version.json");
        const QHash<QString, QJsonArray> projects = UiRig::sampleProjects();
        for (auto it = projects.cbegin(); it != projects.cend(); ++it) {
            m_known << QStringLiteral("GET /my/organizations/%1/projects").arg(it.key());
            for (const QJsonValue &project : it.value())
                serveCloneRepositories(project.toObject());
        }

        // Each exchange signs in for a day; the bootstrap session is never refreshed.
        const QByteArray session =
            compact(QJsonObject{{QStringLiteral("accessToken"), FakeBackend::jwtExpiringIn(24 * 3600)}});
        serve("POST", QStringLiteral("/auth/workspace-bootstrap/exchange"), FakeHttpResponse::json(session));
        const QJsonArray workspaces{QJsonObject{{QStringLiteral("id"), kWorkspaceId},
                                                {QStringLiteral("organizationId"), kWorkspaceOrganization},
                                                {QStringLiteral("name"), QStringLiteral("Acme Workspace")}}};
        serve("GET", QStringLiteral("/my/workspaces"), FakeHttpResponse::json(compact(workspaces)));

        const QString base = publicUrl;
        const QJsonObject gitlab{{QStringLiteral("apiBaseUrl"), base + QStringLiteral("/gitlab/api/v4")},
                                 {QStringLiteral("webOrigin"), base + QStringLiteral("/gitlab")}};
        serve("GET", QStringLiteral("/auth/gitlab/config"), FakeHttpResponse::json(compact(gitlab)));
        const QJsonObject token{{QStringLiteral("patName"), QStringLiteral("corvane-app")},
                                {QStringLiteral("action"), QStringLiteral("unchanged")}};
        serve("POST", QStringLiteral("/my/gitlab-tokens/ensure-native-app"), FakeHttpResponse::json(compact(token)));

        // The workspace agent's reports. Its overview is the agent's own page on this computer.
        const QString agent = QStringLiteral("/workspace-agent/") + kWorkspaceId;
        serve("POST", agent + QStringLiteral("/heartbeat"), FakeHttpResponse::json("{}"));
        const QJsonObject config{
            {QStringLiteral("workspaceStartUrl"), QStringLiteral("http://localhost:%1/").arg(agentPort)},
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

    void serve(const QByteArray &method, const QString &path, const FakeHttpResponse &response)
    {
        m_backend.server.setResponse(method, path, response);
        m_known << QString::fromLatin1(method) + QLatin1Char(' ') + path;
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
    QSet<QString> m_known;
};

// The developer tools of the sample: Git without an identity, a running Docker with
// code-server, the Corvane CLI, VS Code with the extension and Claude Code installed; nvm, Cursor and the rest
// missing (they are simply not on the PATH).
void defineTools(FakeExecutables &fakes)
{
    fakes.define(QStringLiteral("git"),
                 FakeBehaviour()
                     .when(QStringLiteral("^--version$"), FakeResponse::output("git version 2.45.1\n"))
                     .when(QStringLiteral("^config .*(--get|user\\.(name|email)$)"), FakeResponse::exit(1))
                     .otherwise(FakeResponse::exit(0)));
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
    QFile script(QDir(fakes.binDir()).filePath(QStringLiteral("where")));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(where.toUtf8()) < 0)
        qFatal("corvane_standin: cannot write the where script");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing is shown: the sample's logos are drawn into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    quint16 agentPort = 0;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--agent-port")); at >= 0 && at + 1 < arguments.size()) {
        agentPort = quint16(arguments.at(at + 1).toUInt());
        arguments.remove(at, 2);
    }
    if (arguments.size() != 1) {
        std::fputs("usage: corvane_standin <profile folder> [--agent-port <port>]\n", stderr);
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
    BackendFront front(rig.backend.server.port());
    if (!front.listening()) {
        std::fputs("corvane_standin: no port for the backend\n", stderr);
        return 1;
    }
    QObject::connect(&front, &BackendFront::webSocketConnected,
                     [] { std::fprintf(stderr, "corvane_standin: tunnel connected\n"); });
    StandInBackend backend(rig.backend, front.url(), agentPort);
    FakeExecutables fakes;
    defineTools(fakes);

    const QByteArray context = compact(
        QJsonObject{{QStringLiteral("workspaceCorvaneId"), kWorkspaceId}, {QStringLiteral("backendUrl"), front.url()}});
    bool written = writeFile(appFolder + QStringLiteral("/workspace-context.json"), context) &&
        writeFile(appFolder + QStringLiteral("/workspace-bootstrap.token"), "standin-bootstrap\n") &&
        writeFile(appFolder + QStringLiteral("/workspace-agent.token"), "standin-agent\n");
    if (portChosen) {
        const QJsonObject preferences{{QStringLiteral("workspace_agent_port"), QString::number(agentPort)}};
        written = written && writeFile(appFolder + QStringLiteral("/preferences.json"), compact(preferences));
    }
    const QString env = QStringLiteral("CORVANE_STANDIN_URL='%1'\nCORVANE_STANDIN_PATH='%2'\n"
                                       "CORVANE_STANDIN_AGENT_PORT=%3\n")
                            .arg(front.url(), fakes.binDir())
                            .arg(agentPort);
    written = written && writeFile(profile + QStringLiteral("/standin.env"), env.toUtf8());
    if (!written) {
        std::fprintf(stderr, "corvane_standin: cannot write into %s\n", qPrintable(profile));
        return 1;
    }
    std::fprintf(stderr, "corvane_standin: serving sample data at %s\n", qPrintable(front.url()));
    return application.exec();
}
