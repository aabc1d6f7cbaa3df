#pragma once

#include "core/session/oauth_loopback_server.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

namespace core {

class BackendSession;

// The single sign-on in the default browser: the OpenID Connect authorization-code flow with
// PKCE against the provider the backend names, the loopback callback, the workspace bootstrap
// exchange and the provider's sign-out page. The tokens it obtains go to the BackendSession.
class BrowserSignIn
{
public:
    struct Options
    {
        // How long the browser may take to come back to the loopback server.
        std::chrono::milliseconds signInTimeout{180000};
        OAuthLoopbackServer::Options loopback;
    };

    BrowserSignIn(BackendSession &backend, Options options);

    // Runs the browser flow up to stored tokens. Throws BackendRequestException with the
    // developer's message, or another failure for a connection or format problem.
    QCoro::Task<void> signIn();
    // True when the backend exchanged the bootstrap token for a service session, now stored.
    QCoro::Task<bool> exchangeBootstrapToken(QString bootstrapToken, QString deviceId);
    // The provider's sign-out page for the stored session; none when it cannot be built or is
    // not a web address. Never fails.
    QCoro::Task<std::optional<QUrl>> signOutUrl(std::optional<QString> accessToken);

    static QString generateRandomString(int length);
    static QString codeChallenge(const QString &verifier);
    // Only an http(s) address with a host goes to the operating system's URL handler: an
    // answer of the backend must not be able to start some other registered program.
    static bool isWebUrl(const QUrl &url);

private:
    BackendSession &m_backend;
    Options m_options;
};

} // namespace core
