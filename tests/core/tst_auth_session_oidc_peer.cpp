#include "core/session/auth_session_service.h"
#include "platform/url_opener.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/oidc_provider_peer.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QtTest>

using namespace core;

namespace {

QJsonObject payloadOf(const QString &jwt)
{
    const QStringList parts = jwt.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

} // namespace

// Sign-in against a real OpenID provider: the flow, PKCE and the refresh must satisfy a strict
// implementation, not only our own fake.
class TestAuthSessionOidcPeer : public QObject
{
    Q_OBJECT

    std::unique_ptr<OidcProviderPeer> startPeer(int ttlSeconds)
    {
        OidcProviderPeer::Options options;
        options.tokenTtlSeconds = ttlSeconds;
        auto peer = std::make_unique<OidcProviderPeer>(options);
        QString error;
        if (!peer->start(&error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        return peer;
    }

    static void pointBackendAt(FakeBackend &backend, const OidcProviderPeer &peer)
    {
        backend.serveOidcConfigJson(QJsonObject{
            {QStringLiteral("authorizeUrl"), peer.authorizationEndpoint().toString()},
            {QStringLiteral("clientId"), peer.clientId()},
            {QStringLiteral("tokenUrl"), peer.tokenEndpoint().toString()},
            {QStringLiteral("logoutUrl"), peer.endSessionEndpoint().toString()},
        });
        backend.serveAccount();
    }

    // The URL opener hands the authorization URL to the provider's browser player.
    struct PeerBrowser
    {
        explicit PeerBrowser(OidcProviderPeer &peer)
        {
            platform::UrlOpener::setHandler([this, &peer](const QUrl &url) {
                opened.append(url);
                if (QUrlQuery(url).hasQueryItem(QStringLiteral("code_challenge")))
                    run.emplace(peer.playBrowser(url));
                return true;
            });
        }
        ~PeerBrowser() { platform::UrlOpener::setHandler({}); }
        QList<QUrl> opened;
        std::optional<QCoro::Task<OidcProviderPeer::BrowserResult>> run;
    };

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!OidcProviderPeer::isAvailable(&why)) {
            // In the full suite the set-up installs the peer; there a missing one is a fault.
            if (qEnvironmentVariableIsSet("CORVANE_SECRET_SERVICE_AVAILABLE"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
    }

    void signInRefreshAndSignOutAgainstARealProvider()
    {
        // Tokens that live two minutes are always "about to expire": the account load right
        // after the sign-in, and every later request, refresh at the provider.
        std::unique_ptr<OidcProviderPeer> peer = startPeer(120);
        QVERIFY2(peer, "the OpenID provider peer could not be started");
        SessionRig rig;
        pointBackendAt(rig.backend, *peer);
        PeerBrowser browser(*peer);

        const bool signedIn = awaitTask(rig.session->startSignIn());
        QVERIFY(browser.run.has_value());
        const OidcProviderPeer::BrowserResult played = awaitTask(std::move(*browser.run));
        QVERIFY2(played.reachedCallback,
                 qPrintable(played.error + QLatin1Char('\n') + QString::fromUtf8(peer->output().right(2000))));
        QVERIFY2(signedIn,
                 qPrintable(rig.session->errorMessage().value_or(QString()) + QLatin1Char('\n') +
                            QString::fromUtf8(peer->output().right(2000))));
        QCOMPARE(played.callbackStatus, 200);
        QVERIFY(played.callbackBody.contains("Die Anmeldung wurde abgeschlossen."));

        // The session JWT is an ID token of that provider for our client.
        const QString first = rig.session->accessToken().value_or(QString());
        const QJsonObject claims = payloadOf(first);
        QCOMPARE(claims.value(QStringLiteral("iss")).toString(), peer->issuer().toString());
        QCOMPARE(claims.value(QStringLiteral("aud")).toString(), peer->clientId());
        QCOMPARE(claims.value(QStringLiteral("sub")).toString(), QStringLiteral("developer"));
        QVERIFY(rig.session->refreshToken() && !rig.session->refreshToken()->isEmpty());
        QVERIFY(rig.session->isAuthenticated());
        // Every account request refreshes ahead (two-minute tokens), so only the last request
        // to the backend is known to carry the token the session holds now.
        QCOMPARE(rig.backend.server.requests().last().header("Authorization"), "Bearer " + first.toUtf8());
        const QByteArray meBearer =
            rig.backend.requests("GET", QStringLiteral("/auth/me")).last().header("Authorization");
        QCOMPARE(payloadOf(QString::fromUtf8(meBearer.mid(7))).value(QStringLiteral("iss")).toString(),
                 peer->issuer().toString());

        // A request with a token inside its last five minutes refreshes at the provider first.
        rig.backend.server.setResponse("GET", QStringLiteral("/my/local-app/projects/p1/clone-repositories"),
                                       FakeHttpResponse::json(R"({"repositories":[]})"));
        QTest::qWait(1100); // the next ID token gets another "iat"
        const QString refreshBefore = *rig.session->refreshToken();
        awaitTask(rig.session->fetchProjectCloneRepositories(QStringLiteral("p1")));
        const QString second = rig.session->accessToken().value_or(QString());
        QVERIFY(second != first);
        QCOMPARE(payloadOf(second).value(QStringLiteral("iss")).toString(), peer->issuer().toString());
        QCOMPARE(rig.backend.requests("GET", QStringLiteral("/my/local-app/projects/p1/clone-repositories"))
                     .last()
                     .header("Authorization"),
                 "Bearer " + second.toUtf8());
        QCOMPARE(rig.secrets.entries().value(kStoredAccessToken), second);
        QCOMPARE(rig.secrets.entries().value(kStoredRefreshToken), *rig.session->refreshToken());
        Q_UNUSED(refreshBefore);

        // Sign-out opens the provider's end-session page with our hint, which it accepts.
        awaitTask(rig.session->logout());
        QVERIFY(!rig.session->isAuthenticated());
        QVERIFY(rig.secrets.entries().isEmpty());
        const QUrl signOut = browser.opened.last();
        QCOMPARE(signOut.adjusted(QUrl::RemoveQuery), peer->endSessionEndpoint());
        const QUrlQuery query(signOut);
        QCOMPARE(query.queryItemValue(QStringLiteral("client_id")), peer->clientId());
        QVERIFY(!query.queryItemValue(QStringLiteral("id_token_hint")).isEmpty());
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(signOut));
        awaitTask(qCoro(reply).waitForFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }

    void refusedRefreshAtTheProviderSignsTheStoredSessionOut()
    {
        std::unique_ptr<OidcProviderPeer> peer = startPeer(120);
        QVERIFY2(peer, "the OpenID provider peer could not be started");
        SessionRig rig;
        pointBackendAt(rig.backend, *peer);
        // A stored session whose refresh token the provider never issued.
        rig.storeSession(FakeBackend::jwtExpiringIn(60), QStringLiteral("not-a-real-refresh-token"));
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isRestored());
        QVERIFY(!rig.session->isAuthenticated());
        QVERIFY(rig.secrets.entries().isEmpty());
        QVERIFY(rig.backend.requests("GET", QStringLiteral("/auth/me")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAuthSessionOidcPeer)
#include "tst_auth_session_oidc_peer.moc"
