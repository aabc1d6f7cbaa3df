// One client connection to the workspace agent: the bytes go through the HTTP request parser,
// and every request that comes out passes the Host/Origin guard and is routed, the way the
// agent's connection handler does it. Neither step may trust anything the client wrote.
#include "fuzz_check.h"
#include "platform/http/request_parser.h"
#include "remote/agent/agent_request_guard.h"
#include "remote/agent/agent_routes.h"

#include <QHostAddress>
#include <QList>

#include <cstdint>

using platform::http::Request;
using platform::http::RequestParser;
using remote::AgentRequestGuard;
using remote::AgentRoute;
using remote::AgentRouteInstance;

namespace {

QString shown(const Request &request)
{
    QByteArray head = request.method + ' ' + request.target + '\n';
    for (const auto &header : request.headers.entries())
        head += header.name + ": " + header.value + '\n';
    return QString::fromLatin1(head.left(600).toPercentEncoding(" /:;=?&,\n"));
}

// The instances the controller might report: running and stopped ones, and slugs that need
// percent-encoding, so a path can name an instance that does not run.
QList<AgentRouteInstance> instancesFor(uchar choice)
{
    static const QList<AgentRouteInstance> all = {{QStringLiteral("alpha"), true},
                                                  {QStringLiteral("beta"), false},
                                                  {QStringLiteral("gamma delta"), true},
                                                  {QStringLiteral("alpha-2"), true},
                                                  {QStringLiteral("\u00e4pfel"), false}};
    QList<AgentRouteInstance> chosen;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (choice & (1u << i))
            chosen.append(all[i]);
    }
    return chosen;
}

void checkRoute(const Request &request, const QList<AgentRouteInstance> &instances)
{
    const AgentRoute route = remote::routeAgentRequest(request, instances);
    FUZZ_CHECK(route.kind == remote::routeAgentRequest(request, instances).kind, shown(request));
    switch (route.kind) {
    case AgentRoute::Kind::codeServer:
        // Only a running editor is proxied to, and only one the controller named.
        FUZZ_CHECK(route.instance >= 0 && route.instance < instances.size() && instances[route.instance].running,
                   QStringLiteral("instance %1 of %2: ").arg(route.instance).arg(instances.size()) + shown(request));
        break;
    case AgentRoute::Kind::startProject:
    case AgentRoute::Kind::stopProject:
        // The slug becomes a folder and a container name: one safe segment, nothing else.
        FUZZ_CHECK(remote::isSafeSlug(route.slug) && !route.slug.contains(u'/') && !route.slug.contains(u'\\') &&
                       route.slug != u".." && route.slug != u".",
                   QStringLiteral("slug ") + route.slug + QStringLiteral(": ") + shown(request));
        FUZZ_CHECK(request.method == "POST", shown(request));
        break;
    case AgentRoute::Kind::languageRedirect:
    case AgentRoute::Kind::projectRedirect:
        // A Location built from the path stays on this server and cannot split the answer.
        FUZZ_CHECK(route.location.startsWith('/') && !route.location.startsWith("//") &&
                       !route.location.startsWith("/\\"),
                   QString::fromLatin1(route.location) + QStringLiteral(": ") + shown(request));
        FUZZ_CHECK(!route.location.contains('\r') && !route.location.contains('\n') && !route.location.contains('\0'),
                   QString::fromLatin1(route.location.toPercentEncoding()) + QStringLiteral(": ") + shown(request));
        break;
    default:
        FUZZ_CHECK(route.instance == -1 && route.location.isEmpty(), shown(request));
        break;
    }
}

void checkGuard(const Request &request)
{
    AgentRequestGuard guard;
    guard.hostNames = {QStringLiteral("devbox"), QStringLiteral("cloud.corvane.example")};
    guard.origins = {QStringLiteral("http://localhost:9400"), QStringLiteral("https://cloud.corvane.example")};
    const AgentRequestGuard::Verdict verdict = guard.check(request);
    if (verdict != AgentRequestGuard::Verdict::allowed)
        return;

    const QList<QByteArray> hosts = request.headers.values("host");
    FUZZ_CHECK(hosts.size() == 1, QStringLiteral("allowed with %1 Host fields: ").arg(hosts.size()) + shown(request));
    const QString host = AgentRequestGuard::hostOf(hosts.first());
    FUZZ_CHECK(!host.isEmpty(), shown(request));
    // Only an address literal, "localhost" or a name the guard was given is a host it serves,
    // however the check got there.
    QString bare = host;
    if (bare.endsWith(u'.'))
        bare.chop(1);
    const bool known = bare.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
        !QHostAddress(bare).isNull() || guard.hostNames.contains(bare, Qt::CaseInsensitive);
    FUZZ_CHECK(known, QStringLiteral("host ") + host + QStringLiteral(" allowed: ") + shown(request));

    // What a browser can be made to send cross-site must come from a site we trust.
    const bool safe = (request.method == "GET" || request.method == "HEAD") && !request.upgrade;
    const QList<QByteArray> origins = request.headers.values("origin");
    if (safe || origins.isEmpty())
        return;
    FUZZ_CHECK(origins.size() == 1, shown(request));
    const QString origin = AgentRequestGuard::normalizedOrigin(QString::fromLatin1(origins.first()));
    FUZZ_CHECK(!origin.isEmpty(), shown(request));
    const QString ownHost = QString::fromLatin1(hosts.first().trimmed());
    const bool trusted = origin == AgentRequestGuard::normalizedOrigin(QStringLiteral("http://") + ownHost) ||
        origin == AgentRequestGuard::normalizedOrigin(QStringLiteral("https://") + ownHost) ||
        origin == QStringLiteral("http://localhost:9400") || origin == QStringLiteral("https://cloud.corvane.example");
    FUZZ_CHECK(trusted, QStringLiteral("origin ") + origin + QStringLiteral(" allowed: ") + shown(request));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzInput(data, size);
    // The first byte chooses the instances; it belongs to the stream as well.
    const QList<AgentRouteInstance> instances = instancesFor(input.isEmpty() ? 0 : uchar(input[0]));

    RequestParser parser(RequestParser::Limits{});
    QByteArray buffer = input;
    while (!buffer.isEmpty() && parser.failure() == RequestParser::Failure::none) {
        const qsizetype used = parser.feed(buffer);
        buffer.remove(0, used);
        if (!parser.isComplete())
            break;
        const Request request = parser.takeRequest();
        checkGuard(request);
        checkRoute(request, instances);
        if (request.upgrade)
            break;
    }
    return 0;
}
