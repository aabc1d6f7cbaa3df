// The sign-in tests lean on this provider behaving like a strict production one; these checks
// make sure the peer really enforces what the app must get right (PKCE S256, the exact
// verifier, loopback redirects on any port) and that refresh works.
#include "support/await_task.h"
#include "support/oidc_provider_peer.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QtTest>

namespace {
// 64 characters, within the 43 to 128 that PKCE allows, and made of permitted characters only.
const QString kVerifier = QStringLiteral("verifier-verifier-verifier-verifier-verifier-verifier-0123456789");

QString challengeFor(const QString &verifier)
{
    // S256 encodes the raw digest, not its hex form: 32 bytes become 44 base64 characters, and 43
    // once the trailing "=" is dropped. The URL alphabet avoids "+" and "/", which would need care
    // in a query.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl authorizationUrl(const OidcProviderPeer &peer, const QString &redirect, const QString &method,
                      const QString &challenge)
{
    // Method and challenge are passed on unchecked and need not belong together, which lets a test
    // send a combination the provider should refuse.
    QUrl url = peer.authorizationEndpoint();
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), peer.clientId());
    q.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    // offline_access is the scope that asks for a refresh token; the refresh step of the code flow
    // depends on it.
    q.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid profile email offline_access"));
    q.addQueryItem(QStringLiteral("code_challenge"), challenge);
    q.addQueryItem(QStringLiteral("code_challenge_method"), method);
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("state-1"));
    url.setQuery(q);
    return url;
}

QJsonObject postForm(QNetworkAccessManager &nam, const QUrl &url, const QUrlQuery &form, int *status)
{
    // Waits for the answer and hands back the body as an object. A body that is not a JSON object
    // gives an empty one, whose missing keys read as empty strings, and `status` is 0 when no HTTP
    // answer came.
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = nam.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    awaitTask(qCoro(reply).waitForFinished());
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto json = QJsonDocument::fromJson(reply->readAll()).object();
    // Status and body have been taken by now. deleteLater is used because the reply may still be
    // in the middle of emitting its finished signal.
    reply->deleteLater();
    return json;
}
} // namespace

class TestOidcProviderPeer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs this slot before the others, so a skip or failure here keeps all of them
        // from starting without a peer.
        QString why;
        if (!OidcProviderPeer::isAvailable(&why)) {
            // CI installs the peer; there a missing peer is a broken set-up, not a reason to skip.
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
    }

    void codeFlowWithPkceAndRefresh()
    {
        OidcProviderPeer peer;
        QString error;
        QVERIFY2(peer.start(&error), qPrintable(error));

        // Nothing listens on this port: the browser's last request fails, but the callback URL
        // with the code is what matters here.
        const QString redirect = QStringLiteral("http://127.0.0.1:9/auth/callback");
        const auto browsed = awaitTask(
            peer.playBrowser(authorizationUrl(peer, redirect, QStringLiteral("S256"), challengeFor(kVerifier))));
        QVERIFY2(browsed.reachedCallback, qPrintable(browsed.error));
        const QUrlQuery callback(browsed.callbackUrl);
        // The state must come back unchanged; an app relies on it to match a callback to the
        // sign-in it started.
        QCOMPARE(callback.queryItemValue(QStringLiteral("state")), QStringLiteral("state-1"));
        const QString code = callback.queryItemValue(QStringLiteral("code"));
        QVERIFY(!code.isEmpty());

        QNetworkAccessManager nam;
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        form.addQueryItem(QStringLiteral("client_id"), peer.clientId());
        form.addQueryItem(QStringLiteral("code"), code);
        form.addQueryItem(QStringLiteral("redirect_uri"), redirect);
        // Copied before any verifier is added, so `form` stays without one and can take the right
        // verifier later.
        QUrlQuery wrong = form;
        // One extra character gives an entirely different hash, so the provider cannot match it to
        // the challenge sent earlier.
        wrong.addQueryItem(QStringLiteral("code_verifier"), kVerifier + QStringLiteral("x"));
        int status = 0;
        postForm(nam, peer.tokenEndpoint(), wrong, &status);
        QCOMPARE(status, 400);

        // A refused attempt consumes the code at a strict provider; start over for the real one.
        const auto again = awaitTask(
            peer.playBrowser(authorizationUrl(peer, redirect, QStringLiteral("S256"), challengeFor(kVerifier))));
        QVERIFY2(again.reachedCallback, qPrintable(again.error));
        // addQueryItem appends and does not replace: without the removal the form would carry both
        // codes, the spent one first.
        form.removeAllQueryItems(QStringLiteral("code"));
        form.addQueryItem(QStringLiteral("code"), QUrlQuery(again.callbackUrl).queryItemValue(QStringLiteral("code")));
        form.addQueryItem(QStringLiteral("code_verifier"), kVerifier);
        const auto tokens = postForm(nam, peer.tokenEndpoint(), form, &status);
        QCOMPARE(status, 200);
        QVERIFY(!tokens.value(QStringLiteral("id_token")).toString().isEmpty());
        const QString refreshToken = tokens.value(QStringLiteral("refresh_token")).toString();
        QVERIFY(!refreshToken.isEmpty());

        QUrlQuery refresh;
        refresh.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        refresh.addQueryItem(QStringLiteral("client_id"), peer.clientId());
        // The refresh token stands by itself here: no code, redirect address or verifier goes with
        // it.
        refresh.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
        const auto refreshed = postForm(nam, peer.tokenEndpoint(), refresh, &status);
        QCOMPARE(status, 200);
        QVERIFY(!refreshed.value(QStringLiteral("id_token")).toString().isEmpty());
    }

    void plainChallengeIsRefused()
    {
        OidcProviderPeer peer;
        QString error;
        QVERIFY2(peer.start(&error), qPrintable(error));
        // With "plain" the challenge is the verifier itself, so kVerifier makes the request
        // consistent and the method is the one thing left to refuse.
        const auto browsed = awaitTask(peer.playBrowser(authorizationUrl(
            peer, QStringLiteral("http://127.0.0.1:9/auth/callback"), QStringLiteral("plain"), kVerifier)));
        // The provider sends the browser back with an error instead of a code.
        QVERIFY(browsed.reachedCallback);
        QVERIFY(QUrlQuery(browsed.callbackUrl).hasQueryItem(QStringLiteral("error")));
        QVERIFY(!QUrlQuery(browsed.callbackUrl).hasQueryItem(QStringLiteral("code")));
    }
};

QTEST_GUILESS_MAIN(TestOidcProviderPeer)
#include "tst_oidc_provider_peer.moc"
