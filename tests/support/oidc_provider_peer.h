#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

// A real OpenID Connect provider (Node's oidc-provider, see tests/peers) on 127.0.0.1, with one
// public native client that must use PKCE S256 and may redirect to the loopback address on any
// port. It can also play the browser: log in, consent and follow the redirect back to the app.
class OidcProviderPeer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString clientId = QStringLiteral("corvane-app");
        // Lifetime of ID and access tokens. Below five minutes every token is "about to expire"
        // for the app, which makes it refresh before each request.
        int tokenTtlSeconds = 3600;
    };

    struct BrowserResult
    {
        bool reachedCallback = false;
        QUrl callbackUrl; // where the provider finally sent the browser
        int callbackStatus = 0; // what the app's loopback server answered
        QByteArray callbackBody;
        QString error; // why the browser gave up, when it did
    };

    OidcProviderPeer();
    explicit OidcProviderPeer(Options options, QObject *parent = nullptr);
    ~OidcProviderPeer() override;

    // Node.js and the installed peer package are both present.
    static bool isAvailable(QString *why = nullptr);

    // Starts the provider and waits until it listens (at most 30 s).
    bool start(QString *error = nullptr);

    QUrl issuer() const { return m_issuer; }
    QUrl authorizationEndpoint() const;
    QUrl tokenEndpoint() const;
    QUrl endSessionEndpoint() const;
    QString clientId() const { return m_options.clientId; }

    // Follows `authorizationUrl` like a browser whose user logs in as `login` and consents.
    // The final redirect (to the app's loopback callback) is requested too, and its answer kept.
    QCoro::Task<BrowserResult> playBrowser(QUrl authorizationUrl, QString login = QStringLiteral("developer"));

    // Everything the provider printed, for failure messages.
    QByteArray output() const { return m_output; }

private:
    Options m_options;
    QProcess m_process;
    QUrl m_issuer;
    QByteArray m_output;
    std::unique_ptr<QNetworkAccessManager> m_browser;
};
