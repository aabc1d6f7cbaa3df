#include "core/session/auth_session_service.h"

#include "core/core_texts.h"
#include "core/logger.h"
#include "core/session/failure_summary.h"
#include "platform/url_opener.h"

namespace core {

namespace {

// The backend no longer accepts the stored session, as opposed to not being reachable.
bool sessionWasRejected(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TokenRefreshRefusedException &) {
        return true;
    } catch (const BackendRequestException &e) {
        return e.statusCode() == 401 || e.statusCode() == 403;
    } catch (...) {
        return false;
    }
}

bool signedOutMeanwhile(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SignedOutException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

BackendSession::Options AuthSessionService::backendOptions(const Options &options)
{
    BackendSession::Options result;
    result.compiledBackendUrl = options.compiledBackendUrl;
    result.requestTimeout = options.requestTimeout;
    result.keyringTimeout = options.keyringTimeout;
    result.keyValueStore = options.keyValueStore;
    result.protectedStore = options.protectedStore;
    return result;
}

BrowserSignIn::Options AuthSessionService::signInOptions(const Options &options)
{
    return BrowserSignIn::Options{options.signInTimeout, options.loopback};
}

AuthSessionService::AuthSessionService()
    : AuthSessionService(Options{})
{
}

AuthSessionService::AuthSessionService(Options options, QObject *parent)
    : QObject(parent)
    , m_backend(backendOptions(options))
    , m_signIn(m_backend, signInOptions(options))
    , m_account(m_backend, m_status)
{
    connect(&m_account, &AccountDirectory::changed, this, &AuthSessionService::changed);
    m_backend.setSessionEndedHandler([this] { return logout(false); });
}

AuthSessionService::~AuthSessionService() = default;

QCoro::Task<void> AuthSessionService::configureWorkspaceBackendUrl(WorkspaceContextService *context)
{
    return m_backend.configureWorkspaceBackendUrl(context);
}

QCoro::Task<bool> AuthSessionService::startSignIn()
{
    m_status.isBusy = true;
    m_status.errorMessage.reset();
    Q_EMIT changed();

    std::exception_ptr failure;
    try {
        co_await m_signIn.signIn();
        co_await m_account.refreshSession();
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // The provider's answer may echo the code or a token back: its text stays out of the log.
        BvLogger::error(core_texts::logSignInFailed + describeFailureForLog(failure));
        try {
            std::rethrow_exception(failure);
        } catch (const BackendRequestException &e) {
            m_status.errorMessage = e.message();
        } catch (...) {
            m_status.errorMessage = m_backend.connectionFailedMessage();
        }
    }
    m_status.isBusy = false;
    Q_EMIT changed();
    co_return !failure;
}

QCoro::Task<bool> AuthSessionService::restoreWorkspaceBootstrapSession(QString bootstrapToken, QString deviceId)
{
    const bool exchanged = co_await m_signIn.exchangeBootstrapToken(bootstrapToken, deviceId);
    if (!exchanged)
        co_return false;
    co_await m_account.refreshSession();
    m_isRestored = true;
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<void> AuthSessionService::restoreSession()
{
    co_await m_backend.restoreStoredTokens();

    std::exception_ptr logoutFailure;
    if (m_backend.accessToken()) {
        std::exception_ptr failure;
        try {
            co_await m_account.refreshSession();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && signedOutMeanwhile(failure)) {
            // A sign-out came first; it has cleared and removed everything already.
        } else if (failure && sessionWasRejected(failure)) {
            try {
                co_await logout(false);
            } catch (...) {
                logoutFailure = std::current_exception();
            }
        } else if (failure) {
            // Unreachable backend, a time-out or a server fault: the stored session may be
            // perfectly valid, so it stays stored for the next attempt.
            BvLogger::error(
                QStringLiteral(
                    "[AuthSession] restoreSession could not reach the backend; the stored session is kept: ") +
                describeFailureForLog(failure));
            m_backend.clearTokensInMemory();
            m_account.clear();
            m_status.errorMessage.reset();
        }
    }
    m_isRestored = true;
    Q_EMIT changed();
    if (logoutFailure)
        std::rethrow_exception(logoutFailure);
}

QCoro::Task<void> AuthSessionService::logout(bool openBrowser)
{
    // The sign-out URL is only built to be opened; without the browser there is no reason to
    // ask the backend anything, and a backend that is down cannot delay the sign-out.
    std::optional<QUrl> signOutUrl;
    if (openBrowser)
        signOutUrl = co_await m_signIn.signOutUrl(m_backend.accessToken());

    m_backend.clearTokensInMemory();
    m_account.clear();
    m_status.errorMessage.reset();
    // Screens hear of the sign-out at once; the stored values go after, marked as signed out
    // until every one of them is removed.
    Q_EMIT changed();
    std::exception_ptr storeFailure;
    try {
        co_await m_backend.removeStoredSession();
    } catch (...) {
        storeFailure = std::current_exception();
    }

    if (signOutUrl)
        platform::UrlOpener::open(*signOutUrl);
    if (storeFailure)
        std::rethrow_exception(storeFailure);
}

} // namespace core
