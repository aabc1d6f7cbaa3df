// The agent's code-server proxy next to the reverse proxies people would otherwise put in front
// of an editor, in one run on loopback. wrk drives, with the same threads, connections and
// duration for each, (a) the upstream directly, (b) WorkspaceAgentService with its
// WorkspaceAgentCodeServerProxy (the real route table and proxy, on a thread of its own),
// (c) nginx with one worker and kept-alive upstream connections and (d) Node's http-proxy with a
// kept-alive agent. The upstream is nginx answering a fixed body from two workers: the fastest
// small server at hand, so that it is never what limits a proxy. Then a WebSocket echo round
// trip, to a Qt echo server directly and through the agent. The latencies of (a), (b) and (c)
// are measured once more with a single connection, where no queue adds to them.
//
// The loaded runs are taken in rounds, (a) (b) (c) (d) in turn and again: on a shared machine
// the speed of everything drifts by more than the proxies differ, and runs one after the other
// would compare one proxy in a quiet minute with the other in a busy one. Rates are over all
// rounds; latencies and b/c are the median of the rounds.
//
// Usage: bench_proxy_comparison [seconds a round=3] [connections=32] [threads=2] [body bytes=512]
//                               [round trips=2000] [rounds=6]
// Needs wrk and nginx (scripts/setup.sh --bench installs both and Node's http-proxy).
#include "remote/agent/workspace_agent_service.h"
#include "remote/config/remote_development_config_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char *kNginx = "/usr/sbin/nginx";

// Where each party runs. The run is on one machine, and a scheduler that moves a proxy onto
// the core of its load generator or its upstream makes one proxy look slower than the other
// for reasons of its own. With seven cores or more, wrk gets two, the upstream two and the
// proxy under test one, the same one for each proxy; on a smaller machine the scheduler places
// them all.
struct Placement
{
    QString load, upstream, proxy; // CPU lists for taskset; empty: anywhere
    int proxyCpu = -1;
};

const Placement &placement()
{
    static const Placement chosen = [] {
        Placement p;
        if (sysconf(_SC_NPROCESSORS_ONLN) >= 7 && !QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty()) {
            p.load = QStringLiteral("5,6");
            p.upstream = QStringLiteral("2,3");
            p.proxy = QStringLiteral("4");
            p.proxyCpu = 4;
        }
        return p;
    }();
    return chosen;
}

void startOn(QProcess &process, const QString &cpus, const QString &program, const QStringList &arguments)
{
    if (cpus.isEmpty())
        process.start(program, arguments);
    else
        process.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cpus, program} + arguments);
}

// Keeps the calling thread on `cpu`; -1 leaves it where it is.
void pinThisThread(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// A port that was free a moment ago, for the peers that cannot report the one they bound.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Something living on a thread of its own with an event loop; made and destroyed there.
class LoopThread
{
public:
    // `make` runs on the thread and returns the port its server listens on, or 0.
    explicit LoopThread(std::function<quint16(std::vector<std::shared_ptr<QObject>> &)> make)
    {
        std::promise<quint16> port;
        std::future<quint16> listening = port.get_future();
        m_thread.reset(QThread::create([this, make = std::move(make), &port] {
            clockid_t clock;
            if (pthread_getcpuclockid(pthread_self(), &clock) == 0)
                m_clock.store(clock);
            std::vector<std::shared_ptr<QObject>> keep;
            port.set_value(make(keep));
            QEventLoop loop;
            loop.exec();
            keep.clear();
        }));
        m_thread->start();
        m_port = listening.get();
    }
    ~LoopThread()
    {
        m_thread->quit();
        m_thread->wait();
    }
    quint16 port() const { return m_port; }
    // The CPU time the thread has used so far, in seconds.
    double cpuSeconds() const
    {
        timespec t{};
        if (clock_gettime(m_clock.load(), &t) != 0)
            return 0;
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<clockid_t> m_clock{CLOCK_THREAD_CPUTIME_ID};
    quint16 m_port = 0;
};

// The CPU time, in seconds, a process and its children (nginx's workers) have used so far.
double processTreeCpuSeconds(qint64 pid)
{
    const auto ticks = [](qint64 id) -> double {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        // The fields after the command name, which is in parentheses and may hold spaces.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields.at(11).toDouble() + fields.at(12).toDouble() : 0;
    };
    double total = ticks(pid);
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                total += ticks(child.trimmed().toLongLong());
        }
    }
    return total / double(sysconf(_SC_CLK_TCK));
}

