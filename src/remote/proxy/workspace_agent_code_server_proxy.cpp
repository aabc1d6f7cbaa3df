#include "remote/proxy/workspace_agent_code_server_proxy.h"

#include "core/logger.h"
#include "platform/http/http_client_exchange.h"
#include "platform/http/http_server.h"
#include "remote/proxy/proxy_names.h"
#include "remote/proxy/proxy_texts.h"
#include "remote/proxy/web_socket_relay.h"

#include <QCoroWebSocket>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace remote {

using platform::http::Header;
using platform::http::Headers;
using platform::http::Request;
using platform::http::Response;

namespace {

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QString encodeQueryComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decodeQueryComponent(QByteArray text)
{
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

// The query's parameters, each decoded once.
QList<std::pair<QString, QString>> queryParameters(const QString &query)
{
    QList<std::pair<QString, QString>> parameters;
    for (const QString &part : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        const QString name = equals < 0 ? part : part.left(equals);
        const QString value = equals < 0 ? QString() : part.mid(equals + 1);
        parameters.append({decodeQueryComponent(name.toUtf8()), decodeQueryComponent(value.toUtf8())});
    }
    return parameters;
}

std::optional<QString> parameterValue(const QList<std::pair<QString, QString>> &parameters, const QString &name)
{
    for (const auto &[key, value] : parameters) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// A JSON string literal that is also safe inside an HTML script element: "<" cannot start
// "</script>" or "<!--", and U+2028/U+2029 cannot end a line in older script parsers.
QString scriptStringLiteral(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '<':
        case '>':
        case '&':
        case 0x2028:
        case 0x2029:
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QByteArray firstListPart(const QByteArray &value)
{
    const qsizetype comma = value.indexOf(',');
    return (comma < 0 ? value : value.left(comma)).trimmed();
}

QString mimeTypeOf(const Headers &headers)
{
    const QByteArray type = headers.value("content-type").value_or(QByteArray());
    const qsizetype semicolon = type.indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? type : type.left(semicolon)).trimmed().toLower();
}

// A field named `name` in any letter case. The lengths are compared first, here: most names
// differ there, and the fields the proxy drops or sets are looked for in every field it passes.
inline bool isField(QByteArrayView name, QByteArrayView lowerKnown)
{
    if (name.size() != lowerKnown.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const auto c = uchar(name[i]);
        const auto k = uchar(lowerKnown[i]);
        if (c != k && (uchar(c | 0x20) != k || k < 'a' || k > 'z'))
            return false;
    }
    return true;
}

bool isHopByHopField(QByteArrayView name);

// A body passed through unchanged keeps the field that says how it is encoded; without it a
// browser would read compressed bytes as the content itself.
bool dropFromAnswer(QByteArrayView name)
{
    if (isField(name, "content-length"))
        return true;
    return !isField(name, "content-encoding") && isHopByHopField(name);
}

// A field's name in lower case. A short one is made on the stack: a copy per field of every
// request and answer cost more than the rest of the copying.
class LowerName
{
public:
    explicit LowerName(const QByteArray &name)
    {
        if (name.size() > qsizetype(sizeof m_buffer)) {
            m_name = name.toLower();
            return;
        }
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char c = name.at(i);
            m_buffer[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
        }
        m_name = QByteArray::fromRawData(m_buffer, name.size());
    }
    LowerName(const LowerName &) = delete;
    LowerName &operator=(const LowerName &) = delete;
    const QByteArray &bytes() const { return m_name; }

private:
    char m_buffer[64];
    QByteArray m_name;
};

// Appends the fields whose lower-case name `keep` accepts, in their order, each with the value
// `map` gives for its lower-case name and value.
template <typename Keep, typename Map>
void copyHeaders(const Headers &from, Headers &into, Keep keep, Map map)
{
    for (const Header &h : from.entries()) {
        const LowerName name(h.name);
        if (keep(name.bytes()))
            into.append(h.name, map(name.bytes(), h.value));
    }
}

const auto kSameValue = [](const QByteArray &, const QByteArray &value) { return value; };

// The request's query as sent (none without "?").
std::optional<QString> queryOf(const Request &request)
{
    const std::optional<QByteArray> query = request.encodedQuery();
    return query ? std::optional<QString>(QString::fromLatin1(*query)) : std::nullopt;
}

// The methods a browser asks for pages with are shared texts: the folder redirect's check
// is made for every proxied request.
QString methodText(const QByteArray &method)
{
    static const QString get = QStringLiteral("GET");
    static const QString head = QStringLiteral("HEAD");
    const QByteArrayView text = method;
    return text == "GET" ? get : text == "HEAD" ? head : QString::fromLatin1(method);
}

bool isIdentityEncoded(const Headers &headers)
{
    for (const QByteArray &value : headers.values("content-encoding")) {
        if (!value.trimmed().isEmpty() && value.trimmed().compare("identity", Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

WorkspaceAgentCodeServerProxy::WorkspaceAgentCodeServerProxy(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_upstreams(options.upstreamConnections)
    , m_handshakes(new QWebSocketServer(QStringLiteral("WorkspaceAgentProxy"), QWebSocketServer::NonSecureMode, this))
{
    m_handshakes->setHandshakeTimeout(int(m_options.handshakeTimeout.count()));
    connect(m_handshakes, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *client = m_handshakes->nextPendingConnection())
            WebSocketRelay::clientArrived(client);
    });
}

WorkspaceAgentCodeServerProxy::WorkspaceAgentCodeServerProxy()
    : WorkspaceAgentCodeServerProxy(Options{})
{
}

WorkspaceAgentCodeServerProxy::~WorkspaceAgentCodeServerProxy() = default;

namespace {

constexpr QByteArrayView kHopByHop[] = {
    "accept-encoding",     "connection", "content-encoding", "keep-alive",        "proxy-authenticate",
    "proxy-authorization", "te",         "trailers",         "transfer-encoding", "upgrade"};

} // namespace

const QSet<QByteArray> &WorkspaceAgentCodeServerProxy::hopByHopHeaders()
{
    static const QSet<QByteArray> names = [] {
        QSet<QByteArray> made;
        for (const QByteArrayView name : kHopByHop)
            made.insert(name.toByteArray());
        return made;
    }();
    return names;
}

bool WorkspaceAgentCodeServerProxy::isHopByHopHeader(QByteArrayView lowerName)
{
    return isHopByHopField(lowerName);
}

namespace {

// Asked of every field of every request and answer, in any letter case: a look through ten
// names, most of which differ in length, costs less than hashing the name.
bool isHopByHopField(QByteArrayView name)
{
    for (const QByteArrayView known : kHopByHop) {
        if (isField(name, known))
            return true;
    }
    return false;
}

// The length of "/project/<slug>" when `path` begins with it, else -1. Looked at in place:
// both the prefix and the upstream path are asked for every proxied request.
qsizetype projectBaseLength(QStringView path, QStringView projectSlug)
{
    constexpr QStringView prefix = u"/project/";
    if (!path.startsWith(prefix) || !path.sliced(prefix.size()).startsWith(projectSlug))
        return -1;
    return prefix.size() + projectSlug.size();
}

// The path the editor is asked for, in place in the request's path.
QStringView upstreamPathIn(QStringView projectSlug, QStringView requestPath, bool strip)
{
    constexpr QStringView root = u"/";
    if (!strip)
        return requestPath.isEmpty() ? root : requestPath;
    const qsizetype base = projectBaseLength(requestPath, projectSlug);
    if (base < 0 || (requestPath.size() > base && requestPath.at(base) != u'/'))
        return requestPath;
    if (requestPath.size() <= base + 1)
        return root;
    return requestPath.sliced(base);
}

} // namespace

QString WorkspaceAgentCodeServerProxy::publicPrefixFor(const QString &projectSlug, const QString &requestPath)
{
    const qsizetype base = projectBaseLength(requestPath, projectSlug);
    constexpr QStringView proxy = u"/proxy/";
    if (base >= 0 && QStringView(requestPath).sliced(base).startsWith(proxy)) {
        const qsizetype digits = base + proxy.size();
        qsizetype end = digits;
        while (end < requestPath.size() && requestPath.at(end).isDigit() && requestPath.at(end).unicode() < 128)
            ++end;
        if (end > digits && (end == requestPath.size() || requestPath.at(end) == u'/'))
            return requestPath.left(end) + u'/';
    }
    // Asked for every request to an editor, mostly of the same project one after the other:
    // the last one is kept (per thread, as agents in tests and benchmarks run on threads of
    // their own) and shared rather than made anew.
    thread_local std::pair<QString, QString> last; // a slug and its prefix
    if (last.second.isEmpty() || last.first != projectSlug) {
        constexpr QStringView project = u"/project/";
        QString prefix;
        prefix.reserve(project.size() + projectSlug.size() + 1);
        prefix.append(project).append(projectSlug).append(u'/');
        last = {projectSlug, std::move(prefix)};
    }
    return last.second;
}

QString WorkspaceAgentCodeServerProxy::upstreamPathFor(const QString &projectSlug, const QString &requestPath,
                                                       bool strip)
{
    const QStringView path = upstreamPathIn(projectSlug, requestPath, strip);
    // Of the request's size it is the request's path itself, which is then shared, not copied.
    return path.size() == requestPath.size() ? requestPath : path.toString();
}

std::optional<QString> WorkspaceAgentCodeServerProxy::upstreamQueryFor(const std::optional<QString> &requestQuery,
                                                                       QStringView upstreamPath,
                                                                       const std::optional<QString> &folder)
{
    if (requestQuery && !requestQuery->isEmpty())
        return requestQuery;
    const bool root = upstreamPath.isEmpty() || upstreamPath == u"/";
    if (!root)
        return std::nullopt;
    const QString wanted = trimmedOrEmpty(folder);
    if (!wanted.isEmpty())
        return QStringLiteral("folder=") + encodeQueryComponent(wanted);
    return std::nullopt;
}

QString WorkspaceAgentCodeServerProxy::rewriteLocationHeader(const QString &publicPrefix, const QString &location,
                                                             const std::optional<QString> &publicHost)
{
    const QString prefix = publicPrefix.trimmed();
    if (prefix.isEmpty())
        return location;
    const QString prefixSlash = prefix.endsWith(u'/') ? prefix : prefix + u'/';
    if (location.startsWith(prefixSlash) || location.startsWith(prefix))
        return location;
    if (location.startsWith(u'/'))
        return prefixSlash + location.mid(1);
    if (location.startsWith(QStringLiteral("./")))
        return prefixSlash + location.mid(2);
    const QString host = trimmedOrEmpty(publicHost);
    if (host.isEmpty())
        return location;
    const QUrl url = QUrl::fromEncoded(location.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return location;
    const QString scheme = url.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return location;
    const QString hostPort = url.port() >= 0 ? url.host(QUrl::FullyEncoded) + u':' + QString::number(url.port())
                                             : url.host(QUrl::FullyEncoded);
    const bool clientView = hostPort.compare(host, Qt::CaseInsensitive) == 0 ||
        url.host(QUrl::FullyEncoded).compare(host.section(u':', 0, 0), Qt::CaseInsensitive) == 0;
    if (!clientView)
        return location;
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (!path.startsWith(prefixSlash) && !path.startsWith(prefix))
        path = prefixSlash + path.mid(1);
    QString result = url.scheme() + QStringLiteral("://") + hostPort + path;
    if (url.hasQuery())
        result += u'?' + url.query(QUrl::FullyEncoded);
    if (url.hasFragment())
        result += u'#' + url.fragment(QUrl::FullyEncoded);
    return result;
}

bool WorkspaceAgentCodeServerProxy::shouldRedirectBrowserToWorkspaceFolder(
    const QString &method, const QString &projectSlug, const QString &requestPath,
    const std::optional<QString> &requestQuery, bool strip, const std::optional<QString> &folder)
{
    if (!strip)
        return false;
    if (method.compare(u"GET", Qt::CaseInsensitive) != 0 && method.compare(u"HEAD", Qt::CaseInsensitive) != 0)
        return false;
    // The project's own start page: "/project/<slug>" or "/project/<slug>/".
    const qsizetype base = projectBaseLength(requestPath, projectSlug);
    if (base < 0 || requestPath.size() > base + 1 || (requestPath.size() == base + 1 && requestPath.at(base) != u'/'))
        return false;
    if (trimmedOrEmpty(folder).isEmpty())
        return false;
    return !matchesWorkspaceFolderQuery(requestQuery, folder);
}

QString WorkspaceAgentCodeServerProxy::browserWorkspaceFolderLocation(const QString &projectSlug, const QString &folder)
{
    return QStringLiteral("/project/") + projectSlug + QStringLiteral("/?folder=") +
        encodeQueryComponent(folder.trimmed());
}

bool WorkspaceAgentCodeServerProxy::matchesWorkspaceFolderQuery(const std::optional<QString> &requestQuery,
                                                                const std::optional<QString> &folder)
{
    if (!requestQuery || requestQuery->isEmpty())
        return false;
    const auto parameters = queryParameters(*requestQuery);
    std::optional<QString> value = parameterValue(parameters, QStringLiteral("folder"));
    if (!value)
        value = parameterValue(parameters, QStringLiteral("workspace"));
    const QString given = trimmedOrEmpty(value);
    if (given.isEmpty())
        return false;
    return given == trimmedOrEmpty(folder);
}

QString WorkspaceAgentCodeServerProxy::injectWorkspaceFolderBootstrap(const QString &html, const QString &folder)
{
    const QString wanted = folder.trimmed();
    const qsizetype head = html.indexOf(QStringLiteral("<head>"));
    if (wanted.isEmpty() || head < 0)
        return html;
    const QString script = QStringLiteral("<script id=\"") + proxy_names::workspaceFolderBootstrapId +
        QStringLiteral("\">(function(){try{var folder=") + scriptStringLiteral(wanted) +
        QStringLiteral(";var url=new URL(window.location.href);"
                       "if(url.searchParams.get(\"folder\")!==folder){url.searchParams.set(\"folder\",folder);"
                       "window.history.replaceState(window.history.state,\"\",url.pathname+\"?\"+"
                       "url.searchParams.toString());}}catch(e){}})();</script>");
    QString out = html;
    out.insert(head + 6, script);
    return out;
}

std::optional<QByteArray> WorkspaceAgentCodeServerProxy::publicHostForRequest(const Request &request)
{
    const QByteArray forwarded = firstListPart(request.headers.value("x-forwarded-host").value_or(QByteArray()));
    if (!forwarded.isEmpty())
        return forwarded;
    const QByteArray host = request.headers.value("host").value_or(QByteArray()).trimmed();
    if (!host.isEmpty())
        return host;
    return std::nullopt;
}

QByteArray WorkspaceAgentCodeServerProxy::forwardedProtoForRequest(const Request &request)
{
    const QByteArray forwarded =
        firstListPart(request.headers.value("x-forwarded-proto").value_or(QByteArray())).toLower();
    if (!forwarded.isEmpty())
        return forwarded;
    if (!request.target.startsWith('/')) {
        const QByteArray scheme = QUrl::fromEncoded(request.target).scheme().toLatin1();
        if (!scheme.isEmpty())
            return scheme;
    }
    return QByteArrayLiteral("http");
}

WorkspaceAgentCodeServerProxy::EditorAddress WorkspaceAgentCodeServerProxy::EditorAddress::forPort(quint16 port)
{
    // Made when the editor changes, not per request (the proxy keeps the last one).
    const QByteArray portText = QByteArray::number(port);
    return {port, "127.0.0.1:" + portText, "http://127.0.0.1:" + portText};
}

namespace {

// upstreamHttpHeaders on the request's own fields, which the proxy no longer needs, with the
// editor's address, the request's public host and its forwarded scheme given: the proxy keeps the
// address's texts between requests and needs the host for the answer as well. The fields are
// dropped and replaced where they are rather than copied into a list of their own. The result is
// that of copying every field but the host and the hop-by-hop ones behind "accept-encoding:
// identity" and then setting host and origin, removing the forwarded host and "forwarded", and
// setting the forwarded scheme, host and prefix, in that order; setting keeps a field at the
// place of its first occurrence and drops the others.
void rewriteRequestHeaders(Headers &headers, const WorkspaceAgentCodeServerProxy::EditorAddress &editor,
                           const QByteArray &forwardedProto, const QByteArray &publicPrefix,
                           const std::optional<QByteArray> &publicHost)
{
    QList<Header> &fields = headers.mutableEntries();
    qsizetype origin = -1;
    qsizetype proto = -1;
    qsizetype prefix = -1;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QByteArrayView name = fields.at(i).name;
        bool keep = !isField(name, "host") && !isField(name, "x-forwarded-host") && !isField(name, "forwarded") &&
            !isHopByHopField(name);
        const auto firstOnly = [&](qsizetype &at) {
            if (at >= 0)
                keep = false;
            else
                at = kept;
        };
        if (keep && isField(name, "origin"))
            firstOnly(origin);
        else if (keep && isField(name, "x-forwarded-proto"))
            firstOnly(proto);
        else if (keep && !publicPrefix.isEmpty() && isField(name, "x-forwarded-prefix"))
            firstOnly(prefix);
        if (keep) {
            if (kept != i)
                fields[kept] = std::move(fields[i]);
            ++kept;
        }
    }
    fields.resize(kept);
    // The names are literals of static storage: a name made per request would be an allocation
    // for every field the proxy adds.
    fields.append(Header{QByteArrayLiteral("host"), editor.host});
    const auto set = [&fields](qsizetype at, QByteArray name, const QByteArray &value) {
        if (at >= 0)
            fields[at].value = value;
        else
            fields.append(Header{std::move(name), value});
    };
    set(origin, QByteArrayLiteral("origin"), editor.origin);
    set(proto, QByteArrayLiteral("x-forwarded-proto"), forwardedProto);
    if (publicHost)
        fields.append(Header{QByteArrayLiteral("x-forwarded-host"), *publicHost});
    if (!publicPrefix.isEmpty())
        set(prefix, QByteArrayLiteral("x-forwarded-prefix"), publicPrefix);
    fields.prepend(Header{QByteArrayLiteral("accept-encoding"), QByteArrayLiteral("identity")});
}

} // namespace

Headers WorkspaceAgentCodeServerProxy::upstreamHttpHeaders(const Request &request, quint16 port,
                                                           const QString &publicPrefix)
{
    Headers headers = request.headers;
    rewriteRequestHeaders(headers, EditorAddress::forPort(port), forwardedProtoForRequest(request),
                          publicPrefix.toUtf8(), publicHostForRequest(request));
    return headers;
}

namespace {

// clientResponseHeaders on the answer's own fields, which the proxy no longer needs: they are
// dropped and rewritten where they are, rather than copied into a list of their own.
void rewriteAnswerHeaders(Headers &headers, const QString &publicPrefix, const std::optional<QByteArray> &publicHost)
{
    QList<Header> &fields = headers.mutableEntries();
    fields.removeIf([](const Header &h) { return dropFromAnswer(h.name); });
    for (Header &h : fields) {
        if (isField(h.name, "location")) {
            // Only a redirect needs the host as text; most answers have none.
            const std::optional<QString> host =
                publicHost ? std::optional<QString>(QString::fromLatin1(*publicHost)) : std::nullopt;
            h.value =
                WorkspaceAgentCodeServerProxy::rewriteLocationHeader(publicPrefix, QString::fromUtf8(h.value), host)
                    .toUtf8();
        }
    }
}

} // namespace

Headers WorkspaceAgentCodeServerProxy::clientResponseHeaders(const Headers &upstream, const QString &publicPrefix,
                                                             const std::optional<QByteArray> &publicHost)
{
    Headers headers = upstream;
    rewriteAnswerHeaders(headers, publicPrefix, publicHost);
    return headers;
}

QList<Header> WorkspaceAgentCodeServerProxy::upstreamWebSocketHeaders(const Request &request,
                                                                      const QString &publicPrefix)
{
    static const QSet<QByteArray> replaced = {
        "host", "origin", "x-forwarded-host", "forwarded", "x-forwarded-proto", "x-forwarded-prefix"};
    QList<Header> headers;
    headers.append({"x-forwarded-proto", forwardedProtoForRequest(request)});
    if (!publicPrefix.isEmpty())
        headers.append({"x-forwarded-prefix", publicPrefix.toUtf8()});
    Headers passed;
    copyHeaders(
        request.headers, passed,
        [](const QByteArray &name) {
            return !replaced.contains(name) && !isHopByHopHeader(name) && !name.startsWith("sec-websocket-");
        },
        kSameValue);
    QList<QByteArray> seen;
    for (const Header &h : passed.entries()) {
        const QByteArray name = h.name.toLower();
        if (seen.contains(name))
            continue;
        seen.append(name);
        headers.append({h.name, passed.values(name).join(name == "cookie" ? "; " : ", ")});
    }
    return headers;
}

namespace {

// Counts a forwarded request from its start until its answer, in the request's own frame.
class InFlight
{
public:
    explicit InFlight(std::shared_ptr<int> count)
        : m_count(std::move(count))
    {
        ++*m_count;
    }
    ~InFlight() { --*m_count; }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;

private:
    std::shared_ptr<int> m_count;
};

} // namespace

// Not a coroutine: the forwarded request's task is the answer, without a frame of its own here.
QCoro::Task<Response> WorkspaceAgentCodeServerProxy::handle(CodeServerProxyTarget target, QString publicPrefix,
                                                            Request request, bool strip, QString path)
{
    if (request.upgrade && request.headers.value("upgrade").value_or(QByteArray()).trimmed().toLower() == "websocket") {
        if (*m_requestsInFlight >= m_options.maxRequestsInFlight)
            return platform::http::answeredNow(Response::text(503, platform::http::reasonPhrase(503)));
        return proxyWebSocket(std::move(target), std::move(publicPrefix), std::move(request), strip, std::move(path));
    }
    std::optional<QString> query = queryOf(request);
    if (shouldRedirectBrowserToWorkspaceFolder(methodText(request.method), target.projectSlug, path, query, strip,
                                               target.folder)) {
        Response redirect = Response::empty(302);
        redirect.headers.append("location", browserWorkspaceFolderLocation(target.projectSlug, target.folder).toUtf8());
        return platform::http::answeredNow(std::move(redirect));
    }
    if (*m_requestsInFlight >= m_options.maxRequestsInFlight)
        return platform::http::answeredNow(Response::text(503, platform::http::reasonPhrase(503)));
    return proxyHttp(std::move(target), std::move(publicPrefix), std::move(request), strip, std::move(path),
                     std::move(query));
}

QCoro::Task<Response> WorkspaceAgentCodeServerProxy::proxyHttp(CodeServerProxyTarget target, QString publicPrefix,
                                                               Request request, bool strip, QString path,
                                                               std::optional<QString> query)
{
    const InFlight inFlight(m_requestsInFlight);
    const QStringView upstreamPath = upstreamPathIn(target.projectSlug, path, strip);
    const std::optional<QString> upstreamQuery = upstreamQueryFor(query, upstreamPath, target.folder);
    const bool startPage = upstreamPath == u"/" && !trimmedOrEmpty(target.folder).isEmpty() &&
        !matchesWorkspaceFolderQuery(query, target.folder);
    const bool headOnly = QByteArrayView(request.method) == "HEAD";

    platform::http::ClientRequest upstream;
    // Whether the start page gets the script, and so its length, depends on its body: a HEAD
    // of it is answered from the page itself.
    upstream.method = headOnly && startPage ? QByteArray("GET") : request.method;
    upstream.target = upstreamPath.toLatin1();
    if (upstreamQuery)
        upstream.target += '?' + upstreamQuery->toUtf8();
    const std::optional<QByteArray> publicHost = publicHostForRequest(request);
    if (!m_editorAddress || m_editorAddress->port != target.upstreamPort)
        m_editorAddress = EditorAddress::forPort(target.upstreamPort);
    // The prefix is the same for all requests to an editor: its bytes are kept, not made anew.
    if (m_prefixText.first != publicPrefix)
        m_prefixText = {publicPrefix, publicPrefix.toUtf8()};
    const QByteArray forwardedProto = forwardedProtoForRequest(request);
    upstream.headers = std::move(request.headers);
    rewriteRequestHeaders(upstream.headers, *m_editorAddress, forwardedProto, m_prefixText.second, publicHost);
    upstream.body = request.body;

    platform::http::ExchangeOptions exchangeOptions;
    exchangeOptions.connectTimeout = m_options.connectTimeout;
    exchangeOptions.limits.maxBodyBytes = m_options.maxResponseBodyBytes;
    QCoro::Task<platform::http::ClientResponse> exchanging =
        m_upstreams.exchange(m_options.upstreamAddress, target.upstreamPort, std::move(upstream), exchangeOptions);
    platform::http::ClientResponse answer;
    try {
        answer = co_await exchanging;
    } catch (const platform::http::HttpExchangeError &error) {
        core::BvLogger::error(proxy_texts::proxyHttpFailedLog, error.message());
        co_return Response::text(502, proxy_texts::codeServerUnreachable.toUtf8());
    }

    Response response;
    response.status = answer.status;
    if (headOnly && !startPage) {
        // The editor's HEAD answer has no body; its length is the one the GET would have.
        bool valid = false;
        const qint64 length =
            answer.headers.value("content-length").value_or(QByteArray()).trimmed().toLongLong(&valid);
        if (valid && length >= 0)
            response.headContentLength = length;
    }
    const bool injectScript = startPage && answer.status == 200 && mimeTypeOf(answer.headers).contains(u"html") &&
        isIdentityEncoded(answer.headers);
    response.headers = std::move(answer.headers);
    rewriteAnswerHeaders(response.headers, publicPrefix, publicHost);
    response.body = std::move(answer.body);
    if (injectScript)
        response.body = injectWorkspaceFolderBootstrap(QString::fromUtf8(response.body), target.folder).toUtf8();
    co_return response;
}

QCoro::Task<Response> WorkspaceAgentCodeServerProxy::proxyWebSocket(CodeServerProxyTarget target, QString publicPrefix,
                                                                    Request request, bool strip, QString path)
{
    // Until the client is handed to its relay, it holds one of the server's connections.
    const InFlight inFlight(m_requestsInFlight);
    if (m_relays >= m_options.maxWebSocketRelays) {
        core::BvLogger::error(proxy_texts::proxyWebSocketFailedLog, QStringLiteral("too many WebSockets relayed"));
        co_return Response::text(503, platform::http::reasonPhrase(503));
    }
    const QString upstreamPath = upstreamPathFor(target.projectSlug, path, strip);
    const std::optional<QString> upstreamQuery = upstreamQueryFor(queryOf(request), upstreamPath, target.folder);

    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(m_options.upstreamAddress.toString());
    url.setPort(target.upstreamPort);
    url.setPath(upstreamPath, QUrl::TolerantMode);
    if (upstreamQuery)
        url.setQuery(*upstreamQuery, QUrl::TolerantMode);
    QNetworkRequest upstreamRequest(url);
    for (const Header &h : upstreamWebSocketHeaders(request, publicPrefix))
        upstreamRequest.setRawHeader(h.name, h.value);

    const QString origin = QStringLiteral("http://127.0.0.1:") + QString::number(target.upstreamPort);
    auto *upstream = new QWebSocket(origin);
    upstream->setMaxAllowedIncomingMessageSize(quint64(m_options.maxWebSocketMessageBytes));
    WebSocketRelay::Limits limits;
    limits.maxPendingBytes = m_options.maxWebSocketMessageBytes;
    limits.handshakeTimeout = m_options.handshakeTimeout;
    limits.maxUnsentBytes = m_options.maxWebSocketUnsentBytes;
    limits.closeTimeout = m_options.webSocketCloseTimeout;
    limits.heldEndCheck = m_options.webSocketHeldEndCheck;
    auto *relay = new WebSocketRelay(upstream, limits, this);
    ++m_relays;
    connect(relay, &QObject::destroyed, this, [this] { --m_relays; });
    QPointer<WebSocketRelay> guard(relay);
    const bool opened = co_await qCoro(upstream).open(upstreamRequest, m_options.connectTimeout);
    if (!guard || !opened || upstream->state() != QAbstractSocket::ConnectedState) {
        const QString why = guard ? upstream->errorString() : QStringLiteral("upstream closed");
        core::BvLogger::error(proxy_texts::proxyWebSocketFailedLog, why);
        if (guard)
            relay->abandon();
        co_return Response::text(502, proxy_texts::codeServerUnreachable.toUtf8());
    }
    QTcpSocket *client = request.takeOver ? request.takeOver() : nullptr;
    if (!client) {
        // The client left while the editor was reached (or its head cannot be handed on).
        relay->abandon();
        co_return Response::text(502, proxy_texts::codeServerUnreachable.toUtf8());
    }
    relay->awaitClient(client);
    m_handshakes->handleConnection(client);
    co_return Response::empty(101);
}

} // namespace remote
