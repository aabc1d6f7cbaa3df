/*
 * Works out a request's path and query from its raw target, keeps the ordered list of header
 * fields, and builds simple answers with their reason phrases. The path and query accessors are
 * layered: each starts from the encoded part that splitTarget() cuts out, and decoding comes last.
 * Nothing is cached, so each call parses the target again and follows a change to it. The
 * functions share no mutable state and need no order of calls.
 */
#include "platform/http/http_message.h"

#include <QUrl>

namespace platform::http {

// Field names are tokens, ASCII by definition, so ASCII case folding is all there is to it;
// the lengths are compared first, as most names differ there. Every lookup of a field goes
// through this, several times per proxied message.
bool sameFieldName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = uchar(a[i]);
        const auto y = uchar(b[i]);
        if (x == y)
            continue;
        // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, but it also
        // makes some other bytes meet: '@' (0x40) and '`' (0x60) both give 0x60. The range test
        // keeps such pairs different, so only letters fold.
        const auto lower = uchar(x | 0x20);
        if (lower != uchar(y | 0x20) || lower < 'a' || lower > 'z')
            return false;
    }
    return true;
}

namespace {

// Origin form ("/a?b") is split by hand so that the path stays byte for byte as sent;
// the absolute form ("http://host/a?b", sent to proxies) goes through QUrl.
struct TargetParts
{
    QByteArray path;
    std::optional<QByteArray> query;
};

TargetParts splitTarget(const QByteArray &target)
{
    if (target.startsWith('/')) {
        QByteArray rest = target;
        // The fragment goes before the "?" is looked for, so a "?" inside it starts no query:
        // "/a#b?c" gives the path "/a" and no query.
        const qsizetype hash = rest.indexOf('#');
        if (hash >= 0)
            rest.truncate(hash);
        const qsizetype q = rest.indexOf('?');
        if (q < 0)
            return {rest, std::nullopt};
        // A bare "?" still counts as a query: "/a?" gives an empty one, while "/a" gives none.
        return {rest.left(q), rest.mid(q + 1)};
    }
    if (target == "*")
        return {"/", std::nullopt};
    const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (!url.hasQuery())
        return {path, std::nullopt};
    return {path, url.query(QUrl::FullyEncoded).toLatin1()};
}

} // namespace

Headers::Headers(std::initializer_list<Header> headers)
    : m_entries(headers)
{
}

void Headers::append(QByteArray name, QByteArray value)
{
    m_entries.append(Header{std::move(name), std::move(value)});
}

void Headers::set(const QByteArray &name, QByteArray value)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < m_entries.size();) {
        if (!sameFieldName(m_entries.at(i).name, name)) {
            ++i;
        } else if (first < 0) {
            first = i++;
        } else {
            // The index stays put, because the next field has just moved into this place. Setting
            // A on A, B, A, A keeps index 0, passes B, then removes twice at index 2.
            m_entries.removeAt(i);
        }
    }
    if (first < 0)
        m_entries.append(Header{name, std::move(value)});
    else
        m_entries[first].value = std::move(value);
}

void Headers::remove(QByteArrayView name)
{
    m_entries.removeIf([name](const Header &h) { return sameFieldName(h.name, name); });
}

std::optional<QByteArray> Headers::value(QByteArrayView name) const
{
    for (const Header &h : m_entries) {
        if (sameFieldName(h.name, name))
            return h.value;
    }
    return std::nullopt;
}

QList<QByteArray> Headers::values(QByteArrayView name) const
{
    QList<QByteArray> found;
    for (const Header &h : m_entries) {
        if (sameFieldName(h.name, name))
            found.append(h.value);
    }
    return found;
}

bool Headers::contains(QByteArrayView name) const
{
    // A field with an empty value is present too, since this asks for the optional and not for its
    // content.
    return value(name).has_value();
}

QByteArray Request::encodedPath() const
{
    QByteArray path = splitTarget(target).path;
    return path.isEmpty() ? QByteArray("/") : path;
}

QString Request::path() const
{
    // Decoding after the split keeps an escaped "?" in the path: "/a%3Fb" becomes "/a?b". An
    // escaped slash can no longer be told from a separator here; encodedPath() still shows the
    // difference.
    return QUrl::fromPercentEncoding(encodedPath());
}

std::optional<QByteArray> Request::encodedQuery() const
{
    return splitTarget(target).query;
}

QUrlQuery Request::query() const
{
    const std::optional<QByteArray> q = encodedQuery();
    if (!q)
        return QUrlQuery();
    QUrl url;
    // Latin-1 maps each byte to one character, so no byte is lost before parsing. Tolerant mode
    // accepts a stray "%", as in "a=100%", where strict mode would reject the query.
    url.setQuery(QString::fromLatin1(*q), QUrl::TolerantMode);
    return QUrlQuery(url);
}

std::optional<QString> Request::queryValue(const QString &name) const
{
    const QUrlQuery q = query();
    // Asked first because queryItemValue() returns an empty string both for an absent parameter
    // and for "name=". A "+" in the value stays a plus sign, as QUrlQuery does not read it as a
    // space.
    if (!q.hasQueryItem(name))
        return std::nullopt;
    return q.queryItemValue(name, QUrl::FullyDecoded);
}

Response Response::text(int status, const QByteArray &body)
{
    Response r;
    r.status = status;
    // The charset is declared, not enforced: the body is passed on as given, so the caller must
    // supply UTF-8.
    r.headers.append("Content-Type", "text/plain; charset=utf-8");
    r.body = body;
    return r;
}

Response Response::html(int status, const QByteArray &body)
{
    Response r;
    r.status = status;
    r.headers.append("Content-Type", "text/html; charset=utf-8");
    r.body = body;
    return r;
}

Response Response::empty(int status)
{
    Response r;
    r.status = status;
    return r;
}

// Handler::failureAnswer() also sends the phrase for 500 as its body, so a change to that text
// shows up there as well as in the status's name.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101:
        return QByteArrayLiteral("Switching Protocols");
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 204:
        return QByteArrayLiteral("No Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 303:
        return QByteArrayLiteral("See Other");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 307:
        return QByteArrayLiteral("Temporary Redirect");
    case 308:
        return QByteArrayLiteral("Permanent Redirect");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 409:
        return QByteArrayLiteral("Conflict");
    case 410:
        return QByteArrayLiteral("Gone");
    case 413:
        return QByteArrayLiteral("Content Too Large");
    case 417:
        return QByteArrayLiteral("Expectation Failed");
    case 429:
        return QByteArrayLiteral("Too Many Requests");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    case 504:
        return QByteArrayLiteral("Gateway Timeout");
    default:
        return QByteArrayLiteral("Status");
    }
}

} // namespace platform::http