// An nginx of its own in a temporary folder: its configuration, pid file, logs and temporary
// files stay there, and it runs in the foreground as a child of this program.
class Nginx
{
public:
    Nginx(const QString &name, QByteArray http, const QString &cpus)
    {
        m_port = freePort();
        const QString root = m_dir.path();
        QDir(root).mkpath(QStringLiteral("logs"));
        QByteArray conf = "worker_processes " + QByteArray(name == u"upstream" ? "2" : "1") +
            ";\n"
            "pid " +
            root.toUtf8() + "/nginx.pid;\nerror_log " + root.toUtf8() +
            "/logs/error.log warn;\n"
            "events { worker_connections 1024; }\n"
            "http {\n"
            "  access_log off;\n"
            "  client_body_temp_path " +
            root.toUtf8() + "/body;\n  proxy_temp_path " + root.toUtf8() + "/proxy;\n  fastcgi_temp_path " +
            root.toUtf8() + "/fastcgi;\n  uwsgi_temp_path " + root.toUtf8() + "/uwsgi;\n  scgi_temp_path " +
            root.toUtf8() +
            "/scgi;\n"
            "  keepalive_requests 1000000;\n  keepalive_timeout 60s;\n" +
            http.replace("@PORT@", QByteArray::number(m_port)) + "}\n";
        QFile file(root + QStringLiteral("/nginx.conf"));
        file.open(QIODevice::WriteOnly);
        file.write(conf);
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startOn(m_process, cpus, QString::fromLatin1(kNginx),
                {QStringLiteral("-p"), root, QStringLiteral("-c"), root + QStringLiteral("/nginx.conf"),
                 QStringLiteral("-g"), QStringLiteral("daemon off;")});
        m_process.waitForStarted(5000);
        waitUntilListening(m_port);
    }
    ~Nginx()
    {
        m_process.terminate(); // nginx's fast shutdown, workers included
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    quint16 port() const { return m_port; }
    bool running() const { return m_process.state() == QProcess::Running; }
    double cpuSeconds() const { return processTreeCpuSeconds(m_process.processId()); }

    static void waitUntilListening(quint16 port)
    {
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100))
                return;
            QThread::msleep(20);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Node's http-proxy in front of the upstream; it reports its own port and ends when its
// standard input closes.
class NodeProxy
{
public:
    explicit NodeProxy(quint16 upstreamPort)
    {
        const QString script = QStringLiteral(CORVANE_SOURCE_DIR "/bench/peers/http_proxy_peer.js");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startOn(m_process, placement().proxy, QStringLiteral("node"),
                {script, QStringLiteral("127.0.0.1:%1").arg(upstreamPort)});
        if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000))
            m_port = quint16(m_process.readLine().trimmed().toUInt());
    }
    ~NodeProxy()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

struct Rate
{
    double requestsPerSecond = 0;
    double p50 = 0, p99 = 0; // microseconds
    QString errors;
    bool ok = false;
};

double microseconds(const QString &value, const QString &unit)
{
    const double v = value.toDouble();
    if (unit == u"us")
        return v;
    if (unit == u"ms")
        return v * 1000;
    if (unit == u"s")
        return v * 1e6;
    return v / 1000; // ns
}

