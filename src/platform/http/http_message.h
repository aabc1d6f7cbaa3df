#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpSocket;

namespace platform::http {

struct Header
{
    QByteArray name; // as sent
    QByteArray value;
};

} // namespace platform::http

// Two shared byte arrays, which may move in memory as they are: the lists of fields grow, shrink
// and are rewritten by moving their bytes, not field by field.
Q_DECLARE_TYPEINFO(platform::http::Header, Q_RELOCATABLE_TYPE);

namespace platform::http {

// Whether two field names (or other ASCII tokens: methods) are the same, case aside.
bool sameFieldName(QByteArrayView a, QByteArrayView b);

// Header fields in arrival order. Names compare without regard to letter case, as HTTP says;
// a name may occur more than once.
class Headers
{
public:
    Headers() = default;
    Headers(std::initializer_list<Header> headers);

    void append(QByteArray name, QByteArray value);
    // Replaces every field of that name by one, at the place of the first.
    void set(const QByteArray &name, QByteArray value);
    void remove(QByteArrayView name);
    void reserve(qsizetype count) { m_entries.reserve(count); }

    // The first value; none when no field has that name.
    std::optional<QByteArray> value(QByteArrayView name) const;
    QList<QByteArray> values(QByteArrayView name) const;
    bool contains(QByteArrayView name) const;

    const QList<Header> &entries() const { return m_entries; }
    // For rewriting the fields where they are, without a copy of the list.
    QList<Header> &mutableEntries() { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }

private:
    QList<Header> m_entries;
};

struct Request
{
    QByteArray method; // as sent; the parser accepts only known methods, in upper case
    QByteArray target; // the request target exactly as sent
    int httpMajor = 1;
    int httpMinor = 1;
    Headers headers;
    QByteArray body; // the whole body; chunked bodies arrive de-chunked
    // False when the client asked to close after this request (or spoke HTTP/1.0 without asking
    // to keep the connection).
    bool keepAlive = true;
    // The client asked to switch protocols; what follows the head on the connection is not HTTP.
    bool upgrade = false;
    // Set on an upgrade request whose connection can be handed over: detaches the socket from
    // the server with the request's head still unread in it (so a WebSocket server can read the
    // handshake itself) and returns it, or null once the connection is gone. After a
    // successful call the handler's answer is dropped.
    std::function<QTcpSocket *()> takeOver;

    // The target's path, percent-encoded as sent ("/" for "*" or an empty path).
    QByteArray encodedPath() const;
    // The path, percent-decoded.
    QString path() const;
    // The query as sent, without "?"; none when the target has no "?".
    std::optional<QByteArray> encodedQuery() const;
    QUrlQuery query() const;
    // First value of a query parameter, percent-decoded; none when the parameter is absent.
    std::optional<QString> queryValue(const QString &name) const;
};

struct Response
{
    int status = 200;
    // Content-Length and Connection are the connection's own: given here, they are replaced.
    Headers headers;
    QByteArray body;
    // The Content-Length of an answer to HEAD, which carries no body: the length the GET would
    // have, for a handler that knows it without holding that body (a proxy passing on the
    // editor's HEAD answer). None: the length of the body given. Ignored for other methods.
    std::optional<qint64> headContentLength;

    static Response text(int status, const QByteArray &body);
    static Response html(int status, const QByteArray &body);
    static Response empty(int status);
};

// The standard reason phrase of a status code ("Not Found"); "Status" for an unknown one.
QByteArray reasonPhrase(int status);

} // namespace platform::http
