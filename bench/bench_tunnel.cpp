// The tunnel to the backend against a loopback fake backend that speaks its protocol. The
// tunnel runs in a child process of its own, so its memory can be read alone; the agent it
// replays against runs beside it there or on a thread of this process (see below), the fake
// backend on the main thread. Prints:
// - small GET requests, one at a time: relayed through the tunnel and sent directly to the
//   agent over one keep-alive connection (requests per second, p50/p99). One at a time, the
//   tunnel's two extra hops (backend to tunnel process and back) weigh on every request;
// - the same requests with several in flight, as a backend relaying many browsers keeps them:
//   the tunnel with that many messages outstanding, the direct path with that many keep-alive
//   connections, each sending its next request when the last answer is in. The target ratio
//   applies here. These are taken in rounds, direct and tunnel in turn, and the ratio is the
//   median of the rounds' ratios, with their range: on a shared machine the speed of everything
//   drifts by more than one run of each takes, and one run after the other would compare a
//   quiet minute with a busy one;
// - a large body downloaded and uploaded through the tunnel: MiB/s, and the tunnel process's
//   peak resident memory above its connected baseline, as a multiple of the body size;
// - ping round trips while a bulk download runs.
//
// With four cores or more, each party has one of its own: the fake backend and the clients on
// the main thread, the agent and the tunnel process. Left to the scheduler, a party now and then
// shared a core with another, and the ratio of one run swung from 0.34 to 0.80.
//
// A loaded machine is one with busy loops beside the parties: with a count of them given, they
// spin during the rounds with several in flight, free to run on any CPU as other work would,
// and stop with the rounds. The target holds on such a machine too. There no party has a core
// of its own, and the parties are left to the scheduler as the app is: pinned, a party that a
// loop shared its core with could not move off it, and as the tunnel's path has one party more
// than the direct one, it was the more often slowed, by where the loops happened to land
// (medians of 0.39 to 0.55 over three runs where the same load unpinned gave 0.74 to 0.79).
// Other work counts the same: with less than three and a half CPUs idle over the half second
// before the start, the parties are not pinned either.
//
// Where the agent runs. The app runs the agent's server and the tunnel on one thread of one
// process: the tunnel's replay to the agent is a turn of the same event loop, not a wake-up of
// another party. By default ("app") the rates are taken so: the tunnel's process also runs the
// agent, and both paths go to that one agent. The large bodies are then taken against a second
// tunnel process with the agent on a thread of this process, so that the memory figures are the
// tunnel's own. "apart" takes the rates that way too, "with-tunnel" the bodies beside the agent.
// With the agent apart, the tunnel's path crosses between parties four times for every two of
// the direct path's, and on a machine whose cores are all busy each crossing waits its turn for
// a core: beside a parallel build, the rounds' ratios there tend to the half that those
// crossings give, whatever the tunnel's own code costs.
//
// Usage: bench_tunnel [small requests=3000] [large body MiB=32] [large rounds=3] [in flight=16]
//                    [in-flight rounds=6] [busy loops=0] [agent: app | apart | with-tunnel]
#include "bench_http_answer.h"
#include "platform/http/http_server.h"
#include "platform/process.h"
#include "remote/tunnel/remote_development_tunnel_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::http::Request;
using platform::http::Response;

