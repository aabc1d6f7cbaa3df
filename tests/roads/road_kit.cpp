#include "roads/road_kit.h"
#include "support/assignments_file.h"

#include "app/corvane_app.h"
#include "ui/kit/pill.h"
#include "ui/main_scaffold/main_scaffold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace roads {

namespace {

// Its presence alone tells the two starts apart: runOuter sets it in the road's child, and runRoad
// goes to runInner when it finds it.
const char *const kProfileVariable = "CORVANE_ROAD_PROFILE";

Profile g_profile;
// Created in runInner before prepareProfile runs, so that hook may already define fakes. The
// functions that use it dereference it without a check.
FakeExecutables *g_fakes = nullptr;
// Still null while prepareProfile runs; set once the app has started and before the first test
// function.
QWidget *g_window = nullptr;

// A port nothing listens on now, chosen by the system (no application object exists yet).
quint16 freeLoopbackPort()
{
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        ::getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socketFd);
    // 0 means that one of the socket calls failed.
    return port;
}

void pause(int ms)
{
    // The whole wait goes into the nanosecond field, which nanosleep takes only below one second,
    // so ms must stay under 1000. 50 ms becomes 50000000 ns.
    const timespec step{0, long(ms) * 1000000L};
    ::nanosleep(&step, nullptr);
}

void set(const char *name, const QString &value)
{
    ::setenv(name, value.toLocal8Bit().constData(), 1);
}

// The signal handler reads these two ids. 0 stands for no child, and the checks for a positive
// value matter because kill with 0 would signal this process's own group.
pid_t g_standIn = 0;
pid_t g_road = 0;

