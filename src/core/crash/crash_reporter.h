#pragma once

#include "core/crash/endpoint.h"
#include "core/crash/envelope.h"
#include "core/crash/error_report.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace core {
class BackendHttpClient;
} // namespace core

namespace core::crash {

// The app's own small client of the error-tracking service: one envelope per error, sent
// through the app's HTTP client, at most a few at a time, and nothing while the ingest has
// asked to be left alone (429 with Retry-After).
class CrashReporter : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Reads a process environment variable; none when unset.
        std::function<std::optional<QString>(const QString &)> environment;
        // The HTTP client to send through; when null the reporter makes its own with `sendTimeout`.
        // A given client must outlive every send.
        BackendHttpClient *http = nullptr;
        std::chrono::milliseconds sendTimeout{30000};
        std::function<QDateTime()> clock;
        // Events beyond this many unanswered ones are dropped: a loop of errors must neither
        // fill memory nor flood the network.
        int maxInFlight = 4;
        // How long to stay quiet after a 429 that names no time.
        std::chrono::seconds defaultRetryAfter{60};

        Options();
    };

    enum class Outcome { sent, refused, failed, dropped, rateLimited, duplicate };

    explicit CrashReporter(Endpoint endpoint, Options options = Options(), QObject *parent = nullptr);
    ~CrashReporter() override;

    const Endpoint &endpoint() const;
    const EventContext &context() const;
    // Sends the error; completes when the ingest answered or the send failed. Never throws.
    QCoro::Task<Outcome> capture(ErrorReport error, QString hint, Level level = Level::error);
    // The same without the event loop, waiting at most `bound`: for a process that is ending.
    Outcome captureNow(ErrorReport error, const QString &hint, std::chrono::milliseconds bound);
    int inFlight() const;

private:
    struct Shared;
    // Outlives the reporter while sends are under way, so a late answer finds its state.
    std::shared_ptr<Shared> m_shared;
};

} // namespace core::crash
