// The overview page in a real headless Chromium against the running agent: the agent's server
// with its real project list, start and stop routes and page, fed by a scripted controller,
// and the browser driven over its DevTools protocol.

#include "core/models/auth_models.h"
#include "platform/process_runner.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/agent_projects/workspace_agent_projects.h"
#include "remote/overview_page/overview_page_service.h"
#include "support/fake_executables.h"
#include "support/fake_http_server.h"
#include "support/test_environment.h"
#include "tooling/docker/code_server_docker_service.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

using core::WorkspaceProject;
using remote::CodeServerInstance;

namespace {

// Generous bounds for waits on the browser, so that a loaded machine only makes the test
// slower, never red; a healthy run waits a fraction of a second each time.
constexpr int kStartupWait = 60000;
// Bounds a browser command, a waitUntil() and the draining of the agent. The waits can nest: one
// evaluation inside waitUntil() may itself take this long when the browser does not answer.
constexpr int kWait = 20000;
// The page's poll interval here; the designed 2 s would make every status check slow.
constexpr std::chrono::milliseconds kPollInterval{150};

// If the page ever took this text for markup, the broken image would run the handler and open a
// dialog, which Chromium records. The tool name uses another number, so the recorded message tells
// which text it was.
const QString kHostileName = QStringLiteral("<img src=x onerror=alert(1)>");
const QString kHostileTool = QStringLiteral("<img src=y onerror=alert(2)>");

// Headless Chromium with a private profile, one page, and its DevTools connection.
class Chromium : public QObject
{
    Q_OBJECT
public:
    // Ends the browser while the profile folder still exists; the members are destroyed after this
    // body.
    ~Chromium() override { stop(); }

    // Empty when the PATH has no such program, which initTestCase() takes as the reason to skip
    // the tests.
    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Empty on success, else why the browser could not be driven.
    QString start()
    {
        if (!m_profile.isValid())
            return QStringLiteral("no profile folder");
        // Port 0 lets the browser choose a free debugging port, which it then writes into the
        // profile folder. The folder is new for each object, so no settings or stored page data
        // come from a user's own profile.
        const QStringList arguments{QStringLiteral("--headless=new"),
                                    QStringLiteral("--no-sandbox"),
                                    QStringLiteral("--disable-gpu"),
                                    QStringLiteral("--disable-dev-shm-usage"),
                                    QStringLiteral("--user-data-dir=") + m_profile.path(),
                                    QStringLiteral("--remote-debugging-port=0"),
                                    QStringLiteral("--no-first-run"),
                                    QStringLiteral("--no-default-browser-check"),
                                    QStringLiteral("--disable-extensions"),
                                    QStringLiteral("--disable-background-networking"),
                                    QStringLiteral("--disable-component-update"),
                                    QStringLiteral("--disable-sync"),
                                    QStringLiteral("--password-store=basic"),
                                    QStringLiteral("--lang=de-DE"),
                                    QStringLiteral("--accept-lang=de-DE,de"),
                                    QStringLiteral("--window-size=1280,900"),
                                    QStringLiteral("about:blank")};
        // A German browser: on Linux the language comes from the environment.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The page picks its first language by the browser's, and the tests compare German texts,
        // so the language of the machine must not show through.
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        m_process.setProcessEnvironment(environment);
        // Output goes to the null device and to a file, so no pipe has to be read while the
        // browser runs, and stderrTail() can quote the file when the start fails.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(m_profile.filePath(QStringLiteral("stderr.log")));
        m_process.start(executable(), arguments);
        if (!m_process.waitForStarted(kStartupWait))
            return QStringLiteral("chromium did not start: ") + m_process.errorString();

        // The browser names its port and path in this file once it listens.
        const QString portFile = m_profile.filePath(QStringLiteral("DevToolsActivePort"));
        QStringList lines;
        // The wait also ends when the browser has exited, as there is no point in waiting the full
        // minute then. The check after it tells the two endings apart by the number of lines read.
        const bool listening = QTest::qWaitFor(
            [&] {
                QFile file(portFile);
                if (m_process.state() == QProcess::NotRunning || !file.open(QIODevice::ReadOnly))
                    return m_process.state() == QProcess::NotRunning;
                // The first line is the port and the second the path of the browser's endpoint.
                // The file may be seen before both are written, so fewer than two lines mean
                // another try.
                lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
                return lines.size() >= 2;
            },
            kStartupWait);
        if (!listening || lines.size() < 2)
            return QStringLiteral("chromium gave no DevTools port: ") + stderrTail();

        connect(&m_socket, &QWebSocket::textMessageReceived, this, &Chromium::received);
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:") + lines.at(0).trimmed() + lines.at(1).trimmed()));
        if (!QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kStartupWait))
            return QStringLiteral("no DevTools connection: ") + m_socket.errorString();

