/*
 * Drives the remote development config service over a real key-value store in a temporary app-data
 * directory, checking which addresses and URLs follow from the stored values and what the setters
 * write back. Most tests put raw values into the store, let the rig build and initialize a service
 * on it, and then read the service's getters. The order matters: values meant as the starting
 * state have to be stored before the rig's factory runs. Build settings are process-wide state, so
 * an override made by one test is reset after it. Data rows use a null string for a key that is
 * absent and an empty or blank string for one that is present without content.
 */
#include "core/settings/build_settings.h"
#include "core/state_error.h"
#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "remote/config/remote_development_config_service.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QSignalSpy>
#include <QtTest>

using remote::RemoteDevelopmentConfigService;
using remote::RemoteDevelopmentNetworkAccess;

// Lets the enum travel through QVariant, which QTest columns and QFETCH need. It has to stand at
// global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(RemoteDevelopmentNetworkAccess)

namespace {

// The stored names, written out: a renamed key would lose every developer's setting.
const QString kModeKey = QStringLiteral("remote_development_network_access");
const QString kHostKey = QStringLiteral("developer_computer_public_hostname");
const QString kOverviewKey = QStringLiteral("developer_computer_overview_url");

// Member order counts here: the store's path is built from env, so env has to be constructed first
// and destroyed last. The service keeps a plain pointer to the store, so a rig must outlive every
// service it made; the tests declare the rig first for that reason.
struct Rig
{
    TestEnvironment env;
    platform::KeyValueStore store{platform::joinPath(env.appData(), QStringLiteral("preferences.json"))};

    // Returns only after initialize has finished, so the caller can read the getters at once. A
    // call without an agent port leaves the option at its default, which the expected URLs show as
    // 9400.
    std::unique_ptr<RemoteDevelopmentConfigService> service(const QString &gatewayDomain = QStringLiteral("localhost"),
                                                            std::optional<quint16> agentPort = std::nullopt)
    {
        RemoteDevelopmentConfigService::Options options;
        if (agentPort)
            options.agentPort = *agentPort;
        options.keyValueStore = &store;
        // A fixed name keeps the expected all-interfaces URLs independent of the machine that runs
        // the test.
        options.hostName = [] { return QStringLiteral("dev-box"); };
        options.localGatewayDomain = gatewayDomain;
        auto config = std::make_unique<RemoteDevelopmentConfigService>(options);
        awaitTask(config->initialize());
        return config;
    }
};

} // namespace

class TestRemoteDevelopmentConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this after every test function and every data row, also after a failed one, so an
    // overridden gateway port cannot leak into the next row.
    void cleanup() { core::BuildSettings::resetForTests(); }

    void storedModeIsReadByItsExactName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<RemoteDevelopmentNetworkAccess>("expected");
        QTest::newRow("localhost") << "localhost" << RemoteDevelopmentNetworkAccess::localhost;
        QTest::newRow("allInterfaces") << "allInterfaces" << RemoteDevelopmentNetworkAccess::allInterfaces;
        QTest::newRow("cloud") << "cloud" << RemoteDevelopmentNetworkAccess::cloud;
        // The match is exact: a different letter case is treated like an unknown name and falls
        // back to cloud, not to the mode it resembles.
        QTest::newRow("other letter case") << "Localhost" << RemoteDevelopmentNetworkAccess::cloud;
        QTest::newRow("no mode") << "lan" << RemoteDevelopmentNetworkAccess::cloud;
        // The null string makes the test skip the store write, so this row covers the absent key;
        // an empty literal would have been stored instead.
        QTest::newRow("missing") << QString() << RemoteDevelopmentNetworkAccess::cloud;
    }

    void storedModeIsReadByItsExactName()
    {
        QFETCH(QString, stored);
        QFETCH(RemoteDevelopmentNetworkAccess, expected);
        Rig rig;
        if (!stored.isNull())
            rig.store.setValue(kModeKey, stored);
        QCOMPARE(rig.service()->networkAccess(), expected);
    }

    void addressesAndUrls_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QString>("bindAddress");
        QTest::addColumn<QString>("expectedOverview");
        QTest::addColumn<QString>("label");
        // The stored overview URL wins over the host name and is trimmed. The label keeps scheme,
        // host and the unusual port 8443 but drops the path.
        QTest::newRow("cloud with overview and host") << "cloud"
                                                      << "c1.gw.example"
                                                      << "  https://gw.example:8443/c1/  "
                                                      << "127.0.0.1"
                                                      << "https://gw.example:8443/c1/"
                                                      << "https://gw.example:8443";
        // Without an overview URL, one is made from the trimmed host name with https and no port.
        QTest::newRow("cloud with host only") << "cloud"
                                              << " c1.gw.example " << QString() << "127.0.0.1"
                                              << "https://c1.gw.example/"
                                              << "https://c1.gw.example";
        // The host lies under the local gateway domain, localhost, so its URL gets port 3005 from
        // the build setting. The empty overview is stored but counts as none, otherwise the host
        // name would not be used.
        QTest::newRow("cloud with local gateway host") << "cloud"
                                                       << "c1.localhost"
                                                       << ""
                                                       << "127.0.0.1"
                                                       << "https://c1.localhost:3005/"
                                                       << "https://c1.localhost:3005";
        // With nothing to reach the cloud gateway by, the URL falls back to the agent itself on
        // loopback.
        QTest::newRow("cloud with neither") << "cloud" << QString() << QString() << "127.0.0.1"
                                            << "http://127.0.0.1:9400/"
                                            << "http://127.0.0.1:9400";
        // The overview is handed back as stored, with its explicit 443, while the label leaves out
        // the port that https implies.
        QTest::newRow("https on 443") << "cloud" << QString() << "https://gw.example:443/"
                                      << "127.0.0.1"
                                      << "https://gw.example:443/"
                                      << "https://gw.example";
        QTest::newRow("localhost ignores the cloud values") << "localhost"
                                                            << "c1.gw.example"
                                                            << "https://gw.example/"
                                                            << "127.0.0.1"
                                                            << "http://127.0.0.1:9400/"
                                                            << "http://127.0.0.1:9400";
        // The service listens on the wildcard address, which nobody can browse to, so the URLs
        // carry the machine's host name instead.
        QTest::newRow("all interfaces") << "allInterfaces"
                                        << "c1.gw.example" << QString() << "0.0.0.0"
                                        << "http://dev-box:9400/"
                                        << "http://dev-box:9400";
    }

    void addressesAndUrls()
    {
        QFETCH(QString, mode);
        QFETCH(QString, hostname);
        QFETCH(QString, overview);
        QFETCH(QString, bindAddress);
        QFETCH(QString, expectedOverview);
        QFETCH(QString, label);
        // Only the row with a host under localhost depends on this value; it is set for every row
        // so that the rows share one body.
        core::BuildSettings::overrideForTests({{QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT"), "3005"}});
        Rig rig;
        rig.store.setValue(kModeKey, mode);
        // Tests for null and not for empty, so that a row can store an empty value on purpose.
        if (!hostname.isNull())
            rig.store.setValue(kHostKey, hostname);
        if (!overview.isNull())
            rig.store.setValue(kOverviewKey, overview);
        auto config = rig.service();
        QCOMPARE(config->bindAddress(), bindAddress);
        // The address object used for listening has to agree with the text form shown above.
        QCOMPARE(config->serverBindAddress().toString(), bindAddress);
        QCOMPARE(config->overviewUrl(), expectedOverview);
        QCOMPARE(config->serverDomainLabel(), label);
    }

    // With the agent on a port of its own, every URL outside the cloud gateway names that port;
    // the gateway's own URLs stay as they are.
    void theAgentsOwnPortIsTheOneShown_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QString>("label");
        QTest::newRow("localhost") << "localhost" << QString() << "http://127.0.0.1:9511/"
                                   << "http://127.0.0.1:9511";
        QTest::newRow("local network") << "allInterfaces" << QString() << "http://dev-box:9511/"
                                       << "http://dev-box:9511";
        QTest::newRow("cloud without a gateway host") << "cloud" << QString() << "http://127.0.0.1:9511/"
                                                      << "http://127.0.0.1:9511";
        QTest::newRow("cloud through the gateway") << "cloud"
                                                   << "c1.gw.example"
                                                   << "https://c1.gw.example/"
                                                   << "https://c1.gw.example";
    }
    void theAgentsOwnPortIsTheOneShown()
    {
        QFETCH(QString, mode);
        QFETCH(QString, hostname);
        QFETCH(QString, overview);
        QFETCH(QString, label);
        Rig rig;
        rig.store.setValue(kModeKey, mode);
        if (!hostname.isNull())
            rig.store.setValue(kHostKey, hostname);
        // Passing 9511 replaces the default agent port for this one service, so a URL that still
        // said 9400 would come from a place that ignores the option.
        auto config = rig.service(QStringLiteral("localhost"), 9511);
        QCOMPARE(config->overviewUrl(), overview);
        QCOMPARE(config->serverDomainLabel(), label);
        // The project URL is the overview plus the slug's path. The port argument 9001 must not
        // show up, because a slug is given: in the localhost row the result ends in
        // 9511/project/shop/.
        QCOMPARE(config->codeServerUrl(9001, QStringLiteral("shop")), overview + QStringLiteral("project/shop/"));
    }

    void localGatewayPortSettingErrorsReachTheCaller_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("message");
        // The literal text not-configured is a value that the settings treat as unset, hence the
        // first message and not the one about integers.
        QTest::newRow("not configured") << "not-configured"
                                        << "Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT is not configured.";
        QTest::newRow("no integer") << "30x5"
                                    << "Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT must be an integer.";
    }

    void localGatewayPortSettingErrorsReachTheCaller()
    {
        QFETCH(QString, setting);
        QFETCH(QString, message);
        core::BuildSettings::overrideForTests({{QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT"), setting}});
        Rig rig;
        // No mode is stored, so the service is in cloud mode, and a host under localhost is the
        // case that needs the gateway port.
        rig.store.setValue(kHostKey, QStringLiteral("c1.localhost"));
        auto config = rig.service();
        // Building the service above must succeed despite the bad setting; the error is due when a
        // URL is asked for. Each of the three getters has to report it by itself.
        for (const auto &call : std::vector<std::function<void()>>{[&] { config->overviewUrl(); },
                                                                   [&] { config->codeServerUrl(9001, "app"); },
                                                                   [&] { config->serverDomainLabel(); }}) {
            try {
                call();
                // Reached only when the call returned normally. QFAIL ends the test function, so
                // the remaining getters are not tried after that.
                QFAIL("no error");
            } catch (const core::StateError &error) {
                QCOMPARE(error.message(), message);
            }
        }
        // A host outside the local gateway domain does not need the setting.
        awaitTask(config->setCloudPublicHostname(QStringLiteral("c1.gw.example")));
        // The bad setting is still in force here, so this also shows that the same service
        // recovers once the host changes, without being built anew.
        QCOMPARE(config->overviewUrl(), QStringLiteral("https://c1.gw.example/"));
    }

    void codeServerUrl_data()
    {
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("expected");
        // The slug is trimmed before it goes into the path, and without a stored overview the
        // agent's own address is the base.
        QTest::newRow("agent overview") << QString() << " my-app "
                                        << "http://127.0.0.1:9400/project/my-app/";
        QTest::newRow("overview with slash") << "https://gw.example/c1/"
                                             << "app"
                                             << "https://gw.example/c1/project/app/";
        // Gives the same result as the row before: the missing slash is added, so that c1 stays a
        // path segment and does not run into project.
        QTest::newRow("overview without slash") << "https://gw.example/c1"
                                                << "app"
                                                << "https://gw.example/c1/project/app/";
        // The whole slug has to stay one path segment, so its slash becomes %2F and the blank %20.
        QTest::newRow("blank and slash encoded") << "https://gw.example/"
                                                 << "my app/x"
                                                 << "https://gw.example/project/my%20app%2Fx/";
        // A slug of blanks trims to nothing. Then the overview is passed over and the port
        // argument, 9005, is used on loopback.
        QTest::newRow("no slug") << "https://gw.example/"
                                 << "  "
                                 << "http://127.0.0.1:9005/";
    }

    void codeServerUrl()
    {
        QFETCH(QString, overview);
        QFETCH(QString, slug);
        QFETCH(QString, expected);
        Rig rig;
        // With no mode stored the service runs in cloud mode, the mode in which a stored overview
        // URL is taken into account.
        if (!overview.isNull())
            rig.store.setValue(kOverviewKey, overview);
        QCOMPARE(rig.service()->codeServerUrl(9005, slug), expected);
    }

    void settersNotifyThenStoreOrRemove()
    {
        Rig rig;
        auto config = rig.service();
        // Attached after initialization, so the counts below come from the setters alone.
        QSignalSpy changed(config.get(), &RemoteDevelopmentConfigService::changed);

        // None stored: a blank value still counts as a change and removes the key.
        rig.store.setValue(kHostKey, QStringLiteral("left by a registration"));
        awaitTask(config->setCloudPublicHostname(QStringLiteral("  ")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!rig.store.contains(kHostKey));
        QVERIFY(!config->cloudPublicHostname().has_value());

        // The trimmed text is what gets stored and compared. The next call differs only by a
        // trailing blank, trims to the same value and must not signal, so the count stays at 2.
        awaitTask(config->setCloudOverviewUrl(QStringLiteral("  https://gw.example/  ")));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(rig.store.value(kOverviewKey), QStringLiteral("https://gw.example/"));
        awaitTask(config->setCloudOverviewUrl(QStringLiteral("https://gw.example/ ")));
        QCOMPARE(changed.count(), 2);

        // Setting the same mode twice signals once, taking the count from 2 to 3.
        awaitTask(config->setNetworkAccess(RemoteDevelopmentNetworkAccess::allInterfaces));
        awaitTask(config->setNetworkAccess(RemoteDevelopmentNetworkAccess::allInterfaces));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(rig.store.value(kModeKey), QStringLiteral("allInterfaces"));
    }
};

// The tests need an event loop for the awaited tasks but no GUI. The moc output is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestRemoteDevelopmentConfig)
#include "tst_remote_development_config.moc"
