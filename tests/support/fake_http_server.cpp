#include "support/fake_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <http_parser.h>

#include <memory>

namespace {

QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeaderNamed(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray FakeHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

bool FakeHttpRequest::hasHeader(const QByteArray &name) const
{
    return hasHeaderNamed(headers, name);
}

FakeHttpResponse FakeHttpResponse::json(const QByteArray &body, int status)
{
    FakeHttpResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

FakeHttpResponse FakeHttpResponse::text(const QByteArray &body, int status)
{
    FakeHttpResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    return r;
}

FakeHttpResponse FakeHttpResponse::empty(int status)
{
    FakeHttpResponse r;
    r.status = status;
    return r;
}

FakeHttpResponse FakeHttpResponse::redirect(const QString &location, int status)
{
    FakeHttpResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Location"), location.toUtf8()));
    return r;
}

FakeHttpResponse FakeHttpResponse::silence()
{
    FakeHttpResponse r;
    r.neverAnswer = true;
    return r;
}

FakeHttpResponse &FakeHttpResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

FakeHttpResponse &FakeHttpResponse::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

namespace {

// What the parser callbacks fill in; they get no access to the server's private types.
struct ParseState
{
    FakeHttpRequest current;
    QByteArray target;
    QByteArray field;
    QByteArray value;
    bool inValue = false;
    QList<FakeHttpRequest> completed;
    QList<bool> completedKeepAlive;

    void finishHeader()
    {
        if (!field.isEmpty())
            current.headers.append(qMakePair(field, value));
        field.clear();
        value.clear();
        inValue = false;
    }
};

} // namespace

struct FakeHttpServer::Connection
{
    struct Pending
    {
        FakeHttpResponse response;
        bool ready = false;
        bool keepAlive = true;
        bool head = false;
    };

    int index = 0;
    QTcpSocket *socket = nullptr;
    http_parser parser{};
    ParseState parse;
    QList<std::shared_ptr<Pending>> pending;
    bool closing = false;
};

namespace {

ParseState *connectionOf(http_parser *p)
{
    return static_cast<ParseState *>(p->data);
}

const http_parser_settings &parserSettings()
{
    static const http_parser_settings settings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_message_begin = [](http_parser *p) {
            auto *c = connectionOf(p);
            c->current = FakeHttpRequest();
            c->target.clear();
            c->field.clear();
            c->value.clear();
            c->inValue = false;
            return 0;
        };
        s.on_url = [](http_parser *p, const char *at, size_t length) {
            connectionOf(p)->target.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_header_field = [](http_parser *p, const char *at, size_t length) {
            auto *c = connectionOf(p);
            if (c->inValue)
                c->finishHeader();
            c->field.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_header_value = [](http_parser *p, const char *at, size_t length) {
            auto *c = connectionOf(p);
            c->inValue = true;
            c->value.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_headers_complete = [](http_parser *p) {
            connectionOf(p)->finishHeader();
            return 0;
        };
        s.on_body = [](http_parser *p, const char *at, size_t length) {
            connectionOf(p)->current.body.append(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_message_complete = [](http_parser *p) {
            auto *c = connectionOf(p);
            FakeHttpRequest &r = c->current;
            r.method = http_method_str(static_cast<http_method>(p->method));
            r.rawTarget = QString::fromLatin1(c->target);
            const qsizetype q = c->target.indexOf('?');
            const QByteArray pathPart = q < 0 ? c->target : c->target.left(q);
            r.path = QUrl::fromPercentEncoding(pathPart);
            if (q >= 0)
                r.query = QUrlQuery(QString::fromUtf8(c->target.mid(q + 1)));
            c->completed.append(r);
            c->completedKeepAlive.append(http_should_keep_alive(p) != 0);
            return 0;
        };
        return s;
    }();
    return settings;
}

} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    m_default = FakeHttpResponse::empty(404);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

FakeHttpServer::~FakeHttpServer()
{
    closeAllConnections();
    m_server.close();
}

bool FakeHttpServer::listening() const
{
    return m_server.isListening();
}

quint16 FakeHttpServer::port() const
{
    return m_server.serverPort();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void FakeHttpServer::enqueue(const QByteArray &method, const QString &path, const FakeHttpResponse &response)
{
    m_routes[routeKey(method, path)].queue.append(response);
}

void FakeHttpServer::setResponse(const QByteArray &method, const QString &path, const FakeHttpResponse &response)
{
    m_routes[routeKey(method, path)].standing = response;
}

void FakeHttpServer::setDefaultResponse(const FakeHttpResponse &response)
{
    m_default = response;
}

void FakeHttpServer::setNeverAnswer(bool never)
{
    m_neverAnswer = never;
}

QList<FakeHttpRequest> FakeHttpServer::requests() const
{
    return m_requests;
}

QList<FakeHttpRequest> FakeHttpServer::requests(const QByteArray &method, const QString &path) const
{
    QList<FakeHttpRequest> matching;
    for (const FakeHttpRequest &r : m_requests) {
        if ((method == "*" || r.method.compare(method, Qt::CaseInsensitive) == 0) && r.path == path)
            matching.append(r);
    }
    return matching;
}

int FakeHttpServer::requestCount() const
{
    return static_cast<int>(m_requests.size());
}

bool FakeHttpServer::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requestCount() >= count; }, timeoutMs);
}

int FakeHttpServer::connectionCount() const
{
    return m_connectionsSeen;
}

void FakeHttpServer::closeAllConnections()
{
    const QList<Connection *> open = m_connections;
    for (Connection *c : open)
        dropConnection(c);
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *c = new Connection;
        c->index = m_connectionsSeen++;
        c->socket = socket;
        http_parser_init(&c->parser, HTTP_REQUEST);
        c->parser.data = &c->parse;
        m_connections.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] {
            const QByteArray data = c->socket->readAll();
            const size_t parsed = http_parser_execute(&c->parser, &parserSettings(), data.constData(),
                                                      static_cast<size_t>(data.size()));
            const bool broken = c->parser.http_errno != HPE_OK || parsed != static_cast<size_t>(data.size());
            // Requests are handled after the parser returns: answering may close the connection.
            const QList<FakeHttpRequest> done = std::exchange(c->parse.completed, {});
            const QList<bool> keepAlive = std::exchange(c->parse.completedKeepAlive, {});
            for (qsizetype i = 0; i < done.size(); ++i) {
                auto pending = std::make_shared<Connection::Pending>();
                pending->keepAlive = keepAlive.at(i);
                pending->head = done.at(i).method == "HEAD";
                c->pending.append(pending);
                FakeHttpRequest request = done.at(i);
                request.connection = c->index;
                request.order = static_cast<int>(m_requests.size());
                m_requests.append(request);
                emit requestReceived(request);
                if (!m_connections.contains(c))
                    return;
                pending->response = answerFor(request);
                if (m_neverAnswer || pending->response.neverAnswer)
                    continue;
                if (pending->response.delayMs > 0) {
                    const int index = c->index;
                    QTimer::singleShot(pending->response.delayMs, this, [this, index, pending] {
                        pending->ready = true;
                        for (Connection *open : std::as_const(m_connections)) {
                            if (open->index == index) {
                                writeReady(open);
                                break;
                            }
                        }
                    });
                } else {
                    pending->ready = true;
                }
            }
            if (!m_connections.contains(c))
                return;
            writeReady(c);
            if (broken && m_connections.contains(c))
                dropConnection(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            if (m_connections.contains(c))
                dropConnection(c);
        });
    }
}

FakeHttpResponse FakeHttpServer::answerFor(const FakeHttpRequest &request)
{
    const QStringList keys{routeKey(request.method, request.path), routeKey("*", request.path)};
    for (const QString &key : keys) {
        auto it = m_routes.find(key);
        if (it == m_routes.end())
            continue;
        if (!it->queue.isEmpty())
            return it->queue.takeFirst();
        if (it->standing)
            return *it->standing;
    }
    return m_default;
}

void FakeHttpServer::writeReady(Connection *c)
{
    while (!c->closing && !c->pending.isEmpty() && c->pending.first()->ready) {
        const auto pending = c->pending.takeFirst();
        const FakeHttpResponse &r = pending->response;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
        for (const auto &[name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        if (!hasHeaderNamed(r.headers, "Content-Length"))
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        const bool close = r.closeAfter || !pending->keepAlive;
        if (close && !hasHeaderNamed(r.headers, "Connection"))
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!pending->head)
            out += r.body;
        c->socket->write(out);
        if (close) {
            c->closing = true;
            c->socket->disconnectFromHost();
        }
    }
}

void FakeHttpServer::dropConnection(Connection *c)
{
    m_connections.removeOne(c);
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
    delete c;
}
