// The agent's code-server proxy next to the reverse proxies people would otherwise put in front
// of an editor, in one run on loopback. wrk drives, with the same threads, connections and
// duration for each, (a) the upstream directly, (b) WorkspaceAgentService with its
// WorkspaceAgentCodeServerProxy (the real route table and proxy, on a thread of its own),
// (c) nginx with one worker, kept-alive upstream connections and buffering on, and (d) Node's
// http-proxy with a kept-alive agent. The upstream is nginx serving static files with sendfile
// from two workers: the fastest server at hand for any answer size, so that it is never what
// limits a proxy.
//
// Each configuration (answer size, connections, keep-alive or a connection per request) is
// taken in rounds, (a) (b) (c) (d) in turn and again: on a shared machine the speed of
// everything drifts by more than the proxies differ, and runs one after the other would compare
// one proxy in a quiet minute with the other in a busy one. For each party it prints the mean
// rate, the median p50/p99 and the median CPU time per request of its process or thread; for
// the agent the ratios to the others by round, with their median and range.
//
// One more configuration runs a second agent with the app's default connection cap, once with
// as many clients as the cap and once with four times as many, interleaved: more clients than
// the cap must not make the connections churn.
//
// Then the latencies with a single connection, where no queue adds to them, and a WebSocket echo
// round trip, to a Qt echo server directly and through the agent.
//
// Usage: bench_proxy_comparison [seconds a round=5] [rounds=6] [configurations: a text each
//                               name must contain, or "all"] [WebSocket round trips=2000]
// Needs wrk and nginx (scripts/setup.sh --bench installs both and Node's http-proxy).
#include "bench_http_answer.h"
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
#include <map>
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
        if (sysconf(_SC_NPROCESSORS_ONLN) >= 7 &&
            !QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty()) {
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

// A folder of ours that other users may enter and read (a temporary one is only ours).
void openToAll(const QString &path)
{
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther);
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
        // Started as root, nginx's workers run as another user, which must reach its folders.
        openToAll(root);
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
    double cpuSeconds() const { return processTreeCpuSeconds(m_process.processId()); }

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
    std::map<int, qint64> statuses; // answers other than 200 by status, when a script counted them
};

// A wrk script that counts the answers other than 200 by status, over all of wrk's threads.
constexpr const char *kStatusScript = R"(local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) codes = {} end
function response(status, headers, body) if status ~= 200 then codes[status] = (codes[status] or 0) + 1 end end
function done(summary, latency, requests)
  for _, t in ipairs(threads) do
    for status, n in pairs(t:get("codes")) do io.write(string.format("status %d: %d\n", status, n)) end
  end
end
)";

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

// `close`: every request asks for its connection to be closed after the answer, so each one
// costs a connection of its own.
// `statusScript`: a file with kStatusScript, to learn what the answers other than 200 were.
Rate runWrk(quint16 port, const QByteArray &path, int seconds, int connections, int threads, bool close = false,
            const QString &statusScript = QString())
{
    QProcess wrk;
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-t%1").arg(std::min(threads, connections)),
                          QStringLiteral("-c%1").arg(connections), QStringLiteral("-d%1s").arg(seconds),
                          QStringLiteral("--latency")};
    if (close)
        arguments << QStringLiteral("-H") << QStringLiteral("Connection: close");
    if (!statusScript.isEmpty())
        arguments << QStringLiteral("-s") << statusScript;
    arguments << QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(path));
    startOn(wrk, placement().load, QStringLiteral("wrk"), arguments);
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
    const QRegularExpression status(QStringLiteral("\\nstatus (\\d+): (\\d+)"));
    for (auto it = status.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rate.statuses[m.captured(1).toInt()] += m.captured(2).toLongLong();
    }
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

struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(const std::vector<double> &values)
{
    Spread spread;
    if (values.empty())
        return spread;
    spread.median = median(values);
    spread.low = *std::min_element(values.begin(), values.end());
    spread.high = *std::max_element(values.begin(), values.end());
    return spread;
}

// One party's rounds: the rate over all of them (they are equally long), the median of their
// latencies and of the CPU time a request cost, and every error any of them had.
struct Party
{
    const char *name;
    std::vector<Rate> rounds;
    std::vector<double> cpuPerRequest; // microseconds, by round

