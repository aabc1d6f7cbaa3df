#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpSocket;

// A scripted HTTP/1.1 server on 127.0.0.1 (a port the system picks) for tests of the app's
// HTTP clients. It records every request and answers from queues per method and path. Several
// requests per connection (keep-alive, pipelined) are answered in order. Requests are parsed
// by the app's own HTTP request parser, so the fake reads them as the app's servers do.
//
//     FakeHttpServer server;
//     server.enqueue("GET", "/api/user", FakeHttpResponse::json(R"({"id":1})"));
//     server.setNeverAnswer(true);     // for time-out tests: requests are read, never answered
//     ... client calls server.baseUrl().resolved(QUrl("/api/user")) ...
//     QCOMPARE(server.requests().first().header("Authorization"), "Bearer x");

struct FakeHttpRequest
{
    QByteArray method;
    QString path; // percent-decoded, without the query
    QString rawTarget; // the request target exactly as sent
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;
    int order = 0; // 0-based over the server's whole life
    int connection = 0; // 0-based index of the connection that carried it

    // The first value of a header (name compared case-insensitively); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

struct FakeHttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added unless given
    QByteArray body;
    int delayMs = 0; // wait before answering
    bool neverAnswer = false; // hold the request (and every later one on its connection)
    bool closeAfter = false; // close the connection once this answer is written
    // The body goes out with "Transfer-Encoding: chunked" in pieces of this many bytes, and
    // without Content-Length; 0: in one piece with Content-Length.
    int chunkSize = 0;
    // Only the head and this many bytes of the (encoded) body are written; the connection
    // then stays open without another byte. -1: the whole answer.
    qsizetype stallAfterBytes = -1;
    // The body is sent chunked, over and over, as long as the client reads: a host that
    // streams without end. Content-Length, when given as a header, is sent as it is.
    bool endless = false;

    static FakeHttpResponse json(const QByteArray &body, int status = 200);
    static FakeHttpResponse text(const QByteArray &body, int status = 200);
    static FakeHttpResponse empty(int status);
    // `status` is 301, 302, 303, 307 or 308.
    static FakeHttpResponse redirect(const QString &location, int status = 302);
    static FakeHttpResponse silence();
    FakeHttpResponse &withHeader(const QByteArray &name, const QByteArray &value);
    FakeHttpResponse &withDelay(int ms);
    FakeHttpResponse &inChunks(int size);
    FakeHttpResponse &stallingAfter(qsizetype bytes);
    FakeHttpResponse &repeatedWithoutEnd();
};

class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    // Starts listening at once; listening() tells whether that worked.
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool listening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>" (no trailing slash).
    QUrl baseUrl() const;
    // baseUrl() with this path (and query, when the text has one).
    QUrl url(const QString &pathAndQuery) const;

    // One-shot answer for the next request to method + path (method "*" matches any);
    // answers queue up in order.
    void enqueue(const QByteArray &method, const QString &path, const FakeHttpResponse &response);
    // Standing answer for method + path once its queue is empty.
    void setResponse(const QByteArray &method, const QString &path, const FakeHttpResponse &response);
    // Answers every request to method + path from what it carried, once its queue is empty;
    // it takes the place of a standing answer.
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest &request)>;
    void setHandler(const QByteArray &method, const QString &path, Handler handler);
    // Answer for a request that nothing else answers; 404 with an empty body at first.
    void setDefaultResponse(const FakeHttpResponse &response);
    // Every request from now on is recorded but never answered (the connection stays open).
    void setNeverAnswer(bool never);

    QList<FakeHttpRequest> requests() const;
    QList<FakeHttpRequest> requests(const QByteArray &method, const QString &path) const;
    int requestCount() const;
    // Runs the event loop until `count` requests in all have arrived; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 5000);
    int connectionCount() const;
    // Bytes written so far by answers that repeat without end (chunk framing included).
    qint64 endlessBytesWritten() const { return m_endlessBytes; }
    // Drops every open connection (e.g. to end held requests).
    void closeAllConnections();

Q_SIGNALS:
    void requestReceived(const FakeHttpRequest &request);

private:
    struct Connection;
    struct Route
    {
        QList<FakeHttpResponse> queue;
        std::optional<FakeHttpResponse> standing;
        Handler handler;
    };

    void onNewConnection();
    void onRequestComplete(Connection *connection, FakeHttpRequest request);
    FakeHttpResponse answerFor(const FakeHttpRequest &request);
    void writeReady(Connection *connection);
    void writeEndless(Connection *connection, const QByteArray &piece);
    void dropConnection(Connection *connection);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    FakeHttpResponse m_default;
    bool m_neverAnswer = false;
    QList<FakeHttpRequest> m_requests;
    QList<Connection *> m_connections;
    int m_connectionsSeen = 0;
    qint64 m_endlessBytes = 0;
};