// CTest ends a road that overruns with a signal; its children must not outlive it.
void endChildren(int signalNumber)
{
    // The negative id addresses the whole process group. The road's child called setsid, so its
    // group id equals its process id.
    if (g_road > 0)
        ::kill(-g_road, SIGKILL);
    if (g_standIn > 0)
        ::kill(g_standIn, SIGTERM);
    // With the default action back in place, the raised signal ends this process, and its parent
    // sees a death by signal and not an ordinary exit.
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The first start: the profile, the stand-in and the keyring session, as scripts/run.sh makes
// them; the road itself runs in the second start.
int runOuter(int argc, char **argv, Mode mode)
{
    const QByteArray base = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
    // mkdtemp replaces the X's in this buffer, so afterwards it holds the real path. With TMPDIR
    // set to /var/tmp that is /var/tmp/corvane-road. plus six chosen characters.
    QByteArray folderTemplate = base + "/corvane-road.XXXXXX";
    if (!::mkdtemp(folderTemplate.data())) {
        std::perror("road: mkdtemp");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(folderTemplate);
    for (const char *sub : {"tmp", "run", "appdata", "localappdata", "config", "data"})
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    // The XDG base directory specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(folder + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const quint16 agentPort = freeLoopbackPort();
    const QString logPath = folder + QStringLiteral("/standin.log");

    std::signal(SIGTERM, endChildren);
    std::signal(SIGINT, endChildren);

    g_standIn = ::fork();
    if (g_standIn == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Standard error becomes the log that standInLog and the end of this function read. If the
        // file can't be opened, the messages stay on the road's own standard error.
        const int log = ::open(logPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0)
            ::dup2(log, STDERR_FILENO);
        set("TMPDIR", folder + QStringLiteral("/tmp"));
        set("XDG_RUNTIME_DIR", folder + QStringLiteral("/run"));
        set("CORVANE_STANDIN_REQUEST_LOG", folder + QStringLiteral("/requests.log"));
        const QByteArray profileArgument = folder.toLocal8Bit();
        const QByteArray portArgument = QByteArray::number(agentPort);
        ::execl(CORVANE_STANDIN_PROGRAM, CORVANE_STANDIN_PROGRAM, profileArgument.constData(), "--agent-port",
                portArgument.constData(), mode == Mode::local ? "--local-mode" : static_cast<char *>(nullptr),
                static_cast<char *>(nullptr));
        // Reached only when execl failed. The message lands in the log, and _exit leaves without
        // running the exit handlers copied from the parent.
        std::perror("road: the stand-in");
        ::_exit(127);
    }

    const QString ready = folder + QStringLiteral("/standin.env");
    bool standInReady = false;
    // Polls every 50 ms for up to 120 s of pauses, that is 2400 rounds.
    for (int waited = 0; waited < 120000 && !standInReady; waited += 50) {
        if (QFileInfo::exists(ready)) {
            standInReady = true;
            break;
        }
        int status = 0;
        if (::waitpid(g_standIn, &status, WNOHANG) == g_standIn) {
            g_standIn = 0;
            break;
        }
        pause(50);
    }
    int result = 1;
    if (!standInReady) {
        std::fprintf(stderr, "road: the stand-in did not get ready\n");
    } else {
        const QHash<QString, QString> values = readAssignments(ready);
        g_road = ::fork();
        if (g_road == 0) {
            // A group of its own, so that the end takes the session bus and the keyring along.
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            set("HOME", folder);
            set("USERPROFILE", folder);
            set("APPDATA", folder + QStringLiteral("/appdata"));
            set("LOCALAPPDATA", folder + QStringLiteral("/localappdata"));
            set("XDG_CONFIG_HOME", folder + QStringLiteral("/config"));
            set("XDG_DATA_HOME", folder + QStringLiteral("/data"));
            set("XDG_RUNTIME_DIR", folder + QStringLiteral("/run"));
            set("TMPDIR", folder + QStringLiteral("/tmp"));
            set("GIT_CONFIG_NOSYSTEM", QStringLiteral("1"));
            set(kProfileVariable, folder);
            set("CORVANE_STANDIN_URL", values.value(QStringLiteral("CORVANE_STANDIN_URL")));
            set("CORVANE_STANDIN_PATH", values.value(QStringLiteral("CORVANE_STANDIN_PATH")));
            set("CORVANE_STANDIN_AGENT_PORT", values.value(QStringLiteral("CORVANE_STANDIN_AGENT_PORT")));
            set("CORVANE_STANDIN_GIT_ORIGIN", values.value(QStringLiteral("CORVANE_STANDIN_GIT_ORIGIN")));
            set("CORVANE_STANDIN_GIT_TOKEN", values.value(QStringLiteral("CORVANE_STANDIN_GIT_TOKEN")));
            // The stand-in's GitLab speaks TLS with a certificate made for this run.
            set("GIT_SSL_CAINFO", values.value(QStringLiteral("GIT_SSL_CAINFO")));
            // The list becomes bash, the script, then this program's own name and arguments,
            // closed by the null that execvp needs. The environment set above survives the exec,
            // which is how the second start learns its profile.
            std::vector<char *> arguments{const_cast<char *>("bash"),
                                          const_cast<char *>(CORVANE_PRIVATE_KEYRING_SCRIPT)};
            for (int i = 0; i < argc; ++i)
                arguments.push_back(argv[i]);
            arguments.push_back(nullptr);
            ::execvp("bash", arguments.data());
            std::perror("road: the keyring session");
            ::_exit(127);
        }
        int status = 0;
        // A signal can interrupt the wait without the road having ended, so only that error is
        // retried.
        while (::waitpid(g_road, &status, 0) < 0 && errno == EINTR) { }
        // A death by signal is reported the shell's way: SIGKILL, signal 9, gives 137.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Whatever the bus session left behind (the keyring daemon) goes with the road.
        ::kill(-g_road, SIGTERM);
        // Cleared only after the group kill, which still needs the id.
        g_road = 0;
    }
    // Stopped and reaped before the log is read, so the log is complete by then.
    if (g_standIn > 0) {
        ::kill(g_standIn, SIGTERM);
        int status = 0;
        ::waitpid(g_standIn, &status, 0);
        g_standIn = 0;
    }
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        for (const QByteArray &line : text.split('\n')) {
            if (line.contains("no answer for"))
                std::fprintf(stderr, "road: %s\n", line.constData());
        }
        if (result != 0)
            std::fprintf(stderr, "road: the stand-in's log:\n%s\n", text.constData());
    }
    if (qEnvironmentVariableIsEmpty("CORVANE_ROAD_KEEP_PROFILE"))
        QDir(folder).removeRecursively();
    else
        std::fprintf(stderr, "road: the profile is kept in %s\n", qPrintable(folder));
    return result;
}

int runInner(int argc, char **argv, QObject &road)
{
    const QString folder = qEnvironmentVariable(kProfileVariable);
    g_profile.folder = folder;
    g_profile.appData = folder + QStringLiteral("/appdata");
    g_profile.appFolder = g_profile.appData + QStringLiteral("/application-corvane");
    g_profile.runtimeFolder = folder + QStringLiteral("/run");
    g_profile.standInUrl = qEnvironmentVariable("CORVANE_STANDIN_URL");
    g_profile.standInPath = qEnvironmentVariable("CORVANE_STANDIN_PATH");
    g_profile.agentPort = quint16(qEnvironmentVariableIntValue("CORVANE_STANDIN_AGENT_PORT"));
    g_profile.gitOrigin = qEnvironmentVariable("CORVANE_STANDIN_GIT_ORIGIN");
    g_profile.gitToken = qEnvironmentVariable("CORVANE_STANDIN_GIT_TOKEN");

    // The program finds the road's fakes, the stand-in's and the desktop's link opener, and
    // nothing else of this machine (as scripts/run.sh has it).
    g_fakes = new FakeExecutables;
    const QString passthrough = folder + QStringLiteral("/passthrough");
    QDir().mkpath(passthrough);
    set("PATH", QStringList{g_fakes->binDir(), g_profile.standInPath, passthrough}.join(QLatin1Char(':')));
    // The screens' language is the system's; the roads read English texts.
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANGUAGE");
    set("LANG", QStringLiteral("en_US.UTF-8"));
    // A road is one long test function; the suite's own time-out is the limit.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        set("QTEST_FUNCTION_TIMEOUT", QStringLiteral("1800000"));
    // Qt reads this when the application object is created, so it must be set before the app
    // starts. A value from outside wins, which lets a road be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));

    // The hook is optional: indexOfMethod gives -1 when the road's meta-object lacks it. Declare
    // it Q_INVOKABLE and not as a private slot, because qExec would run a private slot again as a
    // test.
    if (road.metaObject()->indexOfMethod("prepareProfile()") >= 0)
        QMetaObject::invokeMethod(&road, "prepareProfile", Qt::DirectConnection);

    QWidget *root = app::startCorvaneApp({});
    if (!root) {
        std::fprintf(stderr, "road: the app did not start\n");
        return 1;
    }
    g_window = root;
    // The desktop activates a window it shows; the offscreen platform has no one to do it.
    root->show();
    root->activateWindow();
    QApplication::setActiveWindow(root);
    // Kept until after the shutdown, because the exit code of the loop below is 0 even when tests
    // failed.
    const int result = QTest::qExec(&road, argc, argv);
    // The program's own end: the loop ends, and the app tears its services down.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    // exit has no effect before a loop runs, so the zero timer calls it from inside this one. The
    // loop's end is also what makes Qt emit aboutToQuit.
    QCoreApplication::exec();
    return result;
}

QList<QWidget *> allVisible()
{
    // Each visible top-level widget is followed by its visible descendants. isVisible is false
    // when an ancestor is hidden, but true for a widget merely covered by another.
    QList<QWidget *> widgets;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        widgets << top;
        for (QWidget *child : top->findChildren<QWidget *>()) {
            if (child->isVisible())
                widgets << child;
        }
    }
    return widgets;
}

} // namespace

