#pragma once

#include "platform/http/http_client_exchange.h"
#include "platform/http/http_message.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QWebSocketServer;

namespace remote {

// What the proxy needs of one code-server instance: where its editor answers and which
// folder it is to open.
struct CodeServerProxyTarget
{
    QString projectSlug;
    quint16 upstreamPort = 0;
    // The editor folder path (untrimmed; the rules trim it); empty when none is known.
    QString folder;
};

// The reverse proxy from the agent's server to one project's code-server editor on 127.0.0.1.
// It holds no state of its own between requests but idle keep-alive connections to the
// editors, each serving one request at a time; each WebSocket gets a relay that lives as long
// as both of its sockets.
class WorkspaceAgentCodeServerProxy : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QHostAddress upstreamAddress = QHostAddress(QHostAddress::LocalHost);
        std::chrono::milliseconds connectTimeout{10000};
        // Answers are held whole before they are passed on, so they are bounded.
        qint64 maxResponseBodyBytes = 256 * 1024 * 1024;
        qint64 maxWebSocketMessageBytes = 64 * 1024 * 1024;
        // How long a client may take over its WebSocket handshake once the upstream is open.
        std::chrono::milliseconds handshakeTimeout{10000};
        // Requests forwarded and waiting for their editor (WebSocket handshakes included); one
        // more is answered 503. An editor may keep a request for as long as it likes
        // (long polling), and each holds one of the server's connections.
        int maxRequestsInFlight = 48;
        // WebSockets relayed at once; they left the server's connection cap with their upgrade.
        int maxWebSocketRelays = 64;
        // While more than this waits to be sent to one side of a relay, the other is not read.
        qint64 maxWebSocketUnsentBytes = 1024 * 1024;
        // How long a relay waits for the close handshake of a side before it drops it.
        std::chrono::milliseconds webSocketCloseTimeout{5000};
        // How often a side of a relay that is not read (the other has too much to send) is looked
        // at for its end.
        std::chrono::milliseconds webSocketHeldEndCheck{1000};
        platform::http::ClientConnectionPool::Options upstreamConnections;
    };

    explicit WorkspaceAgentCodeServerProxy(Options options, QObject *parent = nullptr);
    WorkspaceAgentCodeServerProxy();
    ~WorkspaceAgentCodeServerProxy() override;

    // Answers one request for the instance: the folder redirect, a forwarded HTTP exchange or,
    // for a WebSocket upgrade, a relay (the answer is then dropped by the server). `path` is the
    // request's encoded path as text, which the caller has read already to route it.
    QCoro::Task<platform::http::Response> handle(CodeServerProxyTarget target, QString publicPrefix,
                                                 platform::http::Request request, bool strip, QString path);

    // The requests forwarded and not yet answered, and the WebSockets being relayed.
    int requestsInFlight() const { return *m_requestsInFlight; }
    int webSocketRelays() const { return m_relays; }

    static const QSet<QByteArray> &hopByHopHeaders();
    static bool isHopByHopHeader(QByteArrayView lowerName); // one of hopByHopHeaders()
    static QString publicPrefixFor(const QString &projectSlug, const QString &requestPath);
    static QString upstreamPathFor(const QString &projectSlug, const QString &requestPath, bool strip);
    static std::optional<QString> upstreamQueryFor(const std::optional<QString> &requestQuery, QStringView upstreamPath,
                                                   const std::optional<QString> &folder);
    static QString rewriteLocationHeader(const QString &publicPrefix, const QString &location,
                                         const std::optional<QString> &publicHost);
    static bool shouldRedirectBrowserToWorkspaceFolder(const QString &method, const QString &projectSlug,
                                                       const QString &requestPath,
                                                       const std::optional<QString> &requestQuery, bool strip,
                                                       const std::optional<QString> &folder);
    static QString browserWorkspaceFolderLocation(const QString &projectSlug, const QString &folder);
    static bool matchesWorkspaceFolderQuery(const std::optional<QString> &requestQuery,
                                            const std::optional<QString> &folder);
    static QString injectWorkspaceFolderBootstrap(const QString &html, const QString &folder);

    // Header values the proxy takes from the incoming request.
    static std::optional<QByteArray> publicHostForRequest(const platform::http::Request &request);
    static QByteArray forwardedProtoForRequest(const platform::http::Request &request);
    // The fields sent to the editor for an HTTP request, in their order.
    static platform::http::Headers upstreamHttpHeaders(const platform::http::Request &request, quint16 port,
                                                       const QString &publicPrefix);
    // The answer's fields as the client gets them.
    static platform::http::Headers clientResponseHeaders(const platform::http::Headers &upstream,
                                                         const QString &publicPrefix,
                                                         const std::optional<QByteArray> &publicHost);
    // The fields of the upstream WebSocket handshake besides host and origin, which the
    // WebSocket client writes itself from the URL and origin it is given.
    static QList<platform::http::Header> upstreamWebSocketHeaders(const platform::http::Request &request,
                                                                  const QString &publicPrefix);

    // The host and origin an editor is asked with, as sent.
    struct EditorAddress
    {
        quint16 port = 0;
        QByteArray host;
        QByteArray origin;
        static EditorAddress forPort(quint16 port);
    };

private:
    // `path` and `query` are the request's own, as read already.
    QCoro::Task<platform::http::Response> proxyHttp(CodeServerProxyTarget target, QString publicPrefix,
                                                    platform::http::Request request, bool strip, QString path,
                                                    std::optional<QString> query);
    QCoro::Task<platform::http::Response> proxyWebSocket(CodeServerProxyTarget target, QString publicPrefix,
                                                         platform::http::Request request, bool strip, QString path);

    Options m_options;
    // Shared with the requests in flight, which may outlive the proxy.
    std::shared_ptr<int> m_requestsInFlight = std::make_shared<int>(0);
    int m_relays = 0;
    platform::http::ClientConnectionPool m_upstreams;
    // The last editor's: requests come in runs for one editor, and its texts are then not made
    // for each of them.
    std::optional<EditorAddress> m_editorAddress;
    std::pair<QString, QByteArray> m_prefixText; // the last public prefix, and its UTF-8
    // Never listens: it only completes the handshakes of sockets handed over by the server.
    QWebSocketServer *m_handshakes;
};

} // namespace remote
