/*
 * Accepts one browser callback on the loopback interface and hands it to a waiting coroutine. The
 * server calls handle, which keeps the first matching request and signals it; waitForRequest picks
 * it up, lets the answer page go out and closes the server. Call listen first, since a wait on a
 * server that is not listening ends at once without a request.
 */
#include "core/session/oauth_loopback_server.h"

#include <QCoroSignal>

namespace core {

namespace {

platform::http::Server::Options serverOptions(const OAuthLoopbackServer::Options &options)
{
    platform::http::Server::Options o;
    o.address = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system choose a free one, which listen then reads back into m_port.
    o.port = 0;
    o.maxConnections = options.maxConnections;
    // A browser's spare connections must not keep the one callback waiting: at the cap an idle
    // one goes at once, however recently it was used.
    o.evictIdleAfter = std::chrono::milliseconds(0);
    o.limits.maxHeadBytes = options.maxRequestBytes;
    o.limits.maxBodyBytes = options.maxRequestBytes;
    o.flushTimeout = options.flushTimeout;
    return o;
}

} // namespace

OAuthLoopbackServer::OAuthLoopbackServer(QByteArray responsePage, Options options, QObject *parent)
    : QObject(parent)
    , m_page(std::move(responsePage))
    , m_options(std::move(options))
    , m_server(*this, serverOptions(m_options))
{
    connect(&m_server, &platform::http::Server::connectionCountChanged, this,
            &OAuthLoopbackServer::openConnectionCountChanged);
}

OAuthLoopbackServer::~OAuthLoopbackServer()
{
    close();
}

void OAuthLoopbackServer::listen()
{
    try {
        m_server.listen();
    } catch (const platform::http::HttpServerError &e) {
        throw OAuthLoopbackServerError(QStringLiteral("loopback server could not listen: ") + e.message());
    }
    m_port = m_server.port();
}

// The code is not required: a callback that reports a refusal must end the wait too, instead of
// letting it run into the timeout.
bool OAuthLoopbackServer::isCallback(const Request &request) const
{
    return request.method == "GET" && request.path() == m_options.callbackPath &&
        request.queryValue(QStringLiteral("state")).has_value();
}

QCoro::Task<platform::http::Response> OAuthLoopbackServer::handle(Request request)
{
    if (m_request || !isCallback(request)) {
        platform::http::Response notFound = platform::http::Response::text(404, "Not Found");
        notFound.headers.append("Cache-Control", "no-store");
        co_return notFound;
    }
    m_request = std::move(request);
    // Only one request is ever answered: the listener and the idle connections go now, the
    // answer below closes its own connection once written.
    m_server.stopAccepting();
    // Queued, so the waiter resumes from the event loop and cannot close the server while this
    // handler has yet to return its page.
    QMetaObject::invokeMethod(this, &OAuthLoopbackServer::requestTaken, Qt::QueuedConnection);
    platform::http::Response page = platform::http::Response::html(200, m_page);
    page.headers.append("Cache-Control", "no-store");
    co_return page;
}

QCoro::Task<std::optional<OAuthLoopbackServer::Request>>
OAuthLoopbackServer::waitForRequest(std::chrono::milliseconds timeout)
{
    struct CloseOnExit
    {
        OAuthLoopbackServer *server;
        ~CloseOnExit() { server->close(); }
    } closeOnExit{this};

    // The callback may have arrived before anyone waited; its signal is gone by then, but the
    // stored request is still here.
    if (!m_request) {
        if (!m_server.isListening())
            co_return std::nullopt;
        const auto arrived = co_await qCoro(this, &OAuthLoopbackServer::requestTaken, timeout);
        if (!arrived.has_value() || !m_request)
            co_return std::nullopt;
    }
    // Closing at once could cut off the page, so the connections get up to flushTimeout to finish.
    // The request is returned even if they do not.
    if (m_server.connectionCount() > 0)
        co_await qCoro(&m_server, &platform::http::Server::drained, m_options.flushTimeout);
    co_return Request(*m_request);
}

void OAuthLoopbackServer::close()
{
    m_server.close();
}

} // namespace core