namespace {

constexpr qsizetype kSmallBody = 512;

class AgentHandler : public platform::http::Handler
{
public:
    explicit AgentHandler(qsizetype largeBytes)
        : m_small(kSmallBody, 's')
        , m_large(largeBytes, 'L')
    {
    }
    QCoro::Task<Response> handle(Request request) override
    {
        if (request.method == "POST")
            co_return Response::text(200, QByteArray::number(request.body.size()));
        co_return Response::text(200, request.encodedPath() == "/large" ? m_large : m_small);
    }

private:
    QByteArray m_small;
    QByteArray m_large;
};

// The backend's end: one tunnel client; waits for one answer at a time on a local loop.
class Backend : public QObject
{
public:
    Backend()
        : m_server(QStringLiteral("bench-backend"), QWebSocketServer::NonSecureMode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            m_client = m_server.nextPendingConnection();
            // As a backend's WebSocket server would (Node's ws does): no Nagle on the tunnel.
            if (auto *connection = m_client->findChild<QAbstractSocket *>())
                connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_client->setMaxAllowedIncomingMessageSize(1ull << 31);
            m_client->setMaxAllowedIncomingFrameSize(1ull << 31);
            connect(m_client, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                if (onMessage)
                    onMessage(text);
            });
            m_connected.quit();
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    bool waitForClient(int ms)
    {
        if (!m_client) {
            QTimer::singleShot(ms, &m_connected, &QEventLoop::quit);
            m_connected.exec();
        }
        return m_client != nullptr;
    }
    void send(const QString &text) { m_client->sendTextMessage(text); }

    std::function<void(const QString &)> onMessage;

private:
    QWebSocketServer m_server;
    QWebSocket *m_client = nullptr;
    QEventLoop m_connected;
};

struct Latencies
{
    std::vector<double> us;
    double seconds = 0;
    int failures = 0;
    double percentile(int p)
    {
        if (us.empty())
            return 0;
        std::sort(us.begin(), us.end());
        return us[std::min(us.size() - 1, us.size() * p / 100)];
    }
    double rate() const { return seconds > 0 ? double(us.size()) / seconds : 0; }
};

Latencies direct(quint16 port, int requests)
{
    Latencies figures;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        figures.failures = requests;
        return figures;
    }
    const QByteArray request =
        "GET /small HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nAccept: */*\r\n\r\n";
    QByteArray buffer;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < requests; ++i) {
        QElapsedTimer one;
        one.start();
        socket.write(request);
        socket.flush();
        if (!readAnswer(socket, buffer)) {
            ++figures.failures;
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
        }
        figures.us.push_back(double(one.nsecsElapsed()) / 1000.0);
    }
    figures.seconds = double(total.nsecsElapsed()) / 1e9;
    return figures;
}

// Sends one "http" message and waits for its answer; true when it came back with status 200.
bool exchange(Backend &backend, const QString &message, const QString &id, int timeoutMs,
              const std::function<void()> &whileWaiting = {})
{
    QEventLoop loop;
    bool ok = false;
    const QString prefix = QStringLiteral(R"({"type":"http_response","id":")") + id + QStringLiteral(R"(","status":)");
    auto previous = backend.onMessage;
    backend.onMessage = [&](const QString &text) {
        if (text.startsWith(prefix)) {
            ok = QStringView(text).mid(prefix.size(), 3) == u"200";
            loop.quit();
        } else if (previous) {
            previous(text);
        }
    };
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    backend.send(message);
    if (whileWaiting)
        whileWaiting();
    loop.exec();
    backend.onMessage = previous;
    return ok;
}