        // No page session exists yet, so the page is created and attached through commands to the
        // browser itself.
        const std::optional<QJsonObject> target =
            browserCommand(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}});
        if (!target)
            return m_lastError;
        // With flatten, the page's messages share this one socket and are told apart by a
        // sessionId beside the command's id.
        const std::optional<QJsonObject> attached = browserCommand(
            QStringLiteral("Target.attachToTarget"), {{"targetId", target->value("targetId")}, {"flatten", true}});
        if (!attached)
            return m_lastError;
        // From here on command() reaches the page; before this it would have addressed the
        // browser.
        m_session = attached->value("sessionId").toString();
        // Without Page.enable the browser would not report opened dialogs, and received() could
        // neither record nor answer them.
        if (!command(QStringLiteral("Page.enable")) || !command(QStringLiteral("Runtime.enable")))
            return m_lastError;
        // Records what the page's policy blocks: the page must run whole under its own policy.
        const QJsonObject watcher{{"source",
                                   "window.__violations = [];"
                                   "document.addEventListener('securitypolicyviolation', function (e) {"
                                   "  window.__violations.push(e.violatedDirective + ' ' + e.blockedURI); });"}};
        // The script runs in every new document before the page's own scripts, so violations
        // during loading count too. The list starts empty again with each load.
        if (!command(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"), watcher))
            return m_lastError;
        if (!setViewport(1280, 900))
            return m_lastError;
        return {};
    }

    // Asks the browser to close and kills it if it has not gone within ten seconds. It does
    // nothing when no process runs, so it can follow a failed start and can be called twice.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            // The reply is not awaited, since the browser may close the connection before it sends
            // one. The flush passes the message on before the wait begins.
            send(QStringLiteral("Browser.close"), {}, QString());
            m_socket.flush();
        }
        if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 10000)) {
            // A killed process must still be waited for: it may hold files in the profile folder
            // that is removed next.
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Sends a command to the page and runs the event loop until its reply is there. Without a
    // value, lastError() says why.
    std::optional<QJsonObject> command(const QString &method, const QJsonObject &params = {})
    {
        return await(send(method, params, m_session), method);
    }

    // For commands that concern the browser as a whole, such as creating, listing or attaching to
    // targets. They carry no session id.
    std::optional<QJsonObject> browserCommand(const QString &method, const QJsonObject &params = {})
    {
        return await(send(method, params, QString()), method);
    }

    bool navigate(const QString &url)
    {
        m_dialogs.clear();
        if (!command(QStringLiteral("Page.navigate"), {{"url", url}}))
            return false;
        return waitUntil(QStringLiteral("document.readyState === 'complete' && location.href === ") + quote(url));
    }

    // Loads the same address past the cache and starts a new list of dialogs. Since the address
    // does not change, storedLanguageChoiceWins() goes on to wait for a text that only the new
    // page shows.
    bool reload()
    {
        m_dialogs.clear();
        return command(QStringLiteral("Page.reload"), {{"ignoreCache", true}}) &&
            waitUntil(QStringLiteral("document.readyState === 'complete'"));
    }

    // The expression's value (by value); undefined when it threw or the browser did not answer.
    QJsonValue evaluate(const QString &expression)
    {
        // returnByValue brings arrays and objects back as JSON; without it the browser would
        // answer with a handle to them.
        const std::optional<QJsonObject> reply =
            command(QStringLiteral("Runtime.evaluate"), {{"expression", expression}, {"returnByValue", true}});
        // An undefined value turns into false, 0 or an empty text in the callers, so their
        // comparisons fail instead of passing by accident on a real value.
        if (!reply)
            return QJsonValue::Undefined;
        // A script error still arrives as a successful reply to the command, so it has to be
        // looked for here.
        if (reply->contains("exceptionDetails")) {
            m_lastError = expression + QStringLiteral(" threw ") +
                QString::fromUtf8(QJsonDocument(reply->value("exceptionDetails").toObject()).toJson());
            return QJsonValue::Undefined;
        }
        // For document.images.length the reply holds {"result":{"type":"number","value":2}}, of
        // which this returns 2. An expression that yields undefined has no value member.
        return reply->value("result").toObject().value("value");
    }

    // Gives an empty text for anything that is not a string, such as null, undefined or a number;
    // numbers have to be read through evaluate().
    QString text(const QString &expression) { return evaluate(expression).toString(); }

    // The expression's value in another target, such as a frame of another site.
    QJsonValue evaluateIn(const QString &targetId, const QString &expression)
    {
        // Attaching gives the other target a session of its own on the same socket. The page's
        // session in m_session stays as it was, so command() still reaches the page afterwards.
        const std::optional<QJsonObject> attached =
            browserCommand(QStringLiteral("Target.attachToTarget"), {{"targetId", targetId}, {"flatten", true}});
        if (!attached)
            return QJsonValue::Undefined;
        const QString session = attached->value("sessionId").toString();
        const std::optional<QJsonObject> reply = await(
            send(QStringLiteral("Runtime.evaluate"), {{"expression", expression}, {"returnByValue", true}}, session),
            QStringLiteral("Runtime.evaluate"));
        // An undefined result means that the target did not answer; lastError() then has the
        // reason.
        return reply ? reply->value("result").toObject().value("value") : QJsonValue(QJsonValue::Undefined);
    }

    // Waits until the expression gives true; the page keeps polling the agent meanwhile.
    bool waitUntil(const QString &expression, int timeout = kWait)
    {
        // Each round is one evaluation and a pause of 20 ms. Both run the event loop, which the
        // agent needs too, because it lives in this same thread and could not answer the page
        // otherwise.
        const bool reached = QTest::qWaitFor(
            [&] {
                // Only a real true counts; an element or a text converts to false here. That is
                // why callers write !!document.querySelector(...) or a comparison.
                if (evaluate(expression).toBool())
                    return true;
                QTest::qWait(20);
                return false;
            },
            timeout);
        // The text in parentheses is the last error noted before, for example what the expression
        // threw. It can stem from an earlier step when the expression simply stayed false.
        if (!reached)
            m_lastError = QStringLiteral("never true: ") + expression + QStringLiteral(" (") + m_lastError + u')';
        return reached;
    }

    // Clicks the element when it is what a user sees at its middle (nothing lies over it).
    bool click(const QString &selector)
    {
        // Quoting keeps a selector with double quotes in one literal: [data-project-id="p-web"]
        // goes into the script as "[data-project-id=\"p-web\"]".
        const QString quoted = quote(selector);
        // The element may appear only with a later poll, so its absence is waited out first.
        if (!waitUntil(QStringLiteral("!!document.querySelector(") + quoted + u')'))
            return false;
        // Scrolling comes first, because elementFromPoint finds nothing outside the viewport. The
        // hit may be the element or something inside it, such as an icon in a button; anything
        // else means that it is covered, and then no click is sent.
        const QJsonValue clicked =
            evaluate(QStringLiteral("(function () { var e = document.querySelector(") + quoted +
                     QStringLiteral("); e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                                    " var top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                                    " if (!top || !e.contains(top)) return false; e.click(); return true; })()"));
        if (!clicked.toBool())
            m_lastError = selector + QStringLiteral(" is covered or gone");
        return clicked.toBool();
    }

    // A real mouse click at a point of the viewport.
    bool clickAt(double x, double y)
    {
        // A press and a release at the same point make one click. The browser itself decides what
        // lies there, whereas click() names its element. The point is in CSS pixels from the upper
        // left corner of the viewport.
        for (const char *type : {"mousePressed", "mouseReleased"}) {
            if (!command(QStringLiteral("Input.dispatchMouseEvent"),
                         {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}}))
                return false;
        }
        return true;
    }

    // The size stays in force over later page loads until it is set again, so init() restores it
    // before each test. A scale factor of 1 makes one CSS pixel one pixel of the screenshot.
    bool setViewport(int width, int height)
    {
        return command(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                       {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}})
            .has_value();
    }

    // Sets what the page's prefers-color-scheme media queries see. Like the viewport it outlasts a
    // page load, and init() sets it back to light.
    bool setColorScheme(const QString &scheme)
    {
        return command(QStringLiteral("Emulation.setEmulatedMedia"),
                       {{"features", QJsonArray{QJsonObject{{"name", "prefers-color-scheme"}, {"value", scheme}}}}})
            .has_value();
    }

    bool screenshot(const QString &path)
    {
        // The picture covers the whole page and not just the viewport, and arrives as base64 text.
        const std::optional<QJsonObject> shot =
            command(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}, {"captureBeyondViewport", true}});
        QFile file(path);
        // The file is opened only once there is a picture, so a failed command leaves no empty
        // file behind. The folder must exist already.
        return shot && file.open(QIODevice::WriteOnly) &&
            file.write(QByteArray::fromBase64(shot->value("data").toString().toLatin1())) > 0;
    }

    // A JavaScript string literal of the text.
    static QString quote(const QString &text)
    {
        // Writes an array with the text as its one element and cuts off the brackets. The text a"b
        // becomes ["a\"b"] and then "a\"b", quotes included, so callers add none of their own.
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

    // The messages of the dialogs the page opened (alert, confirm, prompt) since the last load.
    const QStringList &dialogs() const { return m_dialogs; }
    // Not cleared by a success, so it is worth reading only right after a call has failed.
    const QString &lastError() const { return m_lastError; }

private:
    // Numbers the command and returns the number, under which await() later finds the reply. An
    // empty session addresses the browser. Callers that drop the number, as stop() does, leave any
    // reply unused in m_replies.
    int send(const QString &method, const QJsonObject &params, const QString &session)
    {
        const int id = ++m_nextId;
        QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
        if (!session.isEmpty())
            message.insert("sessionId", session);
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return id;
    }

    // Runs the event loop until received() has stored the reply with this number. Replies to other
    // commands may come in between and stay in the map for whoever waits for them.
    std::optional<QJsonObject> await(int id, const QString &method)
    {
        // A lost connection ends the wait early. The second look at the map is needed because the
        // wait then counts as successful although no reply came.
        if (!QTest::qWaitFor([&] { return m_replies.contains(id) || !m_socket.isValid(); }, kWait) ||
            !m_replies.contains(id)) {
            m_lastError = method + QStringLiteral(": no answer from the browser");
            return std::nullopt;
        }
        // Taking the reply out keeps the map from growing with each of the many evaluations.
        const QJsonObject reply = m_replies.take(id);
        // The protocol reports a refused command as an error member in place of the result.
        if (reply.contains("error")) {
            m_lastError = method + QStringLiteral(": ") +
                QString::fromUtf8(QJsonDocument(reply.value("error").toObject()).toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        // Many commands have nothing to return and give an empty object. That is still a success,
        // so callers test whether there is a value and not what is in it.
        return reply.value("result").toObject();
    }

    // Sorts messages by their id: those with one answer a command, those without are events. Of
    // the events only an opening dialog matters here. As await() runs the event loop, a dialog is
    // answered even while a command is waiting for the page that opened it.
    void received(const QString &text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains("id")) {
            m_replies.insert(message.value("id").toInt(), message);
            return;
        }
        if (message.value("method").toString() == QLatin1String("Page.javascriptDialogOpening")) {
            // Recorded before it is answered, so verifyPageStayedSound() can later show the text
            // of a dialog that nobody saw.
            m_dialogs.append(message.value("params").toObject().value("message").toString());
            // A dialog left open would stop the page's script.
            send(QStringLiteral("Page.handleJavaScriptDialog"), {{"accept", true}}, m_session);
        }
    }

    // The last 2000 bytes are enough for the browser's final complaint and keep the failure
    // message short.
    QString stderrTail() const
    {
        QFile file(m_profile.filePath(QStringLiteral("stderr.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
    }

    // Declared first and therefore destroyed last: the folder is removed after the socket and the
    // process are gone.
    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    // Empty until start() has attached to the page.
    QString m_session;
    int m_nextId = 0;
    // Replies by the number of their command, kept from their arrival until await() takes them.
    QHash<int, QJsonObject> m_replies;
    // Emptied by navigate() and reload(), so a test sees the dialogs of its own page.
    QStringList m_dialogs;
    QString m_lastError;
};

// Besides filling the project it creates folders on disk, so the path should lie under the rig's
// own root, as folder() makes it.
WorkspaceProject localProject(const QString &id, const QString &slug, const QString &name, const QString &path)
{
    WorkspaceProject project;
    project.id = id;
    project.slug = slug;
    project.name = name;
    project.localPath = path;
    project.health = core::WorkspaceHealth::ready;
    project.accessLevel = QStringLiteral("developer");
    // A checked-out project: nothing to clone before its start.
    QDir().mkpath(path + QStringLiteral("/repo/.git"));
    return project;
}

// Holds the agent's answers to polls until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Read once by a poll on its way in. Closing the gate does not affect polls that have already
    // passed it.
    bool closed = false;
    // The flag goes down before the signal, so a poll that arrives while the held ones resume
    // passes through. With nobody waiting the signal has no effect, which lets drain() call this
    // in any case.
    void open()
    {
        closed = false;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Counts a request while the agent works on it.
struct InFlight
{
    // Keeps a reference, so the counter must live longer than this object.
    explicit InFlight(int &count)
        : m_count(count)
    {
        ++m_count;
    }
    // Also runs when the coroutine ends by an exception, as a poll made to fail does. Otherwise
    // the count would stay up and drain() would wait in vain.
    ~InFlight() { --m_count; }
    // A copy would count down a second time without having counted up.
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    int &m_count;
};

// The agent as the app runs it, on a loopback port of its own: the real server, project list,
// start and stop requests and page, with a scripted code-server controller, the real Docker
// check against a fake docker, and a snapshot that says which tools a project lacks.
struct AgentRig : remote::ProjectsControllerPort,
                  remote::ProjectsWorkspacePort,
                  remote::AgentProjectsPort,
                  remote::AgentOverviewPort
{
    using Response = platform::http::Response;

    TestEnvironment env;
    FakeExecutables fakes;
    // Read anew with each poll, so a test may change it while the page is open.
    QList<WorkspaceProject> projects;
    // A project without an entry lacks nothing and gets a start button.
    QHash<QString, QStringList> missingTools; // by project id
    // At most one entry for a project, kept so by setStatus(). A project without an entry shows as
    // stopped.
    QList<CodeServerInstance> instances;
    QStringList controllerCalls; // "start <id> <slug>", "stop <id> <slug>"
    // Counts a poll as it arrives, including one that is then held or made to fail.
    int polls = 0;
    bool failPolls = false;
    Gate pollGate;
    // Stays above zero while a poll is held at the gate; mostPollsAtOnce keeps its highest value
    // since the rig was made.
    int pollsUnderWay = 0;
    int mostPollsAtOnce = 0;
    // Requests the agent is still working on; the rig must outlive them.
    int inFlight = 0;
    std::shared_ptr<tooling::CodeServerDockerService> docker;
    std::unique_ptr<remote::WorkspaceAgentProjects> projectService;
    std::unique_ptr<remote::OverviewPageService> page;
    // Declared last and so destroyed first: the server goes before the page and the project list
    // behind its routes.
    std::unique_ptr<remote::WorkspaceAgentService> agent;

    AgentRig()
    {
        // Docker answers as running and the image as present, which lets a start go through. Any
        // other docker command fails with exit code 1.
        fakes.define(QStringLiteral("docker"),
                     FakeBehaviour()
                         .when(QStringLiteral("^info --format"), FakeResponse::exit(0, "27.0\n"))
                         .when(QStringLiteral("^image inspect"), FakeResponse::exit(0, "[{}]\n"))
                         .otherwise(FakeResponse::exit(1)));
        // Puts the fake in front of an installed docker, so the machine's own is not asked.
        fakes.prependToPath();
    }

    QString folder(const QString &name) const { return env.root() + QStringLiteral("/workspace/") + name; }

    // Replaces the project's entry and puts the new one at the end; startLocal() and stopLocal()
    // rely on that place. A running project also gets a link, which the tests read but do not
    // open.
    void setStatus(const QString &id, const QString &slug, const QString &status)
    {
        instances.removeIf([&](const CodeServerInstance &i) { return i.projectId == id; });
        CodeServerInstance instance;
        instance.projectId = id;
        instance.projectSlug = slug;
        instance.status = status;
        instance.upstreamPort = 9001;
        instance.url =
            status == QLatin1String("running") ? QStringLiteral("http://127.0.0.1:9001/?folder=/") : QString();
        instances.append(instance);
    }

    // Starts the agent; empty on success.
    QString start(const remote::OverviewSessionView &session = {}, const QString &hostName = QString())
    {
        // The runner starts real processes, so the check finds the fake docker by the PATH that
        // the constructor has set.
        tooling::CodeServerDockerServiceOptions dockerOptions;
        dockerOptions.processRunner = std::make_shared<platform::SystemProcessRunner>();
        docker = std::make_shared<tooling::CodeServerDockerService>(dockerOptions);

        remote::WorkspaceAgentProjects::Options options;
        // The rig itself plays the controller and the workspace, so the real project list reads
        // the lists that the tests edit.
        options.controller = this;
        options.workspace = this;
        options.homeDirectory = env.root();
        projectService = std::make_unique<remote::WorkspaceAgentProjects>(options);

        remote::OverviewPageService::Options pageOptions;
        // The page keeps this raw pointer in its callback. That holds because projectService is
        // declared before page and therefore outlives it.
        remote::WorkspaceAgentProjects *list = projectService.get();
        pageOptions.loadOverviewProjects = [list] { return list->loadOverviewProjects(); };
        // The session and the host name are copied into the callbacks, which run long after this
        // call has returned.
        pageOptions.session = [session] { return session; };
        pageOptions.hostName = [hostName] { return hostName; };
        pageOptions.pollInterval = kPollInterval;
        page = std::make_unique<remote::OverviewPageService>(pageOptions);

        remote::WorkspaceAgentService::Options agentOptions;
        // The system picks a free port, so runs beside each other do not collide; url() asks the
        // agent which one it got.
        agentOptions.port = 0;
        // Requests go to the rig's own methods first, which count them and pass them on to the
        // real services.
        agentOptions.projects = this;
        agentOptions.overview = this;
        agent = std::make_unique<remote::WorkspaceAgentService>(agentOptions);
        // Turns the exception into a text, so that open() can report the reason and fail the test
        // in the ordinary way.
        try {
            agent->startServer(false);
        } catch (const platform::AppError &error) {
            return error.message();
        }
        return {};
    }

    // Usable only after start() has succeeded. The closing slash is part of the address as the
    // browser reports it, which navigate() compares.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(agent->port()); }

    // The scripted controller, with the real Docker check.
    QList<CodeServerInstance> listInstances() const override { return instances; }
    QCoro::Task<bool> isCodeServerImageAvailable() override { return docker->isCodeServerAvailable(); }
    // Records the call and sets the project to running at once, without starting anything; later
    // polls then show the new state.
    QCoro::Task<CodeServerInstance> startLocal(std::optional<QString> id, QString, QString slug,
                                               QList<core::WorkspaceRepository>, QString, std::optional<int>) override
    {
        // With an id the entry reads "start p-web web". Without one the slug stands in and it
        // reads "start web web", which is how a test sees whether the id arrived.
        const QString projectId = id.value_or(slug);
        controllerCalls.append(QStringLiteral("start ") + projectId + u' ' + slug);
        setStatus(projectId, slug, QStringLiteral("running"));
        // A copy: co_return moves from what it is handed.
        CodeServerInstance started = instances.last();
        co_return started;
    }
    // The counterpart of startLocal(): it records the call, marks the project stopped and answers
    // with a copy of its new entry.
    QCoro::Task<CodeServerInstance> stopLocal(std::optional<QString> id, QString slug) override
    {
        const QString projectId = id.value_or(slug);
        controllerCalls.append(QStringLiteral("stop ") + projectId + u' ' + slug);
        setStatus(projectId, slug, QStringLiteral("stopped"));
        CodeServerInstance stopped = instances.last();
        co_return stopped;
    }

    // The local projects, in a snapshot that says which tools each lacks.
    QList<WorkspaceProject> localProjects() const override { return projects; }
    // Built afresh at each call, so it follows the tests' changes to the project list.
    std::optional<core::DeveloperWorkspaceSnapshot> localSnapshot() const override
    {
        core::DeveloperWorkspaceSnapshot snapshot;
        snapshot.workspaceRoot = env.root() + QStringLiteral("/workspace");
        snapshot.projects = projects;
        return snapshot;
    }
    // Nothing to read from disk: the tests write the list themselves.
    QCoro::Task<void> refreshLocalProjects() override { co_return; }
    QList<core::DeveloperToolStatus> missingRemoteDevelopmentTools(const core::DeveloperWorkspaceSnapshot &,
                                                                   const WorkspaceProject &project) const override
    {
        QList<core::DeveloperToolStatus> missing;
        // An unknown id gives an empty list and so no missing tools. The name doubles as the
        // executable in lower case: Git becomes git.
        for (const QString &name : missingTools.value(project.id)) {
            core::DeveloperToolStatus tool;
            tool.name = name;
            tool.executable = name.toLower();
            missing.append(tool);
        }
        return missing;
    }

    // The agent's routes to the real project list and page, counted while they run; the polls
    // may be held at the gate or made to fail.
    QCoro::Task<Response> serve(platform::http::Request request) override
    {
        // Lives in the coroutine's frame, so it keeps counting while the request waits and stops
        // when the answer is ready or an exception leaves.
        const InFlight busy(inFlight);
        QCoro::Task<Response> serving = page->serve(std::move(request));
        Response response = co_await serving;
        co_return response;
    }
    // Counts the poll, then lets it fail or holds it, and only then reads the real list. A held
    // poll thus reports the state at its release and not at its arrival.
    QCoro::Task<platform::OrderedJson> loadOverviewProjectsJson() override
    {
        const InFlight busy(inFlight);
        const InFlight poll(pollsUnderWay);
        // Taken right after counting up, so two polls overlapping even briefly leave a 2 behind.
        mostPollsAtOnce = std::max(mostPollsAtOnce, pollsUnderWay);
        ++polls;
        // The exception leaves through the agent's route; the test for it expects the page to say
        // that the agent is offline.
        if (failPolls)
            throw platform::AppError(QStringLiteral("Projektliste nicht lesbar"));
        // Suspends without blocking the thread, so the agent can go on serving other requests
        // while a poll is held.
        if (pollGate.closed)
            co_await qCoro(&pollGate, &Gate::opened);
        QCoro::Task<platform::OrderedJson> loading = projectService->loadOverviewProjectsJson();
        platform::OrderedJson json = co_await loading;
        co_return json;
    }
    // Passes the slug from the path and the request with its body to the real project list, which
    // ends in startLocal() above.
    QCoro::Task<Response> startProject(QString slug, platform::http::Request request) override
    {
        const InFlight busy(inFlight);
        QCoro::Task<Response> starting = projectService->startProject(std::move(slug), std::move(request));
        Response response = co_await starting;
        co_return response;
    }
    // Like startProject(), ending in stopLocal().
    QCoro::Task<Response> stopProject(QString slug, platform::http::Request request) override
    {
        const InFlight busy(inFlight);
        QCoro::Task<Response> stopping = projectService->stopProject(std::move(slug), std::move(request));
        Response response = co_await stopping;
        co_return response;
    }

    // Closes the server and lets the requests under way finish (a Docker check may still run).
    bool drain()
    {
        // There is no agent in a test that did not start one. Closing the server comes first, so
        // no new request can arrive while the old ones finish.
        if (agent)
            agent->dispose();
        // A poll still held at the gate would keep inFlight above zero until the time runs out.
        pollGate.open();
        return QTest::qWaitFor([this] { return inFlight == 0; }, kWait);
    }
};

// The card of a project, as a selector.
QString card(const QString &id)
{
    // For p-web the selector is [data-project-id="p-web"]. Its double quotes let callers put it
    // into a JavaScript text in single quotes.
    return QStringLiteral("[data-project-id=\"") + id + QStringLiteral("\"]");
}

// Builds an expression and does not run it, so it serves text() as well as a longer condition for
// waitUntil(). For a missing element the empty object gives undefined where null would throw;
// text() makes that an empty string.
QString cardText(const QString &id, const QString &inner)
{
    return QStringLiteral("(document.querySelector('") + card(id) + u' ' + inner +
        QStringLiteral("') || {}).textContent");
}

} // namespace

// One browser serves all the tests, as starting it is slow, while init() gives each test a fresh
// agent. What the browser keeps between tests is therefore reset in init(), and cleanup() must
// bring the agent to rest before its rig goes.
class TestOverviewPageBrowser : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Chromium> m_browser;
    std::unique_ptr<AgentRig> m_rig;

    // Starts the agent and loads its page; false (with the reason in the browser's last error
    // or a warning) when either fails.
    bool open(const remote::OverviewSessionView &session = {}, const QString &hostName = QString())
    {
        // The agent must run first, because its port, and with it the address of the page, is not
        // known before.
        const QString failure = m_rig->start(session, hostName);
        if (!failure.isEmpty()) {
            qWarning().noquote() << "agent did not start:" << failure;
            return false;
        }
        // A loaded document is not enough: the page's data must be there and its script must have
        // set the language, or the first comparisons could meet texts that are not yet filled in.
        return m_browser->navigate(m_rig->url()) &&
            m_browser->waitUntil(
                QStringLiteral("typeof OVERVIEW_DATA === 'object' && !!document.documentElement.lang"));
    }

    // What must hold on every page however it was used.
    void verifyPageStayedSound()
    {
        // A failed comparison in here marks the test as failed but returns only from this helper,
        // so the tests call it as their last step.
        QCOMPARE(m_browser->dialogs(), QStringList());
        // Compared as text, so a failure prints the blocked addresses. A list that was not set up
        // does not pass either, as it does not read as [].
        QCOMPARE(m_browser->evaluate(QStringLiteral("JSON.stringify(window.__violations)")).toString(),
                 QStringLiteral("[]"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips every test of the class, so a machine without the browser reports a
        // skip and not a failure.
        if (Chromium::executable().isEmpty())
            QSKIP("chromium is not installed (Debian package chromium)");
        m_browser = std::make_unique<Chromium>();
        const QString failure = m_browser->start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Viewport and colour scheme survive page loads, and some tests change them, even ones that
    // then fail halfway.
    void init()
    {
        m_rig = std::make_unique<AgentRig>();
        QVERIFY(m_browser->setViewport(1280, 900));
        QVERIFY(m_browser->setColorScheme(QStringLiteral("light")));
    }

    void cleanup()
    {
        // The page's polls that still come find the server closed, which the page ignores.
        if (m_rig)
            QVERIFY2(m_rig->drain(), "the agent's requests did not finish");
        // The agent's coroutines refer to the rig, so it may go only after drain() has seen the
        // last of them finish.
        m_rig.reset();
    }

    // Ends the browser through its destructor. After a skip there is none, and the reset does
    // nothing.
    void cleanupTestCase() { m_browser.reset(); }

    // Follows one page from its first state through status changes, a held poll and a failing
    // agent, without loading it again.
    void cardsShowTheProjectsAndFollowTheirStatusByPolling()
    {
        m_rig->projects = {localProject("p-web", "web", "Web App", m_rig->folder("web")),
                           localProject("p-api", "api", "Backend API", m_rig->folder("api"))};
        m_rig->projects[1].description = QStringLiteral("REST-Schnittstelle");
        // Only p-api gets an instance; p-web has none and must show as stopped.
        m_rig->setStatus("p-api", "api", "running");
        remote::OverviewSessionView session;
        core::AuthenticatedUser user;
        user.name = QStringLiteral("Ada Lovelace");
        user.email = QStringLiteral("ada@example.test");
        session.user = user;
        core::UserOrganization organization;
        organization.name = QStringLiteral("Acme Labs");
        session.organization = organization;
        QVERIFY2(open(session, QStringLiteral("devbox")), qPrintable(m_browser->lastError()));
        Chromium &b = *m_browser;

        QCOMPARE(b.evaluate(QStringLiteral("document.querySelectorAll('#projects [data-project-id]').length")).toInt(),
                 2);
        QCOMPARE(b.text(QStringLiteral("document.title")), QStringLiteral("Remote-Entwicklung"));
        QCOMPARE(b.text(cardText("p-web", ".project-name")), QStringLiteral("Web App"));
        // The icon is made of the initials: Web App gives WA.
        QCOMPARE(b.text(cardText("p-web", ".project-icon")), QStringLiteral("WA"));
        QCOMPARE(b.text(cardText("p-web", "[data-role=status]")), QStringLiteral("gestoppt"));
        QCOMPARE(b.text(cardText("p-web", "[data-action=start]")), QStringLiteral("Starten"));
        QCOMPARE(b.text(cardText("p-api", ".project-description")), QStringLiteral("REST-Schnittstelle"));
        QCOMPARE(b.text(cardText("p-api", "[data-role=status]")), QStringLiteral("läuft"));
        QCOMPARE(b.text(cardText("p-api", "[data-action=stop]")), QStringLiteral("Stoppen"));
        // The link is the url of the scripted instance, which setStatus() fills in for a running
        // project only.
        QCOMPARE(
            b.text(QStringLiteral("document.querySelector('") + card("p-api") + QStringLiteral(" a.btn-open').href")),
            QStringLiteral("http://127.0.0.1:9001/?folder=/"));
        // innerText leaves out hidden parts, so the names must really be visible in the panel.
        const QString panel = b.text(QStringLiteral("document.getElementById('sessionPanel').innerText"));
        for (const QString &part : {QStringLiteral("Angemeldet als"), QStringLiteral("Ada Lovelace"),
                                    QStringLiteral("devbox"), QStringLiteral("Acme Labs")})
            QVERIFY2(panel.contains(part), qPrintable(panel));

        // Runs only when the variable names an existing folder. Scheme and viewport are set back
        // afterwards, as the checks below go on with the same page.
        if (const QString folder = qEnvironmentVariable("CORVANE_OVERVIEW_SCREENSHOTS"); !folder.isEmpty()) {
            // For a look at the page: light, dark and narrow.
            QVERIFY(b.screenshot(folder + QStringLiteral("/overview.png")));
            QVERIFY(b.setColorScheme(QStringLiteral("dark")));
            QVERIFY(b.screenshot(folder + QStringLiteral("/overview-dark.png")));
            QVERIFY(b.setColorScheme(QStringLiteral("light")));
            QVERIFY(b.setViewport(600, 1000));
            QVERIFY(b.screenshot(folder + QStringLiteral("/overview-narrow.png")));
            QVERIFY(b.setViewport(1280, 900));
        }

        // The controller's state changes behind the page's back; the next polls show it.
        m_rig->setStatus("p-web", "web", "starting");
        // The change arrives with a poll, so it is waited for and not compared at once.
        QVERIFY2(b.waitUntil(cardText("p-web", "[data-role=status]") + QStringLiteral(" === 'startet'")),
                 qPrintable(b.lastError()));
        QVERIFY(b.evaluate(QStringLiteral("document.querySelector('") + card("p-web") +
                           QStringLiteral(" [data-role=status]').classList.contains('starting')"))
                    .toBool());
        m_rig->setStatus("p-api", "api", "stopped");
        // Waits for the start button, which comes with the redrawn card. The checks after it can
        // then compare directly.
        QVERIFY2(b.waitUntil(QStringLiteral("!!document.querySelector('") + card("p-api") +
                             QStringLiteral(" [data-action=start]')")),
                 qPrintable(b.lastError()));
        QCOMPARE(b.text(cardText("p-api", "[data-role=status]")), QStringLiteral("gestoppt"));
        // A stopped project has nothing to open, so its link must be gone together with the stop
        // button.
        QVERIFY(
            !b.evaluate(QStringLiteral("!!document.querySelector('") + card("p-api") + QStringLiteral(" a.btn-open')"))
                 .toBool());

        // An unchanged list leaves the document alone: the same button survives several polls.
        QVERIFY(b.evaluate(QStringLiteral("window.__kept = document.querySelector('") + card("p-api") +
                           QStringLiteral(" [data-action=start]'); true"))
                    .toBool());
        // At least one of three further polls has run its course on the page, since it sends them
        // one after another.
        const int polled = m_rig->polls;
        QVERIFY(QTest::qWaitFor([&] { return m_rig->polls >= polled + 3; }, kWait));
        // A redrawn card would have replaced the button, and the kept one would no longer belong
        // to the document.
        QVERIFY(b.evaluate(QStringLiteral("window.__kept.isConnected")).toBool());

        // A slow agent gets one poll at a time: while one is held, the page's timer sends no other.
        m_rig->pollGate.closed = true;
        // Taken after the gate has closed, so a higher count means a poll that meets the closed
        // gate.
        const int beforeHold = m_rig->polls;
        QVERIFY(QTest::qWaitFor([&] { return m_rig->pollsUnderWay == 1 && m_rig->polls > beforeHold; }, kWait));
        // Five intervals of 150 ms make 750 ms, time for several more polls if the page did not
        // wait for the held one.
        QTest::qWait(int(kPollInterval.count()) * 5);
        QCOMPARE(m_rig->pollsUnderWay, 1);
        m_rig->pollGate.open();
        // The held poll must not have stopped the page's timer: three more arrive once the gate is
        // open.
        QVERIFY(QTest::qWaitFor([&] { return m_rig->polls >= beforeHold + 3; }, kWait));
        // Covers the whole test so far and not just the time at the gate.
        QCOMPARE(m_rig->mostPollsAtOnce, 1);

        // A failing answer says the agent is offline; the next good one clears it.
        m_rig->failPolls = true;
        // (Polls overlap, so a good answer still under way may clear the message once more.)
        QVERIFY2(b.waitUntil(QStringLiteral("document.getElementById('message').classList.contains('error') && "
                                            "document.getElementById('message').textContent.indexOf("
                                            "'Der Workspace-Agent ist offline.') === 0")),
                 qPrintable(b.lastError()));
        m_rig->failPolls = false;
        // The message must go by itself with the next good answer, without a reload or a click.
        QVERIFY2(b.waitUntil(QStringLiteral("document.getElementById('message').textContent === ''")),
                 qPrintable(b.lastError()));
        // A project that appears later gets no card until the page is loaded again.
        QCOMPARE(b.evaluate(QStringLiteral("document.querySelectorAll('[data-project-id]').length")).toInt(), 2);
        verifyPageStayedSound();
    }

    // Follows a click all the way: from the page's request through the real project list to the
    // scripted controller, and back as a new status on the card.
    void startAndStopButtonsReachTheAgent()
    {
        m_rig->projects = {localProject("p-web", "web", "Web App", m_rig->folder("web"))};
        QVERIFY2(open(), qPrintable(m_browser->lastError()));
        Chromium &b = *m_browser;

        QVERIFY2(b.click(card("p-web") + QStringLiteral(" [data-action=start]")), qPrintable(b.lastError()));
        // The call comes some time after the click, because a start first asks docker for its
        // image by running a process.
        QVERIFY(QTest::qWaitFor([&] { return !m_rig->controllerCalls.isEmpty(); }, kWait));
        // The id came from the request's body: the path alone names only the slug.
        QCOMPARE(m_rig->controllerCalls, QStringList{QStringLiteral("start p-web web")});
        QVERIFY2(b.waitUntil(cardText("p-web", "[data-role=status]") + QStringLiteral(" === 'läuft'")),
                 qPrintable(b.lastError()));
        QCOMPARE(b.text(cardText("p-web", "[data-action=stop]")), QStringLiteral("Stoppen"));
        // The opened page must get neither a handle on this one nor its address as referrer.
        QCOMPARE(b.text(QStringLiteral("document.querySelector('") + card("p-web") +
                        QStringLiteral(" a.btn-open').getAttribute('rel')")),
                 QStringLiteral("noopener noreferrer"));
        QCOMPARE(b.text(cardText("p-web", "a.btn-open")), QStringLiteral("Öffnen"));

        QVERIFY2(b.click(card("p-web") + QStringLiteral(" [data-action=stop]")), qPrintable(b.lastError()));
        // Waits for a second entry, since the first is still there from the start.
        QVERIFY(QTest::qWaitFor([&] { return m_rig->controllerCalls.size() == 2; }, kWait));
        QCOMPARE(m_rig->controllerCalls.last(), QStringLiteral("stop p-web web"));
        QVERIFY2(b.waitUntil(cardText("p-web", "[data-role=status]") + QStringLiteral(" === 'gestoppt'")),
                 qPrintable(b.lastError()));
        QVERIFY(b.evaluate(QStringLiteral("!!document.querySelector('") + card("p-web") +
                           QStringLiteral(" [data-action=start]')"))
                    .toBool());
        // No error message may be left over from either request.
        QCOMPARE(b.text(QStringLiteral("document.getElementById('message').textContent")), QString());
        verifyPageStayedSound();
    }

    // Another site lays the page in a frame under its own: the browser must not show it there
    // (its buttons would take clicks meant for the other page). The agent's health answer,
    // framed by the same page, shows what a frame the browser lets through looks like here.
    void crossSitePageCannotFrameIt()
    {
        QVERIFY2(open(), qPrintable(m_browser->lastError()));
        Chromium &b = *m_browser;
        const QString page = m_rig->url();
        const QString health = page + QStringLiteral("health");
        FakeHttpServer site;
        FakeHttpResponse framing;
        framing.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        framing.body = QStringLiteral("<!doctype html><title>Fremd</title><script>window.__loads = 0;</script>"
                                      "<iframe onload=\"__loads++\" src=\"%1\"></iframe>"
                                      "<iframe onload=\"__loads++\" src=\"%2\"></iframe>")
                           .arg(page, health)
                           .toUtf8();
        // Any path of the foreign site gives the framing page, so no route has to be set up.
        site.setDefaultResponse(framing);
        // Another host name is another site, though both reach this computer.
        QUrl outside = site.baseUrl();
        outside.setHost(QStringLiteral("localhost"));
        outside.setPath(QStringLiteral("/"));
        QVERIFY2(b.navigate(outside.toString()), qPrintable(b.lastError()));
        // A frame that is refused fires its load event too, so both must be counted before looking
        // inside.
        QVERIFY2(b.waitUntil(QStringLiteral("window.__loads === 2")), qPrintable(b.lastError()));

        // The frames of another site are targets of their own in the browser: what document
        // each holds, and whether the page's script ran in it.
        const std::optional<QJsonObject> targets = b.browserCommand(QStringLiteral("Target.getTargets"));
        QVERIFY2(targets, qPrintable(b.lastError()));
        QHash<QString, QString> documents; // by the address the frame asked for
        for (const QJsonValue &target : targets->value("targetInfos").toArray()) {
            const QJsonObject info = target.toObject();
            // The list also contains the outer page and perhaps others. For a frame the entry is
            // its current address followed by the type of OVERVIEW_DATA, which is "object" where
            // the page's script ran.
            if (info.value("type").toString() == QLatin1String("iframe"))
                documents.insert(info.value("url").toString(),
                                 b.evaluateIn(info.value("targetId").toString(),
                                              QStringLiteral("location.href + ' ' + typeof OVERVIEW_DATA"))
                                     .toString());
        }
        // The control: the health answer loaded under its own address, so frames work here and
        // evaluateIn() reaches them. It has no such data, hence "undefined".
        QCOMPARE(documents.value(health), health + QStringLiteral(" undefined"));
        // The browser still lists the refused frame under the address it asked for; without this
        // entry the two checks below would pass on an empty text.
        QVERIFY2(documents.contains(page), qPrintable(QStringList(documents.keys()).join(u' ')));
        // The frame holds some other document, such as the browser's error page, whose address
        // does not begin with the agent's.
        QVERIFY2(!documents.value(page).startsWith(page), qPrintable(documents.value(page)));
        QVERIFY2(!documents.value(page).endsWith(QStringLiteral(" object")), qPrintable(documents.value(page)));
    }

    // A project that lacks tools gets a button that explains what is missing instead of one that
    // starts it.
    void missingToolsOpenTheDialogAndPostNothing()
    {
        m_rig->projects = {localProject("p-old", "legacy", "Legacy Shop", m_rig->folder("legacy"))};
        m_rig->missingTools.insert(QStringLiteral("p-old"), {QStringLiteral("Git"), QStringLiteral("Node.js")});
        QVERIFY2(open(), qPrintable(m_browser->lastError()));
        Chromium &b = *m_browser;

        const QString button = card("p-old") + QStringLiteral(" [data-action=missing]");
        // The button looks unavailable but must still take clicks, since it opens the explanation.
        QVERIFY(b.evaluate(QStringLiteral("document.querySelector('") + button +
                           QStringLiteral("').classList.contains('btn-unavailable')"))
                    .toBool());
        QVERIFY2(b.click(button), qPrintable(b.lastError()));
        QVERIFY2(b.waitUntil(QStringLiteral("!document.getElementById('missingOverlay').hidden")),
                 qPrintable(b.lastError()));
        QCOMPARE(b.text(QStringLiteral("document.getElementById('missingTitle').textContent")),
                 QStringLiteral("Fehlende Tools"));
        QVERIFY(b.text(QStringLiteral("document.getElementById('missingBody').textContent"))
                    .startsWith(QStringLiteral("Für „Legacy Shop“ fehlen noch Tools.")));
        // Joins each tool's name and the hint below it with a bar. The name is the first child of
        // the entry, so the text of the small element is not mixed into it.
        const QJsonArray items =
            b.evaluate(QStringLiteral("Array.from(document.querySelectorAll('#missingToolList li'))"
                                      ".map(function (li) { return li.firstChild.textContent + '|' +"
                                      " li.querySelector('small').textContent; })"))
                .toArray();
        const QString hint = QStringLiteral("Remote auf diesem Workspace installieren (Corvane App → Devtools).");
        QCOMPARE(items, (QJsonArray{QStringLiteral("Git|") + hint, QStringLiteral("Node.js|") + hint}));
        if (const QString folder = qEnvironmentVariable("CORVANE_OVERVIEW_SCREENSHOTS"); !folder.isEmpty())
            QVERIFY(b.screenshot(folder + QStringLiteral("/overview-missing.png")));

        QVERIFY(b.click(QStringLiteral("#missingClose")));
        QVERIFY2(b.waitUntil(QStringLiteral("document.getElementById('missingOverlay').hidden")),
                 qPrintable(b.lastError()));
        // Again, and closed by a click on the dimmed backdrop beside the dialog.
        QVERIFY(b.click(button));
        QVERIFY(b.waitUntil(QStringLiteral("!document.getElementById('missingOverlay').hidden")));
        // A point near the corner of the viewport lies beside the dialog. click() would not do
        // here, as it aims at the middle of an element, where the dialog covers the backdrop.
        QVERIFY(b.clickAt(8, 8));
        QVERIFY2(b.waitUntil(QStringLiteral("document.getElementById('missingOverlay').hidden")),
                 qPrintable(b.lastError()));
        // Opening and closing the dialog twice must not have reached the start or stop route.
        QVERIFY(m_rig->controllerCalls.isEmpty());
        verifyPageStayedSound();
    }

    // Puts markup into the name, the description and a tool, and follows them through the places
    // where the page writes them: the card, the dialog and a card redrawn by a poll.
    void hostileNamesStayText()
    {
        m_rig->projects = {localProject("p-x", "hostile", kHostileName, m_rig->folder("hostile"))};
        m_rig->projects[0].description = QStringLiteral("<b>fett</b>");
        // The missing tool gives the card the button that opens the dialog, so its name is shown
        // there.
        m_rig->missingTools.insert(QStringLiteral("p-x"), {kHostileTool});
        QVERIFY2(open(), qPrintable(m_browser->lastError()));
        Chromium &b = *m_browser;

        // The text content equals the raw name, angle brackets included; parsed as markup it would
        // have become an element without text.
        QCOMPARE(b.text(cardText("p-x", ".project-name")), kHostileName);
        QCOMPARE(b.text(cardText("p-x", ".project-description")), QStringLiteral("<b>fett</b>"));
        // Counts the elements that would exist if one of the texts had been parsed. It is
        // evaluated again after each place that writes them.
        const QString hostileElements = QStringLiteral("document.querySelectorAll('#projects img, #projects b, "
                                                       "#missingOverlay img').length");
        QCOMPARE(b.evaluate(hostileElements).toInt(), 0);

        // The dialog writes the name and the tool into its texts.
        QVERIFY2(b.click(card("p-x") + QStringLiteral(" [data-action=missing]")), qPrintable(b.lastError()));
        QVERIFY(b.waitUntil(QStringLiteral("!document.getElementById('missingOverlay').hidden")));
        QVERIFY(b.text(QStringLiteral("document.getElementById('missingBody').textContent")).contains(kHostileName));
        QCOMPARE(b.text(QStringLiteral("document.querySelector('#missingToolList li').firstChild.textContent")),
                 kHostileTool);
        // Checked again with the dialog open, because its texts are written when it opens.
        QCOMPARE(b.evaluate(hostileElements).toInt(), 0);
        QVERIFY(b.click(QStringLiteral("#missingClose")));

        // And a redraw of the card by a poll keeps them text as well.
        m_rig->missingTools.clear();
        QVERIFY2(b.waitUntil(QStringLiteral("!!document.querySelector('") + card("p-x") +
                             QStringLiteral(" [data-action=start]')")),
                 qPrintable(b.lastError()));
        // The name also goes into an attribute, where a quote or bracket taken as markup would
        // have cut it short.
        QCOMPARE(b.text(QStringLiteral("document.querySelector('") + card("p-x") +
                        QStringLiteral(" [data-action=start]').getAttribute('data-name')")),
                 kHostileName);
        QCOMPARE(b.evaluate(hostileElements).toInt(), 0);
        // Looks at the whole document: the images in it are the system badges and no others.
        QVERIFY(b.evaluate(QStringLiteral("document.images.length === "
                                          "document.querySelectorAll('img.os-badge').length"))
                    .toBool());
        verifyPageStayedSound();
    }

    // Without a stored choice the browser's language decides and is then stored; a stored choice
    // must win over the browser's language on the next load.
    void storedLanguageChoiceWins()
    {
        m_rig->projects = {localProject("p-web", "web", "Web App", m_rig->folder("web"))};
        QVERIFY2(open(), qPrintable(m_browser->lastError()));
        Chromium &b = *m_browser;
        // A German browser gets German and keeps the choice.
        QCOMPARE(b.text(QStringLiteral("localStorage.getItem('rd-overview-lang')")), QStringLiteral("de"));
        QCOMPARE(b.text(QStringLiteral("document.documentElement.lang")), QStringLiteral("de"));

        // setItem gives undefined, so the expression ends in true for the check around it.
        QVERIFY(b.evaluate(QStringLiteral("localStorage.setItem('rd-overview-lang', 'en'); true")).toBool());
        QVERIFY(b.reload());
        // The heading turns English only in the reloaded page, so the comparisons after this read
        // the new document.
        QVERIFY2(b.waitUntil(QStringLiteral("document.getElementById('page-title').textContent === "
                                            "'Remote development'")),
                 qPrintable(b.lastError()));
        QCOMPARE(b.text(QStringLiteral("document.documentElement.lang")), QStringLiteral("en"));
        QCOMPARE(b.text(QStringLiteral("document.title")), QStringLiteral("Remote development"));
        // The card texts follow the choice as well, and not just the fixed texts of the page.
        QCOMPARE(b.text(cardText("p-web", "[data-role=status]")), QStringLiteral("stopped"));
        QCOMPARE(b.text(cardText("p-web", "[data-action=start]")), QStringLiteral("Start"));
        verifyPageStayedSound();
    }

    // Measures the boxes in the browser at two widths and compares their places, so it needs no
    // exact pixel positions.
    void layoutFollowsTheWidth()
    {
        for (const QString &slug : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
            m_rig->projects.append(localProject(u'p' + slug, slug, slug, m_rig->folder(slug)));
        remote::OverviewSessionView session;
        core::AuthenticatedUser user;
        user.name = QStringLiteral("Ada");
        session.user = user;
        core::UserOrganization organization;
        organization.name = QStringLiteral("Acme");
        session.organization = organization;
        QVERIFY2(open(session, QStringLiteral("devbox")), qPrintable(m_browser->lastError()));
        Chromium &b = *m_browser;
        // Gives left, top and width of each match, rounded to whole pixels so that fractions do
        // not spoil the comparison of equal edges. A box at 20.4 and 99.8 with a width of 310.2
        // reads [20,100,310].
        const QString boxes =
            QStringLiteral("JSON.stringify(Array.from(document.querySelectorAll('%1')).map(function (e) {"
                           " var r = e.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top),"
                           " Math.round(r.width)]; }))");
        // The selector lands in a text in single quotes and must not contain any itself.
        const auto rects = [&](const QString &selector) {
            return QJsonDocument::fromJson(b.text(boxes.arg(selector)).toUtf8()).array();
        };

        // Wide: the cards share rows in columns of at least 300 px; the panel is one row.
        QJsonArray cards = rects(QStringLiteral("#projects .card"));
        QCOMPARE(cards.size(), 3);
        for (const QJsonValue &c : cards)
            QVERIFY(c.toArray().at(2).toInt() >= 300);
        // The same top edge means the same row, and the smaller left edge below means that the
        // first project comes first.
        QCOMPARE(cards.at(0).toArray().at(1), cards.at(1).toArray().at(1));
        QVERIFY(cards.at(0).toArray().at(0).toInt() < cards.at(1).toArray().at(0).toInt());
        QJsonArray blocks = rects(QStringLiteral("#sessionPanel > .panel-block"));
        QCOMPARE(blocks.size(), 3);
        // The first and the last block share a top edge, so the panel has not wrapped.
        QCOMPARE(blocks.at(0).toArray().at(1), blocks.at(2).toArray().at(1));

        // Narrow: one column, and the panel's blocks stacked as user, host, organization.
        QVERIFY(b.setViewport(600, 1000));
        // The page may take the new size a little later; measuring before that would give the wide
        // layout.
        QVERIFY(b.waitUntil(QStringLiteral("window.innerWidth === 600")));
        cards = rects(QStringLiteral("#projects .card"));
        QVERIFY(cards.at(0).toArray().at(1).toInt() < cards.at(1).toArray().at(1).toInt());
        // The second card lies below the first, and the same left edge shows one column.
        QCOMPARE(cards.at(0).toArray().at(0), cards.at(1).toArray().at(0));
        blocks = rects(QStringLiteral("#sessionPanel > .panel-block"));
        QVERIFY(blocks.at(0).toArray().at(1).toInt() < blocks.at(1).toArray().at(1).toInt());
        QVERIFY(blocks.at(1).toArray().at(1).toInt() < blocks.at(2).toArray().at(1).toInt());
        // The order on the screen is checked above; this names the middle block as the host's.
        QCOMPARE(b.text(QStringLiteral("document.querySelector('#sessionPanel > .panel-block:nth-child(2)')"
                                       ".className")),
                 QStringLiteral("panel-block host-block"));
        // Stacked, every block starts with its picture.
        const QJsonArray logo = rects(QStringLiteral(".organization-block .logo")).at(0).toArray();
        const QJsonArray organizationText = rects(QStringLiteral(".organization-block .panel-text")).at(0).toArray();
        // The picture must stand to the left of the text, whatever the order was in the wide
        // panel.
        QVERIFY(logo.at(0).toInt() < organizationText.at(0).toInt());
        verifyPageStayedSound();
    }

    // The same test runs once in each scheme, since the two have their own colours.
    void buttonTextsAreReadableInBothSchemes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void buttonTextsAreReadableInBothSchemes()
    {
        QFETCH(QString, scheme);
        m_rig->projects = {localProject("p-web", "web", "Web App", m_rig->folder("web")),
                           localProject("p-api", "api", "Backend API", m_rig->folder("api"))};
        m_rig->setStatus("p-api", "api", "running");
        // Set before the page loads, so the colours read below belong to this scheme; init() had
        // chosen light.
        QVERIFY(m_browser->setColorScheme(scheme));
        QVERIFY2(open(), qPrintable(m_browser->lastError()));
        // The contrast ratio of each button's text against its background (WCAG 2).
        const QJsonArray ratios =
            m_browser
                ->evaluate(QStringLiteral(
                    "(function () {"
                    "  function rgb(text) { return text.match(/[\\d.]+/g).slice(0, 3).map(Number); }"
                    "  function luminance(c) { var l = c.map(function (v) { v /= 255;"
                    "    return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });"
                    "    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2]; }"
                    "  return Array.from(document.querySelectorAll('#projects .btn')).map(function (b) {"
                    "    var s = getComputedStyle(b); var f = luminance(rgb(s.color));"
                    "    var g = luminance(rgb(s.backgroundColor));"
                    "    return [b.className, Math.round((Math.max(f, g) + 0.05) / (Math.min(f, g) + 0.05) * 10) / 10];"
                    "  }); })()"))
                .toArray();
        // The stopped project has one button and the running one has two. The count also keeps the
        // loop below from passing on an empty list.
        QCOMPARE(ratios.size(), 3); // start, stop, open
        for (const QJsonValue &entry : ratios) {
            const QJsonArray pair = entry.toArray();
            // WCAG asks for at least 4.5 for text of normal size. Black on white gives (1 + 0.05)
            // / (0 + 0.05) = 21, the highest possible value, and equal colours give 1.
            QVERIFY2(pair.at(1).toDouble() >= 4.5,
                     qPrintable(pair.at(0).toString() + QStringLiteral(": ") + QString::number(pair.at(1).toDouble())));
        }
        verifyPageStayedSound();
    }
};

// The file included after this holds the generated code for the classes with signals and slots
// declared here, which the build needs because they are not in a header.
QTEST_MAIN(TestOverviewPageBrowser)
#include "tst_overview_page_browser.moc"
