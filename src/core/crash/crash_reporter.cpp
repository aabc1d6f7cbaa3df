/*
 * Turns an error into a scrubbed envelope and posts it to the endpoint's envelope URL. Both ways
 * out, capture() with the event loop and captureNow() without it, first ask refusal(), then
 * remember() the error, then build the envelope and send it. They share the list of recent errors
 * and the quiet time through Shared, which a running capture() keeps alive by its own reference.
 * capture() also limits the unanswered sends and learns the quiet time from a 429.
 */
#include "core/crash/crash_reporter.h"

#include "core/crash/blocking_post.h"
#include "core/crash/report_scrubber.h"
#include "core/http/backend_http_client.h"
#include "platform/environment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>
#include <deque>

namespace core::crash {

namespace {
constexpr size_t rememberedErrors = 16;

// Makes a variable that is set but empty count as unset, so an empty SENTRY_ENVIRONMENT still
// gives "production".
std::optional<QString> nonEmpty(std::optional<QString> value)
{
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}
} // namespace

struct CrashReporter::Shared
{
    Endpoint endpoint;
    Options options;
    EventContext context;
    ReportScrubber scrubber;
    // Deleted through the event loop, not at once: the last reference to Shared can go when a
    // capture() finishes, which may be while this client is still delivering its answer.
    std::unique_ptr<BackendHttpClient, void (*)(BackendHttpClient *)> ownClient{nullptr, [](BackendHttpClient *c) {
                                                                                    if (c)
                                                                                        c->deleteLater();
                                                                                }};
    // The client in use: either ownClient or the one given in the options, which is not owned
    // here.
    BackendHttpClient *http = nullptr;
    int inFlight = 0;
    // Invalid until a 429 has been noted, which means no quiet time applies.
    QDateTime quietUntil;
    // Oldest first. Holding the pointers keeps the exception objects alive, so a new exception
    // cannot take the address of a remembered one and pass for it.
    std::deque<std::exception_ptr> recent;

    HttpHeaders headers() const
    {
        return {{"Content-Type", "application/x-sentry-envelope"}, {"X-Sentry-Auth", endpoint.authHeader()}};
    }

    // Extends the quiet time but never shortens it: with quiet until 12:05, a request at 12:00 for
    // 60 seconds changes nothing.
    void stayQuietFor(std::chrono::seconds seconds)
    {
        const QDateTime until = options.clock().addSecs(seconds.count());
        if (!quietUntil.isValid() || until > quietUntil)
            quietUntil = until;
    }

    // Reads Retry-After as a number of seconds or as an HTTP date. An empty header, a negative
    // number or unreadable text falls through to defaultRetryAfter.
    void noteRetryAfter(const QByteArray &header)
    {
        bool ok = false;
        const qint64 seconds = header.trimmed().toLongLong(&ok);
        if (ok && seconds >= 0) {
            stayQuietFor(std::chrono::seconds(seconds));
            return;
        }
        // An HTTP date ends in "GMT", which Qt's RFC 2822 reading does not take as a zone.
        QString text = QString::fromLatin1(header.trimmed());
        if (text.endsWith(QLatin1String(" GMT")))
            text = text.chopped(4) + QStringLiteral(" +0000");
        const QDateTime date = QDateTime::fromString(text, Qt::RFC2822Date);
        if (date.isValid()) {
            if (!quietUntil.isValid() || date > quietUntil)
                quietUntil = date;
            return;
        }
        stayQuietFor(options.defaultRetryAfter);
    }

    // Compares the exception objects, not their texts: the same object caught twice is a
    // duplicate, while two throws with equal messages are not. An error without an origin is never
    // a duplicate.
    std::optional<Outcome> refusal(const ErrorReport &error) const
    {
        if (error.origin && std::find(recent.begin(), recent.end(), error.origin) != recent.end())
            return Outcome::duplicate;
        if (quietUntil.isValid() && options.clock() < quietUntil)
            return Outcome::rateLimited;
        return std::nullopt;
    }

    void remember(const ErrorReport &error)
    {
        if (!error.origin)
            return;
        recent.push_back(error.origin);
        // The seventeenth remembered error pushes out the first, which would then be sent again if
        // it came back.
        if (recent.size() > rememberedErrors)
            recent.pop_front();
    }