Latencies tunneled(Backend &backend, int requests)
{
    Latencies figures;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < requests; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        const QString message =
            QStringLiteral(R"({"type":"http","id":"%1","method":"GET","path":"/small","headers":{"accept":"*/*"}})")
                .arg(id);
        QElapsedTimer one;
        one.start();
        if (!exchange(backend, message, id, 5000))
            ++figures.failures;
        figures.us.push_back(double(one.nsecsElapsed()) / 1000.0);
    }
    figures.seconds = double(total.nsecsElapsed()) / 1e9;
    return figures;
}

// The length of the complete answer at the start of the buffer, or 0 while it is incomplete.
qsizetype completeAnswerLength(const QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return 0;
    const QByteArray head = buffer.left(headEnd).toLower();
    const qsizetype field = head.indexOf("\r\ncontent-length:");
    if (field < 0)
        return -1;
    const qsizetype valueStart = field + 17;
    const qsizetype valueEnd = head.indexOf("\r\n", valueStart);
    const qsizetype total =
        headEnd + 4 + head.mid(valueStart, valueEnd < 0 ? -1 : valueEnd - valueStart).trimmed().toLongLong();
    return buffer.size() >= total ? total : 0;
}

Latencies directConcurrent(quint16 port, int requests, int inFlight)
{
    Latencies figures;
    const QByteArray request =
        "GET /small HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nAccept: */*\r\n\r\n";
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> buffers(static_cast<size_t>(inFlight));
    std::vector<QElapsedTimer> clocks(static_cast<size_t>(inFlight));
    for (int i = 0; i < inFlight; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        if (!sockets.back()->waitForConnected(5000)) {
            figures.failures = requests;
            return figures;
        }
    }
    int sent = 0;
    int done = 0;
    QEventLoop loop;
    const auto sendOn = [&](int i) {
        if (sent >= requests)
            return;
        ++sent;
        clocks[size_t(i)].start();
        sockets[size_t(i)]->write(request);
    };
    for (int i = 0; i < inFlight; ++i)
        QObject::connect(sockets[size_t(i)].get(), &QTcpSocket::readyRead, &loop, [&, i] {
            QByteArray &buffer = buffers[size_t(i)];
            buffer += sockets[size_t(i)]->readAll();
            qsizetype length = 0;
            while ((length = completeAnswerLength(buffer)) != 0) {
                if (length < 0 || !buffer.startsWith("HTTP/1.1 200"))
                    ++figures.failures;
                buffer.remove(0, length < 0 ? buffer.size() : length);
                figures.us.push_back(double(clocks[size_t(i)].nsecsElapsed()) / 1000.0);
                if (++done == requests)
                    loop.quit();
                else
                    sendOn(i);
            }
        });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < inFlight; ++i)
        sendOn(i);
    loop.exec();
    figures.seconds = double(total.nsecsElapsed()) / 1e9;
    figures.failures += requests - done;
    return figures;
}

