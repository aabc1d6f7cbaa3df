/*
 * Turns a request's method, path and referrer, together with the list of instances, into an
 * AgentRoute, and carries nothing out itself. Fixed pages and redirects are tried first, then the
 * POST operations, and last the rules that pick a running code-server: by project path, by being
 * the only one running, or by referrer. The order matters because the later rules are wider than
 * the earlier ones. Patterns match the encoded path, so a slug is decoded and checked only after
 * it has been cut out.
 */
#include "remote/agent/agent_routes.h"

#include <QRegularExpression>
#include <QUrl>

namespace remote {

using platform::http::Request;

namespace {

const QRegularExpression &languagePath()
{
    // Matches "/de" and "/de/" but not "/de/x"; whether the two letters are a supported language
    // is left to the router's list.
    static const QRegularExpression re(QStringLiteral("^/([a-z]{2})/?$"));
    return re;
}

const QRegularExpression &projectPath()
{
    static const QRegularExpression re(QStringLiteral("^/project/([^/]+)$"));
    return re;
}

const QRegularExpression &startPath()
{
    static const QRegularExpression re(QStringLiteral("^/(?:api/agent/)?projects/([^/]+)/start$"));
    return re;
}

const QRegularExpression &stopPath()
{
    static const QRegularExpression re(QStringLiteral("^/(?:api/agent/)?projects/([^/]+)/stop$"));
    return re;
}

AgentRoute projectOperation(AgentRoute::Kind kind, const QString &captured)
{
    AgentRoute route;
    // The check must follow the decoding: the pattern stops only at a literal slash, so "a%2Fb" is
    // captured as one segment and becomes "a/b", which isSafeSlug() turns into badSlug.
    route.slug = QUrl::fromPercentEncoding(captured.toLatin1());
    route.kind = isSafeSlug(route.slug) ? kind : AgentRoute::Kind::badSlug;
    return route;
}

} // namespace

bool isSafeSlug(const QString &slug)
{
    // Only the whole segments "." and ".." are refused; a name that merely contains dots, such as
    // "a..b", passes.
    if (slug.isEmpty() || slug == u"." || slug == u"..")
        return false;
    for (const QChar c : slug) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString projectSlugFromReferer(const QByteArray &referer)
{
    const QByteArray text = referer.trimmed();
    if (text.isEmpty())
        return QString();
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return QString();
    static const QRegularExpression re(QStringLiteral("/project/([^/]+)"));
    // The pattern is not anchored, so "/project/" may stand anywhere in the path. The slug stays
    // percent-encoded and is later compared with projectSlug in that form.
    const QRegularExpressionMatch match = re.match(url.path(QUrl::FullyEncoded));
    return match.hasMatch() ? match.captured(1) : QString();
}

AgentRoute routeAgentRequest(const Request &request, std::span<const AgentRouteInstance> instances)
{
    static const QStringList languages = {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                          QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("nl"),
                                          QStringLiteral("pl")};
    // Latin-1 gives one character for each byte and leaves percent escapes alone, so lengths and
    // positions below are those of the encoded path.
    const QString path = QString::fromLatin1(request.encodedPath());
    const bool get = QByteArrayView(request.method) == "GET";
    AgentRoute route;

    // The patterns are asked only of paths that can match them: most requests are an editor's,
    // under its project prefix.
    if (get && path.size() <= 5) {
        const QRegularExpressionMatch language = languagePath().match(path);
        if (language.hasMatch() && languages.contains(language.captured(1))) {
            route.kind = AgentRoute::Kind::languageRedirect;
            route.location = "/";
            return route;
        }
    }
    if (get && (path == u"/" || path.isEmpty())) {
        route.kind = AgentRoute::Kind::overview;
        return route;
    }
    constexpr QStringView projectPrefix = u"/project/";
    const bool underProject = path.startsWith(projectPrefix);
    // Even an empty match is an allocation, so none is made for the editor's own paths.
    if (underProject && path.indexOf(u'/', projectPrefix.size()) < 0) {
        if (const QRegularExpressionMatch project = projectPath().match(path); project.hasMatch()) {
            route.kind = AgentRoute::Kind::projectRedirect;
            route.location = "/project/" + project.captured(1).toLatin1() + '/';
            if (const auto query = request.encodedQuery())
                route.location += '?' + *query;
            return route;
        }
    }
    if (get && path == u"/health") {
        route.kind = AgentRoute::Kind::health;
        return route;
    }
    if (get && path == u"/status") {
        route.kind = AgentRoute::Kind::status;
        return route;
    }
    if (get && path == u"/api/overview/projects") {
        route.kind = AgentRoute::Kind::overviewProjects;
        return route;
    }
    if (QByteArrayView(request.method) == "POST") {
        if (const QRegularExpressionMatch start = startPath().match(path); start.hasMatch())
            return projectOperation(AgentRoute::Kind::startProject, start.captured(1));
        if (const QRegularExpressionMatch stop = stopPath().match(path); stop.hasMatch())
            return projectOperation(AgentRoute::Kind::stopProject, stop.captured(1));
    }

    qsizetype running = 0;
    // Holds the last running index seen, so it names the only running instance just when the count
    // is 1.
    qsizetype onlyRunning = -1;
    for (qsizetype i = 0; i < qsizetype(instances.size()); ++i) {
        const AgentRouteInstance &instance = instances[size_t(i)];
        if (!instance.running)
            continue;
        ++running;
        onlyRunning = i;
        // For the slug "shop" this is 9 + 4 = 13. "/project/shop/x" has its slash there, while
        // "/project/shop2/x" has a "2" and is not taken for "shop". The size test comes first
        // because at() needs a valid index.
        const qsizetype slugEnd = projectPrefix.size() + instance.projectSlug.size();
        if (underProject && path.size() > slugEnd && path.at(slugEnd) == u'/' &&
            QStringView(path).sliced(projectPrefix.size(), instance.projectSlug.size()) == instance.projectSlug) {
            route.kind = AgentRoute::Kind::codeServer;
            route.instance = i;
            route.strip = true;
            route.path = path;
            return route;
        }
    }
    // Such a path names no project, so it is unambiguous only with one instance running; with
    // more, the referrer has to tell.
    if (path.startsWith(QStringLiteral("/stable-")) && running == 1) {
        route.kind = AgentRoute::Kind::codeServer;
        route.instance = onlyRunning;
        route.path = path;
        return route;
    }
    // Last resort for paths without a project: the page that sent the request names it. strip
    // stays false, as there is no project prefix in the path.
    const QString refererSlug = projectSlugFromReferer(request.headers.value("referer").value_or(QByteArray()));
    if (!refererSlug.isEmpty()) {
        for (qsizetype i = 0; i < qsizetype(instances.size()); ++i) {
            if (instances[size_t(i)].running && instances[size_t(i)].projectSlug == refererSlug) {
                route.kind = AgentRoute::Kind::codeServer;
                route.instance = i;
                route.path = path;
                return route;
            }
        }
    }
    route.kind = AgentRoute::Kind::notFound;
    return route;
}

} // namespace remote