    // Whatever a report says passes the scrubber here, on every way out. The hint is cut after
    // the scrubbing, so that no token is cut short of its masking; the cap before only keeps a
    // huge message from costing much.
    QByteArray envelope(const ErrorReport &error, const QString &hint, Level level) const
    {
        // One id for both the event and its envelope, so it is made once and passed to both.
        const QString id = newEventId();
        return buildEnvelope(id,
                             buildEvent(id, options.clock(), level, scrubber.scrub(error),
                                        scrubber.scrub(hint.left(65536)).left(4096), context));
    }
};

CrashReporter::Options::Options()
    : environment([](const QString &name) { return platform::envValue(name); })
    , clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

CrashReporter::CrashReporter(Endpoint endpoint, Options options, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    Shared &s = *m_shared;
    s.endpoint = std::move(endpoint);
    // Moved in before anything else is set up, because the environment reader and the HTTP client
    // below are taken from s.options.
    s.options = std::move(options);
    s.context.environment =
        nonEmpty(s.options.environment(QStringLiteral("SENTRY_ENVIRONMENT"))).value_or(QStringLiteral("production"));
    s.context.release = nonEmpty(s.options.environment(QStringLiteral("SENTRY_RELEASE")));
    s.context.dist = nonEmpty(s.options.environment(QStringLiteral("SENTRY_DIST")));
    s.scrubber = ReportScrubber::fromEnvironment(s.options.environment);
    if (s.options.http) {
        s.http = s.options.http;
    } else {
        s.ownClient.reset(new BackendHttpClient(s.options.sendTimeout));
        s.http = s.ownClient.get();
    }
}

CrashReporter::~CrashReporter() = default;

const Endpoint &CrashReporter::endpoint() const
{
    return m_shared->endpoint;
}

const EventContext &CrashReporter::context() const
{
    return m_shared->context;
}

int CrashReporter::inFlight() const
{
    return m_shared->inFlight;
}

QCoro::Task<CrashReporter::Outcome> CrashReporter::capture(ErrorReport error, QString hint, Level level)
{
    // Only the shared state is used past the first suspension: the reporter may be gone by then.
    const std::shared_ptr<Shared> shared = m_shared;
    if (const auto refused = shared->refusal(error))
        co_return *refused;
    // With the default of 4, a fifth error is dropped while four sends are unanswered.
    if (shared->inFlight >= shared->options.maxInFlight)
        co_return Outcome::dropped;
    // Comes after both checks, so an error turned away by the quiet time or the limit can still be
    // reported later. One whose send fails stays remembered, and a repeat gives duplicate.
    shared->remember(error);
    QByteArray body = shared->envelope(error, hint, level);
    error = ErrorReport{}; // the error object need not live as long as the send

    ++shared->inFlight;
    Outcome outcome = Outcome::failed;
    try {
        const HttpAnswer answer =
            co_await shared->http->send(QByteArrayLiteral("POST"), shared->endpoint.envelopeUrl(), shared->headers(),
                                        std::move(body), BackendHttpClient::Redirects::sameOriginOnly);
        if (answer.status == 429) {
            shared->noteRetryAfter(answer.header("Retry-After"));
            outcome = Outcome::rateLimited;
        } else {
            // A redirect that the client did not follow ends here as well: 302 counts as refused.
            outcome = answer.status >= 200 && answer.status < 300 ? Outcome::sent : Outcome::refused;
        }
    } catch (...) {
        // Catching everything ensures that the count below is lowered again. Otherwise each
        // throwing send would hold its place for good, and with the default limit four of them
        // would stop all later reports.
        outcome = Outcome::failed;
    }
    --shared->inFlight;
    co_return outcome;
}

// Ignores maxInFlight, since nothing is left running once it returns. Sends at level fatal.
CrashReporter::Outcome CrashReporter::captureNow(ErrorReport error, const QString &hint,
                                                 std::chrono::milliseconds bound)
{
    if (const auto refused = m_shared->refusal(error))
        return *refused;
    m_shared->remember(error);
    const QByteArray body = m_shared->envelope(error, hint, Level::fatal);
    const int status = postBlocking(m_shared->endpoint.envelopeUrl(), m_shared->headers(), body, bound);
    if (status == 0)
        return Outcome::failed;
    // postBlocking() hands back the status without headers, so no Retry-After is read and
    // quietUntil stays as it was.
    if (status == 429)
        return Outcome::rateLimited;
    return status >= 200 && status < 300 ? Outcome::sent : Outcome::refused;
}

} // namespace core::crash