Rate runWrk(quint16 port, const QByteArray &path, int seconds, int connections, int threads)
{
    QProcess wrk;
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    startOn(wrk, placement().load, QStringLiteral("wrk"),
            {QStringLiteral("-t%1").arg(threads), QStringLiteral("-c%1").arg(connections),
             QStringLiteral("-d%1s").arg(seconds), QStringLiteral("--latency"),
             QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(path))});
    Rate rate;
    if (!wrk.waitForFinished((seconds + 30) * 1000)) {
        wrk.kill();
        wrk.waitForFinished(2000);
        rate.errors = QStringLiteral("wrk did not finish");
        return rate;
    }
    const QString out = QString::fromUtf8(wrk.readAll());
    const QRegularExpressionMatch rps = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    const QRegularExpression percentile(QStringLiteral("\\n\\s+(50|99)%\\s+([0-9.]+)(ns|us|ms|s)\\b"));
    for (auto it = percentile.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        (m.captured(1) == u"50" ? rate.p50 : rate.p99) = microseconds(m.captured(2), m.captured(3));
    }
    const QRegularExpressionMatch bad =
        QRegularExpression(QStringLiteral("(Non-2xx or 3xx responses: \\d+|Socket errors:[^\\n]*)")).match(out);
    if (bad.hasMatch())
        rate.errors = bad.captured(1);
    rate.ok = rps.hasMatch() && rate.p99 > 0;
    if (rps.hasMatch())
        rate.requestsPerSecond = rps.captured(1).toDouble();
    if (!rate.ok)
        rate.errors = out.trimmed();
    return rate;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The rounds of one party as one figure: the rate over all of them (the rounds are equally
// long), the median of their latencies, and every error any of them had.
Rate combined(const std::vector<Rate> &rounds)
{
    Rate all;
    all.ok = !rounds.empty();
    std::vector<double> p50s, p99s;
    for (const Rate &one : rounds) {
        all.requestsPerSecond += one.requestsPerSecond / double(rounds.size());
        p50s.push_back(one.p50);
        p99s.push_back(one.p99);
        all.ok = all.ok && one.ok;
        if (!one.errors.isEmpty())
            all.errors += (all.errors.isEmpty() ? QString() : QStringLiteral("; ")) + one.errors;
    }
    all.p50 = median(p50s);
    all.p99 = median(p99s);
    return all;
}

void printRate(const char *name, const Rate &rate)
{
    std::printf("%-28s %10.0f req/s   p50 %8.1f us   p99 %8.1f us%s%s\n", name, rate.requestsPerSecond, rate.p50,
                rate.p99, rate.errors.isEmpty() ? "" : "   ", qPrintable(rate.errors));
}

struct RoundTrips
{
    double p50 = 0, p99 = 0; // microseconds
    int failures = 0;
};

// Sequential echo round trips of a small text message over one WebSocket.
RoundTrips echo(const QUrl &url, int count)
{
    RoundTrips figures;
    QWebSocket socket;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
    socket.open(url);
    guard.start(5000);
    loop.exec();
    if (socket.state() != QAbstractSocket::ConnectedState) {
        figures.failures = count;
        return figures;
    }
    const QString message(32, u'x');
    std::vector<double> latencies;
    latencies.reserve(size_t(count));
    for (int i = 0; i < count && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        QElapsedTimer one;
        one.start();
        socket.sendTextMessage(message);
        guard.start(5000);
        loop.exec();
        if (!guard.isActive()) {
            ++figures.failures;
            continue;
        }
        latencies.push_back(double(one.nsecsElapsed()) / 1000.0);
    }
    figures.failures += count - int(latencies.size()) - figures.failures;
    socket.close();
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        figures.p50 = latencies[latencies.size() / 2];
        figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int connections = argc > 2 ? std::max(1, atoi(argv[2])) : 32;
    const int threads = argc > 3 ? std::clamp(atoi(argv[3]), 1, connections) : 2;
    const int bodyBytes = argc > 4 ? std::max(0, atoi(argv[4])) : 512;
    const int roundTrips = argc > 5 ? std::max(1, atoi(argv[5])) : 2000;
    const int rounds = argc > 6 ? std::max(1, atoi(argv[6])) : 6;

    if (!QFile::exists(QString::fromLatin1(kNginx)) ||
        QStandardPaths::findExecutable(QStringLiteral("wrk")).isEmpty()) {
        std::fprintf(stderr, "needs %s and wrk: bash scripts/setup.sh --bench\n", kNginx);
        return 2;
    }

    const QByteArray body(bodyBytes, 'x');
    Nginx upstream(QStringLiteral("upstream"),
                   "  server {\n    listen 127.0.0.1:@PORT@;\n    location / {\n"
                   "      default_type text/plain;\n      return 200 \"" +
                       body + "\";\n    }\n  }\n",
                   placement().upstream);
    const QByteArray upstreamAddress = "127.0.0.1:" + QByteArray::number(upstream.port());
    Nginx nginxProxy(QStringLiteral("proxy"),
                     "  upstream editor {\n    server " + upstreamAddress +
                         ";\n    keepalive 64;\n  }\n"
                         "  server {\n    listen 127.0.0.1:@PORT@;\n    location / {\n"
                         "      proxy_pass http://editor;\n"
                         "      proxy_http_version 1.1;\n"
                         "      proxy_set_header Connection \"\";\n"
                         "      proxy_buffering on;\n    }\n  }\n",
                     placement().proxy);
    NodeProxy nodeProxy(upstream.port());

    // The WebSocket peer: echoes every text and binary message.
    LoopThread wsEcho([](std::vector<std::shared_ptr<QObject>> &keep) -> quint16 {
        auto server = std::make_shared<QWebSocketServer>(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
        QWebSocketServer *raw = server.get();
        QObject::connect(raw, &QWebSocketServer::newConnection, raw, [raw] {
            while (QWebSocket *socket = raw->nextPendingConnection()) {
                socket->setParent(raw);
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [socket](const QString &m) { socket->sendTextMessage(m); });
                QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                 [socket](const QByteArray &m) { socket->sendBinaryMessage(m); });
                QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        raw->listen(QHostAddress::LocalHost, 0);
        keep.push_back(server);
        return raw->serverPort();
    });

    const quint16 httpUpstreamPort = upstream.port();
    const quint16 wsUpstreamPort = wsEcho.port();
    LoopThread agent([httpUpstreamPort, wsUpstreamPort](std::vector<std::shared_ptr<QObject>> &keep) -> quint16 {
        pinThisThread(placement().proxyCpu);
        remote::WorkspaceAgentService::Options options;
        options.port = 0;
        options.server.maxConnections = 1024;
        const QList<remote::AgentInstance> instances = {
            remote::AgentInstance{QStringLiteral("bench"), httpUpstreamPort, true, QString(), platform::OrderedJson()},
            remote::AgentInstance{QStringLiteral("echo"), wsUpstreamPort, true, QString(), platform::OrderedJson()}};
        options.listInstances = [instances] { return instances; };
        // The network access as the app has it by default: the guard of every request reads it.
        remote::RemoteDevelopmentConfigService::Options configOptions;
        configOptions.networkAccess = remote::RemoteDevelopmentNetworkAccess::localhost;
        auto config = std::make_shared<remote::RemoteDevelopmentConfigService>(configOptions);
        options.config = config.get();
        auto service = std::make_shared<remote::WorkspaceAgentService>(options);
        service->startServer(false);
        keep.push_back(service); // goes first
        keep.push_back(config);
        return service->port();
    });

    if (!upstream.running() || !nginxProxy.running() || nodeProxy.port() == 0 || agent.port() == 0) {
        std::fprintf(stderr, "a peer did not start (upstream %d, nginx %d, node %d, agent %d)\n", upstream.running(),
                     nginxProxy.running(), nodeProxy.port(), agent.port());
        return 1;
    }

    const QByteArray path = "/project/bench/static/app.js";
    const QByteArray direct = "/static/app.js";
    // A second of each first, so that every server has its connections and caches warm.
    runWrk(upstream.port(), direct, 1, connections, threads);
    runWrk(agent.port(), path, 1, connections, threads);
    runWrk(nginxProxy.port(), path, 1, connections, threads);
    runWrk(nodeProxy.port(), path, 1, connections, threads);

    std::vector<Rate> as, bs, cs, ds;
    double agentCpu = 0, nginxCpu = 0;
    for (int round = 0; round < rounds; ++round) {
        as.push_back(runWrk(upstream.port(), direct, seconds, connections, threads));
        const double agentBefore = agent.cpuSeconds();
        bs.push_back(runWrk(agent.port(), path, seconds, connections, threads));
        agentCpu += agent.cpuSeconds() - agentBefore;
        const double nginxBefore = nginxProxy.cpuSeconds();
        cs.push_back(runWrk(nginxProxy.port(), path, seconds, connections, threads));
        nginxCpu += nginxProxy.cpuSeconds() - nginxBefore;
        ds.push_back(runWrk(nodeProxy.port(), path, seconds, connections, threads));
    }
    const Rate a = combined(as), b = combined(bs), c = combined(cs), d = combined(ds);

    std::printf("wrk -t%d -c%d -d%ds --latency, GET with %d byte answers, upstream: nginx, 2 workers, fixed body\n",
                threads, connections, seconds, bodyBytes);
    if (placement().proxyCpu >= 0)
        std::printf("CPUs: wrk %s, upstream %s, the proxy under test %s\n", qPrintable(placement().load),
                    qPrintable(placement().upstream), qPrintable(placement().proxy));
    if (rounds > 1) {
        std::vector<double> roundRatios;
        std::printf("%d rounds; b/c by round:", rounds);
        for (int round = 0; round < rounds; ++round) {
            roundRatios.push_back(cs[size_t(round)].requestsPerSecond > 0
                                      ? bs[size_t(round)].requestsPerSecond / cs[size_t(round)].requestsPerSecond
                                      : 0.0);
            std::printf(" %.2f", roundRatios.back());
        }
        std::printf(" (median %.2f)\n", median(roundRatios));
    }
    printRate("(a) upstream directly", a);
    printRate("(b) agent proxy", b);
    printRate("(c) nginx, 1 worker", c);
    printRate("(d) node http-proxy", d);
    const auto ratio = [](const Rate &x, const Rate &y) {
        return y.requestsPerSecond > 0 ? x.requestsPerSecond / y.requestsPerSecond : 0.0;
    };
    std::printf("b/a %.2f   b/c %.2f (target >= 1.0)   b/d %.2f (target >= 1.5)   p99 overhead b-a %.1f us (target <= "
                "1000)\n",
                ratio(b, a), ratio(b, c), ratio(b, d), b.p99 - a.p99);
    // What a proxied request costs the proxy's one thread or worker, whatever else the machine
    // was doing: a rate below the other's with the same cost means the proxy was waiting.
    const double loaded = double(seconds) * rounds;
    const auto perRequest = [loaded](double cpu, const Rate &rate) {
        return rate.requestsPerSecond > 0 ? cpu * 1e6 / (rate.requestsPerSecond * loaded) : 0.0;
    };
    std::printf("CPU per request: agent %.1f us (thread busy %.0f%%), nginx worker %.1f us (busy %.0f%%)\n",
                perRequest(agentCpu, b), 100 * agentCpu / loaded, perRequest(nginxCpu, c), 100 * nginxCpu / loaded);

    // The same requests one at a time: what a request's latency gains from each proxy when no
    // other request is queued ahead of it. Under the load above, latency is mostly the queue
    // of the other connections, so it follows the rate.
    const Rate a1 = runWrk(upstream.port(), direct, seconds, 1, 1);
    const Rate b1 = runWrk(agent.port(), path, seconds, 1, 1);
    const Rate c1 = runWrk(nginxProxy.port(), path, seconds, 1, 1);
    std::printf("one connection: p50 / p99 (a) %.0f / %.0f us, (b) %.0f / %.0f us, (c) %.0f / %.0f us; p99 overhead "
                "b-a %.0f us, c-a %.0f us\n",
                a1.p50, a1.p99, b1.p50, b1.p99, c1.p50, c1.p99, b1.p99 - a1.p99, c1.p99 - a1.p99);

    echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(wsEcho.port())), 100);
    echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/echo/").arg(agent.port())), 100);
    const RoundTrips wsDirect = echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(wsEcho.port())), roundTrips);
    const RoundTrips wsProxied =
        echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/echo/").arg(agent.port())), roundTrips);
    std::printf("WebSocket echo, %d sequential round trips of 32 bytes:\n", roundTrips);
    std::printf("%-28s p50 %8.1f us   p99 %8.1f us   failures %d\n", "  directly", wsDirect.p50, wsDirect.p99,
                wsDirect.failures);
    std::printf("%-28s p50 %8.1f us   p99 %8.1f us   failures %d\n", "  through the agent", wsProxied.p50,
                wsProxied.p99, wsProxied.failures);
    std::printf("  proxy adds p50 %.1f us, p99 %.1f us\n", wsProxied.p50 - wsDirect.p50, wsProxied.p99 - wsDirect.p99);

    const bool ok = a.ok && b.ok && c.ok && d.ok && a.errors.isEmpty() && b.errors.isEmpty() && c.errors.isEmpty() &&
        d.errors.isEmpty() && a1.ok && b1.ok && c1.ok && a1.errors.isEmpty() && b1.errors.isEmpty() &&
        c1.errors.isEmpty() && wsDirect.failures == 0 && wsProxied.failures == 0;
    return ok ? 0 : 1;
}