    double rate() const
    {
        double sum = 0;
        for (const Rate &r : rounds)
            sum += r.requestsPerSecond;
        return rounds.empty() ? 0 : sum / double(rounds.size());
    }
    QString errors() const
    {
        QString all;
        for (const Rate &r : rounds) {
            if (!r.errors.isEmpty())
                all += (all.isEmpty() ? QString() : QStringLiteral("; ")) + r.errors;
        }
        return all;
    }
    bool ran() const
    {
        return !rounds.empty() && std::all_of(rounds.begin(), rounds.end(), [](const Rate &r) { return r.ok; });
    }
    bool ok() const { return ran() && errors().isEmpty(); }
    std::vector<double> p50s() const
    {
        std::vector<double> v;
        for (const Rate &r : rounds)
            v.push_back(r.p50);
        return v;
    }
    std::vector<double> p99s() const
    {
        std::vector<double> v;
        for (const Rate &r : rounds)
            v.push_back(r.p99);
        return v;
    }
    // Runs one round and charges it the CPU time `cpu` reports across it.
    void run(const std::function<Rate()> &measure, const std::function<double()> &cpu, int seconds)
    {
        const double before = cpu ? cpu() : 0;
        rounds.push_back(measure());
        const double used = cpu ? cpu() - before : 0;
        const double requests = rounds.back().requestsPerSecond * seconds;
        cpuPerRequest.push_back(requests > 0 ? used * 1e6 / requests : 0);
    }
};

void printParty(const Party &party, bool withCpu = true)
{
    std::printf("  %-24s %10.0f req/s   p50 %9.1f us   p99 %9.1f us", party.name, party.rate(), median(party.p50s()),
                median(party.p99s()));
    if (withCpu)
        std::printf("   CPU/req %8.1f us", median(party.cpuPerRequest));
    const QString errors = party.errors();
    std::printf("%s%s\n", errors.isEmpty() ? "" : "   ", qPrintable(errors.left(300)));
}