Latencies tunneledConcurrent(Backend &backend, int requests, int inFlight)
{
    Latencies figures;
    std::vector<QElapsedTimer> clocks(static_cast<size_t>(requests));
    int sent = 0;
    int done = 0;
    QEventLoop loop;
    const auto sendNext = [&] {
        if (sent >= requests)
            return;
        const int n = sent++;
        clocks[size_t(n)].start();
        backend.send(
            QStringLiteral(R"({"type":"http","id":"c%1","method":"GET","path":"/small","headers":{"accept":"*/*"}})")
                .arg(n));
    };
    const QString prefix = QStringLiteral(R"({"type":"http_response","id":"c)");
    const QString statusKey = QStringLiteral(R"(","status":)");
    auto previous = backend.onMessage;
    backend.onMessage = [&](const QString &text) {
        if (!text.startsWith(prefix))
            return;
        const qsizetype idEnd = text.indexOf(statusKey, prefix.size());
        const int n = idEnd < 0 ? -1 : QStringView(text).mid(prefix.size(), idEnd - prefix.size()).toInt();
        if (n < 0 || n >= requests)
            return;
        figures.us.push_back(double(clocks[size_t(n)].nsecsElapsed()) / 1000.0);
        if (QStringView(text).mid(idEnd + statusKey.size(), 3) != u"200")
            ++figures.failures;
        if (++done == requests)
            loop.quit();
        else
            sendNext();
    };
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < inFlight; ++i)
        sendNext();
    loop.exec();
    figures.seconds = double(total.nsecsElapsed()) / 1e9;
    figures.failures += requests - done;
    backend.onMessage = previous;
    return figures;
}

// CPU seconds of the calling thread, and of a whole process.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK))
                              : 0;
}

qint64 statusKiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// How many CPUs' worth of time went idle over half a second, from /proc/stat: whether the
// parties can each have a core of their own. -1 when it cannot be read.
double idleCpus()
{
    const auto sample = [](double &idle, double &total) {
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "cpu  user nice system idle iowait irq softirq steal ..."
        const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
        if (fields.size() < 5 || fields.first() != "cpu")
            return false;
        total = 0;
        for (qsizetype i = 1; i < fields.size() && i <= 8; ++i)
            total += fields.at(i).toDouble();
        idle = fields.at(4).toDouble() + (fields.size() > 5 ? fields.at(5).toDouble() : 0);
        return true;
    };
    double idleBefore = 0, totalBefore = 0, idleAfter = 0, totalAfter = 0;
    if (!sample(idleBefore, totalBefore))
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!sample(idleAfter, totalAfter) || totalAfter <= totalBefore)
        return -1;
    return (idleAfter - idleBefore) / (totalAfter - totalBefore) * double(sysconf(_SC_NPROCESSORS_ONLN));
}

// Resets the peak to the current resident size (Linux: "5" to clear_refs).
void resetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Bulk
{
    double mibPerSecond = 0;
    double peakGrowthMiB = 0;
    int failures = 0;
    Latencies pings;
};

Bulk bulk(Backend &backend, qint64 pid, bool upload, qsizetype bytes, int rounds, bool withPings)
{
    Bulk figures;
    const qint64 baseline = statusKiB(pid, "VmRSS:");
    resetPeak(pid);
    QString message;
    if (upload)
        message = QStringLiteral(R"({"type":"http","id":"%1","method":"POST","path":"/upload","headers":{},"body":")") +
            QString::fromLatin1(QByteArray(bytes, 'U').toBase64()) + QStringLiteral(R"("})");
    QElapsedTimer pingClock;
    bool pingOutstanding = false;
    auto previous = backend.onMessage;
    if (withPings)
        backend.onMessage = [&](const QString &text) {
            if (text == QLatin1String(R"({"type":"pong"})") && pingOutstanding) {
                figures.pings.us.push_back(double(pingClock.nsecsElapsed()) / 1000.0);
                pingOutstanding = false;
                QTimer::singleShot(1, &backend, [&] {
                    pingOutstanding = true;
                    pingClock.start();
                    backend.send(QStringLiteral(R"({"type":"ping"})"));
                });
            }
        };
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < rounds; ++round) {
        const QString id = QStringLiteral("b%1").arg(round);
        const QString text = upload
            ? message.arg(id)
            : QStringLiteral(R"({"type":"http","id":"%1","method":"GET","path":"/large"})").arg(id);
        const bool ok = exchange(backend, text, id, 120000, [&] {
            if (withPings && !pingOutstanding) {
                pingOutstanding = true;
                pingClock.start();
                backend.send(QStringLiteral(R"({"type":"ping"})"));
            }
        });
        if (!ok)
            ++figures.failures;
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    backend.onMessage = previous;
    figures.mibPerSecond = double(bytes) * rounds / (1024.0 * 1024.0) / seconds;
    figures.peakGrowthMiB = double(statusKiB(pid, "VmHWM:") - baseline) / 1024.0;
    // Let a last pong drain before the next phase.
    QEventLoop drain;
    QTimer::singleShot(200, &drain, &QEventLoop::quit);
    drain.exec();
    return figures;
}

platform::http::Server::Options agentServerOptions(qsizetype largeBytes)
{
    platform::http::Server::Options options = ServerThread::defaultOptions();
    options.limits.maxBodyBytes = 2 * largeBytes + 1024;
    return options;
}

// The tunnel process: "--tunnel <backend URL> <agent port>", or with "<large body bytes>" after
// them, the agent too, listening on that port on the process's one thread as the app runs both.
int runTunnel(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<AgentHandler> handler;
    std::unique_ptr<platform::http::Server> server;
    if (argc == 5) {
        const qsizetype largeBytes = QByteArray(argv[4]).toLongLong();
        platform::http::Server::Options options = agentServerOptions(largeBytes);
        options.port = quint16(QByteArray(argv[3]).toUInt());
        handler = std::make_unique<AgentHandler>(largeBytes);
        server = std::make_unique<platform::http::Server>(*handler, options);
        server->listen();
    }
    remote::RemoteDevelopmentTunnelService::Options options;
    options.agentPort = quint16(QByteArray(argv[3]).toUInt());
    remote::RemoteDevelopmentTunnelService tunnel(options);
    core::DeveloperComputerRegistration registration;
    registration.id = QStringLiteral("bench");
    registration.agentToken = QStringLiteral("bench-token");
    QCoro::Task<void> started = tunnel.start(QString::fromLatin1(argv[2]), registration);
    return app.exec();
}

// A port free at the moment: the tunnel process's agent listens on it.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The tunnel's process against a fake backend of its own, and the agent it replays to: on a
// thread of this process, or beside the tunnel on its process's one thread.
struct TunnelUnderTest
{
    std::optional<ServerThread> agentThread;
    std::unique_ptr<Backend> backend;
    std::shared_ptr<platform::RunningProcess> child;
    quint16 agentPort = 0;
    qint64 pid = 0;

    // Null when the tunnel did not connect. With `placed`, the agent's thread gets CPU 2 and the
    // tunnel's process CPU 3, and this thread goes back to CPU 1.
    static std::unique_ptr<TunnelUnderTest> start(bool agentWithTunnel, qsizetype largeBytes, bool placed)
    {
        auto tunnel = std::make_unique<TunnelUnderTest>();
        pinThisThread(placed ? 2 : -1);
        if (!agentWithTunnel)
            tunnel->agentThread.emplace([largeBytes] { return std::make_unique<AgentHandler>(largeBytes); },
                                        agentServerOptions(largeBytes));
        tunnel->agentPort = tunnel->agentThread ? tunnel->agentThread->port() : freePort();
        pinThisThread(placed ? 3 : -1);
        tunnel->backend = std::make_unique<Backend>();
        platform::ProcessRequest request;
        request.program = QCoreApplication::applicationFilePath();
        request.arguments = {QStringLiteral("--tunnel"), tunnel->backend->baseUrl(),
                             QString::number(tunnel->agentPort)};
        if (agentWithTunnel)
            request.arguments.append(QString::number(largeBytes));
        request.streamOnly = true;
        tunnel->child = platform::RunningProcess::start(request);
        pinThisThread(placed ? 1 : -1);
        if (!tunnel->backend->waitForClient(10000))
            return nullptr;
        tunnel->pid = tunnel->child->processId();
        return tunnel;
    }

    // The next tunnel's figures must not share the machine with this one's process.
    ~TunnelUnderTest()
    {
        if (!child)
            return;
        child->kill();
        QDeadlineTimer gone(5000);
        while (!child->isDone() && !gone.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

const char *agentPlaceText(bool agentWithTunnel)
{
    return agentWithTunnel ? "on the tunnel process's thread, as in the app"
                           : "on a thread of its own in the benchmark's process";
}

// Threads that spin until they are stopped, each free to run on any CPU: a thread begins on
// the CPUs of the one that starts it, which may be pinned.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                cpu_set_t all;
                CPU_ZERO(&all);
                for (long cpu = 0; cpu < sysconf(_SC_NPROCESSORS_ONLN) && cpu < CPU_SETSIZE; ++cpu)
                    CPU_SET(int(cpu), &all);
                pthread_setaffinity_np(pthread_self(), sizeof all, &all);
                volatile unsigned long spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void printLatencies(const char *name, Latencies &figures)
{
    std::printf("%-9s %8.0f req/s   p50 %8.1f us   p99 %8.1f us   failures %d\n", name, figures.rate(),
                figures.percentile(50), figures.percentile(99), figures.failures);
}

} // namespace

int main(int argc, char **argv)
{
    if ((argc == 4 || argc == 5) && qstrcmp(argv[1], "--tunnel") == 0)
        return runTunnel(argc, argv);
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 3000;
    const qsizetype largeBytes = qsizetype(argc > 2 ? std::max(1, atoi(argv[2])) : 32) * 1024 * 1024;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    const int inFlight = argc > 4 ? std::max(1, atoi(argv[4])) : 16;
    const int inFlightRounds = argc > 5 ? std::max(1, atoi(argv[5])) : 6;
    const int busyLoops = argc > 6 ? std::max(0, atoi(argv[6])) : 0;
    // Where the agent runs, for the rates and for the large bodies.
    const QByteArray place = argc > 7 ? QByteArray(argv[7]) : QByteArray("app");
    if (place != "app" && place != "apart" && place != "with-tunnel") {
        // A misspelt placement must not measure another one unnoticed.
        std::fprintf(stderr, "the agent's place is \"app\", \"apart\" or \"with-tunnel\", not \"%s\"\n",
                     place.constData());
        return 2;
    }
    const bool agentWithTunnelForRates = place != "apart";
    const bool agentWithTunnelForBodies = place == "with-tunnel";

    // A thread or process begins on the CPU of the thread that starts it: the main thread moves
    // to each party's CPU in turn, then to its own.
    // Pinned only where each party can have a core to itself: on a machine busy with other work
    // as with the busy loops, the parties are left to the scheduler.
    const double idle = idleCpus();
    const bool placed = sysconf(_SC_NPROCESSORS_ONLN) >= 4 && busyLoops == 0 && (idle < 0 || idle >= 3.5);
    std::unique_ptr<TunnelUnderTest> tunnel = TunnelUnderTest::start(agentWithTunnelForRates, largeBytes, placed);
    if (placed && agentWithTunnelForRates)
        std::printf("CPUs: the fake backend and the clients 1, the tunnel process with the agent 3\n");
    else if (placed)
        std::printf("CPUs: the fake backend and the clients 1, the agent 2, the tunnel process 3\n");
    else
        std::printf("CPUs: left to the scheduler (%.1f of %ld idle before the start)\n", idle,
                    sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("the agent, for the rates: %s\n", agentPlaceText(agentWithTunnelForRates));
    std::printf("the agent, for the large bodies: %s\n", agentPlaceText(agentWithTunnelForBodies));
    if (!tunnel) {
        std::fprintf(stderr, "the tunnel did not connect\n");
        return 1;
    }
    Backend *backend = tunnel->backend.get();
    const quint16 agentPort = tunnel->agentPort;
    qint64 pid = tunnel->pid;

    // Warm-up of both paths, then the measured runs.
    direct(agentPort, 200);
    tunneled(*backend, 200);
    Latencies straight = direct(agentPort, requests);
    Latencies relayed = tunneled(*backend, requests);
    directConcurrent(agentPort, 200, inFlight);
    tunneledConcurrent(*backend, 200, inFlight);
    std::vector<Latencies> straightRounds, relayedRounds;
    // CPU per tunneled request of this thread (the fake backend's end) and of the tunnel
    // process: which of them the rate waited on.
    std::vector<double> backendCpu, tunnelCpu;
    std::optional<BusyLoops> load;
    if (busyLoops > 0)
        load.emplace(busyLoops);
    for (int round = 0; round < inFlightRounds; ++round) {
        straightRounds.push_back(directConcurrent(agentPort, requests, inFlight));
        const double ownBefore = threadCpuSeconds(), tunnelBefore = processCpuSeconds(pid);
        relayedRounds.push_back(tunneledConcurrent(*backend, requests, inFlight));
        backendCpu.push_back((threadCpuSeconds() - ownBefore) * 1e6 / requests);
        tunnelCpu.push_back((processCpuSeconds(pid) - tunnelBefore) * 1e6 / requests);
    }
    load.reset();
    // The large bodies with the agent apart, unless asked otherwise: the tunnel process's memory
    // is then the tunnel's own.
    if (agentWithTunnelForBodies != agentWithTunnelForRates) {
        tunnel.reset();
        tunnel = TunnelUnderTest::start(agentWithTunnelForBodies, largeBytes, placed);
        if (!tunnel) {
            std::fprintf(stderr, "the tunnel for the large bodies did not connect\n");
            return 1;
        }
        backend = tunnel->backend.get();
        pid = tunnel->pid;
    }
    const qint64 baselineKiB = statusKiB(pid, "VmRSS:");
    Bulk download = bulk(*backend, pid, false, largeBytes, rounds, false);
    Bulk upload = bulk(*backend, pid, true, largeBytes, rounds, false);
    Bulk pinged = bulk(*backend, pid, false, largeBytes, rounds, true);

    std::printf("%d sequential small GET requests (%lld byte answers)\n", requests, static_cast<long long>(kSmallBody));
    printLatencies("direct", straight);
    printLatencies("tunnel", relayed);
    if (straight.rate() > 0)
        std::printf("tunnel/direct rate, one at a time %.2f\n", relayed.rate() / straight.rate());
    std::printf("%d small GET requests, %d in flight, %d rounds, direct and tunnel in turn", requests, inFlight,
                inFlightRounds);
    if (busyLoops > 0)
        std::printf(", %d busy loops beside them", busyLoops);
    std::printf("\n");
    std::vector<double> ratios;
    int manyFailures = 0;
    for (int round = 0; round < inFlightRounds; ++round) {
        Latencies &straightMany = straightRounds[size_t(round)];
        Latencies &relayedMany = relayedRounds[size_t(round)];
        std::printf("round %d\n", round + 1);
        printLatencies("direct", straightMany);
        printLatencies("tunnel", relayedMany);
        std::printf("          CPU per tunneled request: fake backend %.1f us, tunnel process %.1f us\n",
                    backendCpu[size_t(round)], tunnelCpu[size_t(round)]);
        ratios.push_back(straightMany.rate() > 0 ? relayedMany.rate() / straightMany.rate() : 0.0);
        manyFailures += straightMany.failures + relayedMany.failures;
    }
    std::printf("tunnel/direct rate, %d in flight, by round:", inFlight);
    for (double r : ratios)
        std::printf(" %.2f", r);
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    const double medianRatio = sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    std::printf("   median %.2f (range %.2f-%.2f)   target >= 0.5: %s\n", medianRatio, sorted.front(), sorted.back(),
                medianRatio >= 0.5 ? "holds" : "MISSED");
    const double bodyMiB = double(largeBytes) / (1024.0 * 1024.0);
    std::printf("tunnel process resident before the large bodies: %.1f MiB\n", double(baselineKiB) / 1024.0);
    if (agentWithTunnelForBodies)
        std::printf("(its growth includes what the agent beside the tunnel holds of the bodies)\n");
    for (const auto &[name, figures] :
         {std::pair<const char *, Bulk *>{"download", &download}, std::pair<const char *, Bulk *>{"upload", &upload}})
        std::printf("%-8s %.0f MiB x %d: %7.1f MiB/s   peak growth %7.1f MiB = %.2f x body (target <= 4)   "
                    "failures %d\n",
                    name, bodyMiB, rounds, figures->mibPerSecond, figures->peakGrowthMiB,
                    figures->peakGrowthMiB / bodyMiB, figures->failures);
    const double pingMax =
        pinged.pings.us.empty() ? 0.0 : *std::max_element(pinged.pings.us.begin(), pinged.pings.us.end());
    std::printf("ping during downloads: %zu round trips   p50 %8.1f us   p99 %8.1f us   max %8.1f us\n",
                pinged.pings.us.size(), pinged.pings.percentile(50), pinged.pings.percentile(99), pingMax);
    const int failures =
        straight.failures + relayed.failures + manyFailures + download.failures + upload.failures + pinged.failures;
    return failures == 0 ? 0 : 1;
}
