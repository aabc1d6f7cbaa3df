// Proxied HTTP requests through WorkspaceAgentCodeServerProxy against a small loopback editor,
// next to the same requests sent to the editor directly. The editor and the agent's server
// each run on a thread of their own, as they would in separate processes; the client sends a
// bounded number of requests over one keep-alive connection, one at a time, and prints the
// requests per second and the latency percentiles of both.
//
// Usage: bench_code_server_proxy [requests=20000] [body bytes=512] [reuse=1]
// With reuse=0 the proxy keeps no idle upstream connection, so every request connects anew.
#include "bench_http_answer.h"
#include "platform/http/http_server.h"
#include "remote/proxy/workspace_agent_code_server_proxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <vector>

using platform::http::Request;
using platform::http::Response;

namespace {

class EditorHandler : public platform::http::Handler
{
public:
    explicit EditorHandler(QByteArray body)
        : m_body(std::move(body))
    {
    }
    QCoro::Task<Response> handle(Request) override { co_return Response::text(200, m_body); }

private:
    QByteArray m_body;
};

class ProxyHandler : public platform::http::Handler
{
public:
    ProxyHandler(quint16 editorPort, bool reuse)
        : m_editorPort(editorPort)
        , m_proxy([reuse] {
            remote::WorkspaceAgentCodeServerProxy::Options options;
            if (!reuse)
                options.upstreamConnections.maxIdlePerTarget = 0;
            return options;
        }())
    {
    }
    QCoro::Task<Response> handle(Request request) override
    {
        const QString path = QString::fromLatin1(request.encodedPath());
        QCoro::Task<Response> proxying =
            m_proxy.handle(remote::CodeServerProxyTarget{QStringLiteral("bench"), m_editorPort, {}},
                           remote::WorkspaceAgentCodeServerProxy::publicPrefixFor(QStringLiteral("bench"), path),
                           std::move(request), true, path);
        Response answer = co_await proxying;
        co_return answer;
    }

private:
    quint16 m_editorPort;
    remote::WorkspaceAgentCodeServerProxy m_proxy;
};

struct Figures
{
    double requestsPerSecond = 0;
    double p50 = 0, p99 = 0, max = 0; // microseconds
    int failures = 0;
};

Figures run(quint16 port, const QByteArray &path, int requests)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    Figures figures;
    if (!socket.waitForConnected(5000)) {
        figures.failures = requests;
        return figures;
    }
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
        "\r\nUser-Agent: bench\r\nAccept: */*\r\n\r\n";
    std::vector<double> latencies;
    latencies.reserve(requests);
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
        latencies.push_back(double(one.nsecsElapsed()) / 1000.0);
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        figures.requestsPerSecond = double(latencies.size()) / seconds;
        figures.p50 = latencies[latencies.size() / 2];
        figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        figures.max = latencies.back();
    }
    return figures;
}

void print(const char *name, const Figures &figures)
{
    std::printf("%-8s %10.0f req/s   p50 %7.1f us   p99 %7.1f us   max %8.1f us   failures %d\n", name,
                figures.requestsPerSecond, figures.p50, figures.p99, figures.max, figures.failures);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    const QByteArray body(argc > 2 ? std::max(0, atoi(argv[2])) : 512, 'x');
    const bool reuse = argc > 3 ? atoi(argv[3]) != 0 : true;

    ServerThread editor([body] { return std::make_unique<EditorHandler>(body); });
    const quint16 editorPort = editor.port();
    ServerThread agent([editorPort, reuse] { return std::make_unique<ProxyHandler>(editorPort, reuse); });

    // A short warm-up of both paths, then the measured runs.
    run(editor.port(), "/static/app.js", 200);
    run(agent.port(), "/project/bench/static/app.js", 200);
    const Figures direct = run(editor.port(), "/static/app.js", requests);
    const Figures proxied = run(agent.port(), "/project/bench/static/app.js", requests);

    std::printf("%d sequential GET requests on one keep-alive connection, %lld byte answers, upstream %s\n", requests,
                static_cast<long long>(body.size()), reuse ? "connections reused" : "connection per request");
    print("direct", direct);
    print("proxied", proxied);
    if (direct.requestsPerSecond > 0)
        std::printf("proxied/direct rate %.2f, p99 overhead %.1f us\n",
                    proxied.requestsPerSecond / direct.requestsPerSecond, proxied.p99 - direct.p99);
    return direct.failures + proxied.failures == 0 ? 0 : 1;
}