// x's rate over y's, round by round, printed with their median and range; the median.
double printRatios(const char *label, const Party &x, const Party &y, double target)
{
    std::vector<double> ratios;
    std::printf("  %-6s by round:", label);
    for (size_t i = 0; i < x.rounds.size() && i < y.rounds.size(); ++i) {
        const double below = y.rounds[i].requestsPerSecond;
        ratios.push_back(below > 0 ? x.rounds[i].requestsPerSecond / below : 0.0);
        std::printf(" %.2f", ratios.back());
    }
    const Spread s = spreadOf(ratios);
    std::printf("   median %.2f (range %.2f-%.2f)", s.median, s.low, s.high);
    if (target > 0)
        std::printf("   target >= %.2f: %s", target, s.median >= target ? "holds" : "MISSED");
    std::printf("\n");
    return s.median;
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

// The loaded configurations, and the agent's targets in each against nginx and Node (0: none).
struct Configuration
{
    const char *name;
    int bodyBytes;
    int connections;
    bool close;
    double overNginx;
    double overNode;
};

const Configuration kConfigurations[] = {
    {"512 B, 32 conns", 512, 32, false, 1.0, 1.5},       {"64 KiB, 16 conns", 64 * 1024, 16, false, 1.3, 0},
    {"512 B, 256 conns", 512, 256, false, 1.0, 0},       {"512 B, Connection: close, 16 conns", 512, 16, true, 0.9, 0},
    {"1 MiB, 4 conns", 1024 * 1024, 4, false, 1.0, 1.5},
};
constexpr const char *kOverCapName = "default cap 64: 256 clients vs 64";
constexpr int kDefaultCapClients = 64;
constexpr int kOverCapClients = 256;

bool chosen(const QString &filter, const char *name)
{
    return filter == u"all" || QString::fromLatin1(name).contains(filter, Qt::CaseInsensitive);
}

QByteArray fileName(int bodyBytes)
{
    return "/b" + QByteArray::number(bodyBytes) + ".bin";
}

// The files the upstream serves, at the path the proxies strip and at the one they keep.
bool writeBodies(const QString &root)
{
    openToAll(root);
    bool ok = QDir(root).mkpath(QStringLiteral("project/bench"));
    for (const Configuration &c : kConfigurations) {
        const QByteArray body(c.bodyBytes, 'x');
        for (const QString &folder : {root, root + QStringLiteral("/project/bench")}) {
            QFile file(folder + QString::fromLatin1(fileName(c.bodyBytes)));
            ok = ok && file.open(QIODevice::WriteOnly) && file.write(body) == body.size();
        }
    }
    return ok;
}

// The two upstreams as the agent's instances.
class BenchInstances : public QObject, public remote::AgentInstancesPort
{
public:
    explicit BenchInstances(QList<remote::AgentInstance> instances)
        : m_instances(std::move(instances))
    {
    }
    QList<remote::AgentInstance> listInstances() override { return m_instances; }
    QCoro::Task<void> stopAllInstances() override { co_return; }

private:
    QList<remote::AgentInstance> m_instances;
};

// The agent as the app runs it, on a thread of its own; `maxConnections` 0 keeps the app's cap.
std::unique_ptr<LoopThread> startAgent(quint16 httpUpstreamPort, quint16 wsUpstreamPort, int maxConnections)
{
    return std::make_unique<LoopThread>([httpUpstreamPort, wsUpstreamPort,
                                         maxConnections](std::vector<std::shared_ptr<QObject>> &keep) -> quint16 {
        pinThisThread(placement().proxyCpu);
        remote::WorkspaceAgentService::Options options;
        options.port = 0;
        if (maxConnections > 0) {
            options.server.maxConnections = maxConnections;
            options.proxy.maxRequestsInFlight = maxConnections - 16;
        }
        const QList<remote::AgentInstance> instances = {
            remote::AgentInstance{QStringLiteral("bench"), httpUpstreamPort, true, QString(), platform::OrderedJson()},
            remote::AgentInstance{QStringLiteral("echo"), wsUpstreamPort, true, QString(), platform::OrderedJson()}};
        auto listed = std::make_shared<BenchInstances>(instances);
        options.instances = listed.get();
        // The network access as the app has it by default: the guard of every request reads it.
        remote::RemoteDevelopmentConfigService::Options configOptions;
        configOptions.networkAccess = remote::RemoteDevelopmentNetworkAccess::localhost;
        auto config = std::make_shared<remote::RemoteDevelopmentConfigService>(configOptions);
        options.config = config.get();
        auto service = std::make_shared<remote::WorkspaceAgentService>(options);
        service->startServer(false);
        keep.push_back(service); // goes first
        keep.push_back(config);
        keep.push_back(listed);
        return service->port();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 6;
    const QString filter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("all");
    const int roundTrips = argc > 4 ? std::max(1, atoi(argv[4])) : 2000;
    constexpr int threads = 2;

    if (!QFile::exists(QString::fromLatin1(kNginx)) ||
        QStandardPaths::findExecutable(QStringLiteral("wrk")).isEmpty()) {
        std::fprintf(stderr, "needs %s and wrk: bash scripts/setup.sh --bench\n", kNginx);
        return 2;
    }

    QTemporaryDir files;
    if (!files.isValid() || !writeBodies(files.path())) {
        std::fprintf(stderr, "could not write the upstream's files\n");
        return 1;
    }
    Nginx upstream(QStringLiteral("upstream"),
                   "  open_file_cache max=64;\n  sendfile on;\n  tcp_nopush on;\n"
                   "  server {\n    listen 127.0.0.1:@PORT@ backlog=4096;\n    root " +
                       files.path().toUtf8() + ";\n    location / {\n      default_type text/plain;\n    }\n  }\n",
                   placement().upstream);
    const QByteArray upstreamAddress = "127.0.0.1:" + QByteArray::number(upstream.port());
    Nginx nginxProxy(QStringLiteral("proxy"),
                     "  upstream editor {\n    server " + upstreamAddress +
                         ";\n    keepalive 64;\n  }\n"
                         "  server {\n    listen 127.0.0.1:@PORT@ backlog=4096;\n    location / {\n"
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

    // Its cap raised above the most connections of any configuration, as an installation that
    // expects that many browsers would.
    const std::unique_ptr<LoopThread> agent = startAgent(upstream.port(), wsEcho.port(), 1024);

    if (!upstream.running() || !nginxProxy.running() || nodeProxy.port() == 0 || agent->port() == 0) {
        std::fprintf(stderr, "a peer did not start (upstream %d, nginx %d, node %d, agent %d)\n", upstream.running(),
                     nginxProxy.running(), nodeProxy.port(), agent->port());
        return 1;
    }

    std::printf("wrk -t%d, %d rounds of %d s per configuration, (a) (b) (c) (d) in turn; GET of a static file\n",
                threads, rounds, seconds);
    if (placement().proxyCpu >= 0)
        std::printf("CPUs: wrk %s, upstream %s, the proxy under test %s\n", qPrintable(placement().load),
                    qPrintable(placement().upstream), qPrintable(placement().proxy));
    std::printf("CPU/req: of the party's process tree, or the agent's thread; for (a) the upstream's\n");

    bool ok = true;
    for (const Configuration &c : kConfigurations) {
        if (!chosen(filter, c.name))
            continue;
        const QByteArray path = "/project/bench" + fileName(c.bodyBytes);
        const auto measure = [&](quint16 port, int secs) {
            return runWrk(port, path, secs, c.connections, threads, c.close);
        };
        // A round of each first, so that every server has its connections and caches warm. Node's
        // http-proxy took longer than a second to come up to speed with 1 MiB answers: its first
        // round of 5 s ran at a third of its later ones, and the ratio to it swung with that.
        for (quint16 port : {upstream.port(), agent->port(), nginxProxy.port(), nodeProxy.port()})
            measure(port, seconds);
        Party a{"(a) upstream directly", {}, {}}, b{"(b) agent proxy", {}, {}}, cn{"(c) nginx, 1 worker", {}, {}},
            d{"(d) node http-proxy", {}, {}};
        for (int round = 0; round < rounds; ++round) {
            a.run([&] { return measure(upstream.port(), seconds); }, [&] { return upstream.cpuSeconds(); }, seconds);
            b.run([&] { return measure(agent->port(), seconds); }, [&] { return agent->cpuSeconds(); }, seconds);
            cn.run([&] { return measure(nginxProxy.port(), seconds); }, [&] { return nginxProxy.cpuSeconds(); },
                   seconds);
            d.run([&] { return measure(nodeProxy.port(), seconds); }, [&] { return nodeProxy.cpuSeconds(); }, seconds);
        }
        std::printf("\n== %s (wrk -c%d%s) ==\n", c.name, c.connections, c.close ? ", Connection: close" : "");
        for (const Party *party : {&a, &b, &cn, &d})
            printParty(*party);
        printRatios("b/c", b, cn, c.overNginx);
        printRatios("b/d", b, d, c.overNode);
        printRatios("b/a", b, a, 0);
        std::vector<double> overhead;
        for (size_t i = 0; i < a.rounds.size(); ++i)
            overhead.push_back(b.rounds[i].p99 - a.rounds[i].p99);
        const Spread p99 = spreadOf(overhead);
        std::printf("  p99 b-a by round: median %.1f us (range %.1f-%.1f)%s\n", p99.median, p99.low, p99.high,
                    c.connections == 32 && !c.close
                        ? (p99.median <= 1000 ? "   target <= 1000: holds" : "   target <= 1000: MISSED")
                        : "");
        // Node's http-proxy times out a share of 256 connections: a figure of that peer, printed
        // with its row, not a failure of the run.
        ok = ok && a.ok() && b.ok() && cn.ok() && d.ran();
    }

    if (chosen(filter, kOverCapName)) {
        const std::unique_ptr<LoopThread> capped = startAgent(upstream.port(), wsEcho.port(), 0);
        const QByteArray path = "/project/bench" + fileName(512);
        Party atCap{"64 clients", {}, {}}, overCap{"256 clients", {}, {}};
        const auto cpu = [&] { return capped->cpuSeconds(); };
        const QString script = files.filePath(QStringLiteral("statuses.lua"));
        QFile scriptFile(script);
        if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(kStatusScript) < 0)
            return 1;
        scriptFile.close();
        runWrk(capped->port(), path, 1, kDefaultCapClients, threads);
        for (int round = 0; round < rounds; ++round) {
            atCap.run([&] { return runWrk(capped->port(), path, seconds, kDefaultCapClients, threads, false, script); },
                      cpu, seconds);
            overCap.run([&] { return runWrk(capped->port(), path, seconds, kOverCapClients, threads, false, script); },
                        cpu, seconds);
        }
        // The app keeps 16 of its connections for the agent's own routes: a request to an editor
        // beyond the other 48 in flight is answered 503 at once, by design. Such answers are
        // counted apart; any other answer than 200 remains an error.
        for (Party *party : {&atCap, &overCap}) {
            for (Rate &round : party->rounds) {
                const auto shed = round.statuses.find(503);
                if (shed != round.statuses.end() && round.statuses.size() == 1 &&
                    round.errors == QStringLiteral("Non-2xx or 3xx responses: %1").arg(shed->second))
                    round.errors.clear();
            }
        }
        std::printf("\n== %s (agent with the app's connection cap, 512 B) ==\n", kOverCapName);
        printParty(atCap);
        // Clients beyond the cap wait unserved in the listen backlog, and wrk counts their
        // time-outs as errors: the rate is the figure here.
        printParty(overCap);
        printRatios("256/64", overCap, atCap, 0.8);
        for (const Party *party : {&atCap, &overCap}) {
            qint64 shed = 0;
            for (const Rate &round : party->rounds)
                shed += round.statuses.count(503) ? round.statuses.at(503) : 0;
            std::printf("  %-11s answered 503 beyond the 48 in flight: %lld (%.2f%% of the requests)\n", party->name,
                        static_cast<long long>(shed), 100.0 * double(shed) / (party->rate() * seconds * rounds));
        }
        ok = ok && atCap.ok();
    }

    if (!chosen(filter, "one connection") && !chosen(filter, "websocket"))
        return ok ? 0 : 1;

    // The same requests one at a time: what a request's latency gains from each proxy when no
    // other request is queued ahead of it. Under the load above, latency is mostly the queue
    // of the other connections, so it follows the rate.
    const QByteArray path = "/project/bench" + fileName(512);
    const Rate a1 = runWrk(upstream.port(), path, seconds, 1, 1);
    const Rate b1 = runWrk(agent->port(), path, seconds, 1, 1);
    const Rate c1 = runWrk(nginxProxy.port(), path, seconds, 1, 1);
    std::printf("\none connection, 512 B: p50 / p99 (a) %.0f / %.0f us, (b) %.0f / %.0f us, (c) %.0f / %.0f us; p99 "
                "overhead b-a %.0f us, c-a %.0f us\n",
                a1.p50, a1.p99, b1.p50, b1.p99, c1.p50, c1.p99, b1.p99 - a1.p99, c1.p99 - a1.p99);

    echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(wsEcho.port())), 100);
    echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/echo/").arg(agent->port())), 100);
    const RoundTrips wsDirect = echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(wsEcho.port())), roundTrips);
    const RoundTrips wsProxied =
        echo(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/echo/").arg(agent->port())), roundTrips);
    std::printf("WebSocket echo, %d sequential round trips of 32 bytes:\n", roundTrips);
    std::printf("%-28s p50 %8.1f us   p99 %8.1f us   failures %d\n", "  directly", wsDirect.p50, wsDirect.p99,
                wsDirect.failures);
    std::printf("%-28s p50 %8.1f us   p99 %8.1f us   failures %d\n", "  through the agent", wsProxied.p50,
                wsProxied.p99, wsProxied.failures);
    std::printf("  proxy adds p50 %.1f us, p99 %.1f us\n", wsProxied.p50 - wsDirect.p50, wsProxied.p99 - wsDirect.p99);

    ok = ok && a1.ok && b1.ok && c1.ok && a1.errors.isEmpty() && b1.errors.isEmpty() && c1.errors.isEmpty() &&
        wsDirect.failures == 0 && wsProxied.failures == 0;
    return ok ? 0 : 1;
}