int runRoad(int argc, char **argv, Mode mode, QObject &road)
{
    if (qEnvironmentVariableIsEmpty(kProfileVariable))
        return runOuter(argc, argv, mode);
    return runInner(argc, argv, road);
}

const Profile &profile()
{
    return g_profile;
}

FakeExecutables &roadFakes()
{
    return *g_fakes;
}

void lookUpProgramsFirstIn(const QStringList &folders)
{
    QString script = QStringLiteral("#!/bin/sh\n");
    for (const QString &folder : folders)
        script += QStringLiteral("[ -x '%1/'\"$1\" ] && { echo '%1/'\"$1\"; exit 0; }\n").arg(folder);
    script += QStringLiteral("exec '%1/where' \"$@\"\n").arg(g_profile.standInPath);
    QFile file(QDir(g_fakes->binDir()).filePath(QStringLiteral("where")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script.toUtf8()) < 0)
        qFatal("road: cannot write the where script");
    // Closing flushes the buffered text, so the script is whole before it becomes executable.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QProcessEnvironment programEnvironment()
{
    // Read at the time of the call, so it includes the changes runInner made, such as the PATH.
    return QProcessEnvironment::systemEnvironment();
}

QWidget *window()
{
    return g_window;
}

QWidget *visible(const QString &name)
{
    // Searches every visible top-level window, so dialogs are found as well as the main window.
    // With several matches the first one wins.
    for (QWidget *widget : allVisible()) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

QList<QWidget *> visibleWithPrefix(const QString &prefix)
{
    QList<QWidget *> found;
    for (QWidget *widget : allVisible()) {
        if (widget->objectName().startsWith(prefix))
            found << widget;
    }
    return found;
}

bool projectOpenedUp(const QString &projectId)
{
    // Looks at hidden widgets too, and the first scaffold found decides. Without a scaffold the
    // answer is false.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (const auto *scaffold = qobject_cast<ui::MainScaffold *>(widget))
            return scaffold->expandedProjectIds().contains(projectId);
    }
    return false;
}

QWidget *waitFor(const QString &name, int timeoutMs, bool enabled)
{
    QWidget *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Looked up afresh on each poll, since the app may destroy and rebuild the widget
            // while events run.
            found = visible(name);
            return found && (!enabled || found->isEnabled());
        },
        timeoutMs);
    // On time-out the last poll may have left a visible but disabled widget here, which must not
    // count as found.
    if (found && enabled && !found->isEnabled())
        return nullptr;
    return found;
}

