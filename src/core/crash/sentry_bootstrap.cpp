#include "core/crash/sentry_bootstrap.h"

#include "core/crash/global_handlers.h"
#include "core/logger.h"
#include "core/settings/build_settings.h"
#include "core/settings/settings_names.h"
#include "platform/app_error.h"

namespace core {

namespace {
const QString kLoggedErrorNotReportedLog = QStringLiteral("[CrashReporter] a logged error could not be reported: ");
} // namespace

SentryBootstrap::Options::Options()
    : endpoint(BuildSettings::value(settings_names::crashReportDsn))
{
}

SentryBootstrap::SentryBootstrap(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

SentryBootstrap::~SentryBootstrap()
{
    if (m_handlers)
        BvLogger::setErrorReporter({});
}

bool SentryBootstrap::enabled() const
{
    const QString endpoint = m_options.endpoint.trimmed();
    return !endpoint.isEmpty() && endpoint != QLatin1String("not-configured");
}

QCoro::Task<void> SentryBootstrap::run(std::function<QCoro::Task<void>()> body)
{
    if (!enabled()) {
        co_await body();
        co_return;
    }
    if (!m_reporter) {
        // An endpoint that does not parse leaves crash reporting on in name only: there is
        // nowhere to send to, so nothing is installed.
        if (const auto endpoint = crash::Endpoint::parse(m_options.endpoint.trimmed()))
            m_reporter = std::make_unique<crash::CrashReporter>(*endpoint, m_options.reporter);
    }
    if (m_reporter && !m_handlers) {
        m_handlers = std::make_unique<crash::GlobalHandlers>(m_reporter.get(), m_options.terminateBound);
        BvLogger::setErrorReporter([this](const LogRecord &record) { onLoggedError(record); });
    }
    co_await crash::guarded(body());
}

QCoro::Task<void> SentryBootstrap::captureException(std::exception_ptr error, QString message, QString stackTrace)
{
    if (!m_reporter)
        co_return;
    crash::ErrorReport report;
    try {
        report = crash::describe(error);
        report.frames = stackTrace.isEmpty() ? crash::currentStack(1) : crash::stackFromText(stackTrace);
    } catch (...) {
        co_return;
    }
    co_await m_reporter->capture(std::move(report), std::move(message));
}

void SentryBootstrap::onLoggedError(const LogRecord &record)
{
    if (!m_reporter)
        return;
    try {
        crash::ErrorReport report = crash::describe(record);
        // Logged errors have been caught by the code that logs them.
        report.handled = true;
        report.frames = record.stackTrace.isEmpty() ? crash::currentStack(1) : crash::stackFromText(record.stackTrace);
        [[maybe_unused]] auto sending = m_reporter->capture(std::move(report), record.message);
    } catch (...) {
        // The logged error stays logged; only its report is missing. An info line carries no
        // error object, so it does not come back here.
        BvLogger::info(kLoggedErrorNotReportedLog + platform::errorText(std::current_exception()));
    }
}

} // namespace core
