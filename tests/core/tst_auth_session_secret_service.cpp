/*
 * Signs in with a real keyring as the protected store, then drops the service and reads the
 * entries through a second store object, as another start of the program would. That second store
 * then feeds a new session, which restores from it and finally logs out, which must empty the
 * entries. The steps build on each other, so they form one test.
 */
#include "core/session/auth_session_service.h"
#include "platform/protected_store.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace core;

// The session's tokens in the real Secret Service (the full suite runs with an unlocked
// throw-away keyring), and never in the key-value file.
class TestAuthSessionSecretService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tokensLiveInTheKeyringAcrossStarts()
    {
        if (!qEnvironmentVariableIsSet("CORVANE_SECRET_SERVICE_AVAILABLE"))
            QSKIP("no Secret Service in this run (the full suite provides one)");
        // A random 32-bit number, written as eight hex digits with leading zeros, gives each run
        // its own entries. Runs side by side or broken off earlier do not get in the way.
        const QString service = QStringLiteral("application-corvane-test-%1")
                                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        platform::KeychainProtectedStore keyring(service);
        // An hour of validity is well outside the refresh window, so this token stays the same
        // through both sessions and can be compared at the end.
        const QString idToken = FakeBackend::jwtExpiringIn(3600);

        {
            // The inner scope ends this rig before the next one is built, so nothing can pass
            // between them in memory.
            SessionRig rig([&keyring](AuthSessionService::Options &o) { o.protectedStore = &keyring; });
            rig.backend.serveOidcConfig();
            rig.backend.serveAccount();
            rig.backend.enqueueTokens(
                QJsonObject{{QStringLiteral("id_token"), idToken},
                            {QStringLiteral("refresh_token"), QStringLiteral("keyring-refresh")}});
            // A token left in the key-value file by an earlier version must end up in the keyring too.
            rig.keyValues.setValue(kStoredIdToken, QStringLiteral("legacy-id"));
            FakeBrowser browser;
            QVERIFY(awaitTask(rig.session->startSignIn()));
            QVERIFY(!rig.keyValueFileText().contains(idToken));
            QVERIFY(!rig.keyValueFileText().contains(QStringLiteral("keyring-refresh")));
            QVERIFY(!rig.keyValueFileText().contains(QStringLiteral("legacy-id")));
        }

        // Another store object on the same keyring entries: what a new start would see.
        platform::KeychainProtectedStore again(service);
        QCOMPARE(awaitTask(again.read(kStoredAccessToken)), std::optional<QString>(idToken));
        QCOMPARE(awaitTask(again.read(kStoredRefreshToken)), std::optional<QString>(QStringLiteral("keyring-refresh")));
        // The new ID token has taken the place of "legacy-id", which must not overwrite it.
        QCOMPARE(awaitTask(again.read(kStoredIdToken)), std::optional<QString>(idToken));

        SessionRig next([&again](AuthSessionService::Options &o) { o.protectedStore = &again; });
        next.backend.serveOidcConfig();
        next.backend.serveAccount();
        // The session type lives in the key-value store, which belongs to the rig and not to the
        // keyring, so it is set by hand here.
        next.keyValues.setValue(kStoredSessionType, QStringLiteral("oidc"));
        awaitTask(next.session->restoreSession());
        QVERIFY(next.session->isAuthenticated());
        QCOMPARE(next.session->accessToken(), std::optional<QString>(idToken));

        FakeBrowser browser;
        awaitTask(next.session->logout());
        // An empty optional means that there is no entry. The logout thereby also clears what this
        // run put in the keyring.
        QCOMPARE(awaitTask(again.read(kStoredAccessToken)), std::optional<QString>());
        QCOMPARE(awaitTask(again.read(kStoredRefreshToken)), std::optional<QString>());
        QCOMPARE(awaitTask(again.read(kStoredIdToken)), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestAuthSessionSecretService)
#include "tst_auth_session_secret_service.moc"