bool waitGone(const QString &name, int timeoutMs)
{
    // A widget that has not appeared yet also counts as gone, so wait for it to show before
    // waiting for it to go.
    return QTest::qWaitFor([&] { return visible(name) == nullptr; }, timeoutMs);
}

bool click(const QString &name, int timeoutMs)
{
    QWidget *target = waitFor(name, timeoutMs, true);
    if (!target)
        return false;
    // The position is in the widget's own coordinates. True means that the click was delivered,
    // not that it had an effect.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    return true;
}

void typeText(QWidget *target, const QString &text)
{
    QTest::keyClicks(target, text);
}

QString visibleText(const QWidget *widget)
{
    QStringList texts;
    // Covers descendants only, not the widget's own text. Lines follow the object tree, which need
    // not match the layout on screen.
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (!child->isVisible())
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(child); label && !label->text().isEmpty())
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(child); button && !button->text().isEmpty())
            texts << button->text();
        else if (const auto *pill = dynamic_cast<const ui::Pill *>(child); pill && !pill->text().isEmpty())
            texts << pill->text();
    }
    return texts.join(QLatin1Char('\n'));
}

QString visibleIdentifiers()
{
    QStringList names;
    // A dialog with a parent is met twice, as a top-level window and as its parent's descendant,
    // and several widgets may share a name; each name is listed once.
    QSet<QString> seen;
    for (QWidget *widget : allVisible()) {
        const QString name = widget->objectName();
        // The hyphen picks out identifiers such as local-install-dialog and drops Qt's internal
        // names such as qt_scrollarea_viewport.
        if (name.contains(QLatin1Char('-')) && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    return names.join(QLatin1Char(' '));
}

void useRecordingBrowser()
{
    // Must be in place before the program opens a page, because visitOpenedPage reads the address
    // from this fake's recorded calls.
    g_fakes->define(QStringLiteral("xdg-open"), FakeResponse::exit(0));
}

int visitOpenedPage(int call)
{
    // Waits until at least this many openings are recorded, which makes the index call - 1 below
    // valid.
    if (!g_fakes->waitForCalls(QStringLiteral("xdg-open"), call, 90000))
        return -1;
    const QUrl page(g_fakes->calls(QStringLiteral("xdg-open")).at(call - 1).arguments.value(0));
    QNetworkAccessManager browser;
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Shorter than the 90 s wait below, so a stalled transfer is aborted and finishes before that
    // wait gives up.
    request.setTransferTimeout(60000);
    // Declared after the manager, so the reply is destroyed first; the manager is its parent and
    // would otherwise delete it.
    std::unique_ptr<QNetworkReply> reply(browser.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(90000))
        return -2;
    // A reply that finished without an HTTP status, for example after a refused connection, gives
    // 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QList<StandInRequest> standInRequests()
{
    QList<StandInRequest> requests;
    // Read anew on each call, so the list is a snapshot that can grow. No file gives an empty
    // list.
    QFile log(g_profile.folder + QStringLiteral("/requests.log"));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // A line holds method, path and fingerprint, parted by spaces. With only two parts the
        // fingerprint is left empty; shorter lines are skipped.
        if (parts.size() >= 2)
            requests << StandInRequest{parts.at(0), parts.at(1), parts.value(2)};
    }
    return requests;
}

QString credentialsFingerprint(const QString &value)
{
    // Keeps the first 16 of the 64 hex digits. The text is hashed as given, so scheme, spaces and
    // case all count.
    return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString standInLog()
{
    QFile log(g_profile.folder + QStringLiteral("/standin.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll());
}

} // namespace roads
