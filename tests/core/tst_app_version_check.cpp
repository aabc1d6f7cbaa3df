/*
 * Runs the update check against a local fake HTTP server and pins what it makes of a manifest:
 * whether an update exists, how it is labelled and which installer fits. The usual path is to
 * build a CheckRig, set the server's answer, then await checkVersionStatus, which gives an empty
 * optional when the answer can't be used. A captured log then tells quiet refusals from reported
 * failures. Version splitting and comparison are tested directly, without a server.
 */
#include "core/logger.h"
#include "core/settings/build_settings.h"
#include "core/version/app_version_check_service.h"
#include "core/version/app_version_info.h"
#include "core/version/version_texts.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace core;

namespace {

// The answer is registered under this path and the rig's URL asks for it. The homepage test sets
// no URL, so there the service itself must arrive at the same path from the configured base
// address.
const QString kManifestPath = QStringLiteral("/local-client-version.json");

// Builds the JSON text of one asset that is usable as it stands. `extra` goes in after the fixed
// keys and must begin with a comma. It may repeat a key: `,"size_bytes":0` follows
// `"size_bytes":10`, and the rows that do so count on the later value winning. Arguments are not
// escaped.
QByteArray asset(const QByteArray &platform, const QByteArray &arch, const QByteArray &fileName,
                 const QByteArray &extra = {})
{
    return R"({"platform":")" + platform + R"(","arch":")" + arch + R"(","installer_type":"exe","file_name":")" +
        fileName + R"(","url":"https://dl.example/)" + fileName + R"(","sha256":"AB12","size_bytes":10)" + extra + "}";
}

// The second spelling of each two-spelled key.
const QByteArray camelCaseAsset =
    R"({"platform":"windows","arch":"x64","installerType":"exe","fileName":"d.exe","url":"https://x/d.exe","sha256":"ab","sizeBytes":3})";

// Joins a fake homepage and a service that asks it. The URL callback holds a pointer to the rig,
// so a rig must stay where it was built for as long as its service is used.
struct CheckRig
{
    // Declared before the service, so it is destroyed after it and the URL callback never reaches
    // a dead server.
    FakeHttpServer homepage;
    std::unique_ptr<AppVersionCheckService> service;

    // The defaults, version 0.14.2 with build 94 on x64, are the installed side that the manifest
    // rows are measured against. Changing them shifts the expected outcome of those rows.
    explicit CheckRig(AppVersion current = {QStringLiteral("0.14.2"), QStringLiteral("94")},
                      QString architecture = QStringLiteral("x64"), std::chrono::milliseconds timeout = 8000ms)
    {
        AppVersionCheckService::Options options;
        options.manifestUrl = [this] { return homepage.url(kManifestPath); };
        options.currentVersion = current;
        options.architecture = architecture;
        options.timeout = timeout;
        // Built last, because the options are handed over at construction and must be complete by
        // then.
        service = std::make_unique<AppVersionCheckService>(std::move(options));
    }
};

} // namespace

// A slot with a `_data` partner runs once per row of that partner, so rows don't share a rig or a
// server.
class TestAppVersionCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The text is split at its first plus. A missing or blank half becomes "0.0.0" or "0", and the
    // label adds the build after a hyphen unless the build is "0".
    void productVersionSplitsIntoVersionAndBuild_data()
    {
        QTest::addColumn<QString>("productVersion");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << "0.14.2+94"
                              << "0.14.2"
                              << "94"
                              << "0.14.2-94";
        QTest::newRow("build 0") << "0.14.2+0"
                                 << "0.14.2"
                                 << "0"
                                 << "0.14.2";
        QTest::newRow("no build") << "1.0.0"
                                  << "1.0.0"
                                  << "0"
                                  << "1.0.0";
        QTest::newRow("empty") << ""
                               << "0.0.0"
                               << "0"
                               << "0.0.0";
        // Both halves hold only spaces and so count as missing.
        QTest::newRow("blank parts") << "  + "
                                     << "0.0.0"
                                     << "0"
                                     << "0.0.0";
        // Spaces matter only for deciding whether a half is blank. A half with content keeps them,
        // so the label joins " 1.2 ", "-" and " 7" into " 1.2 - 7".
        QTest::newRow("kept untrimmed") << " 1.2 + 7"
                                        << " 1.2 "
                                        << " 7"
                                        << " 1.2 - 7";
        QTest::newRow("second plus stays in the build") << "1.0+5+x"
                                                        << "1.0"
                                                        << "5+x"
                                                        << "1.0-5+x";
    }

    void productVersionSplitsIntoVersionAndBuild()
    {
        QFETCH(QString, productVersion);
        const AppVersion parsed = AppVersion::fromProductVersion(productVersion);
        QTEST(parsed.version, "version");
        QTEST(parsed.buildNumber, "build");
        QTEST(parsed.versionLabel(), "label");
    }

    // Calling initialize again must be harmless: the second call has to leave the current version
    // as the first one set it.
    void initializeReadsTheCompiledVersionOnce()
    {
        awaitTask(AppVersionInfo::initialize());
        const AppVersion first = AppVersionInfo::current();
        QCOMPARE(first, AppVersion::fromProductVersion(AppVersionInfo::executableProductVersion()));
        // Without this the comparison above could pass on fallback values alone. It also means the
        // test executable must be built with a product version that carries a build number.
        QVERIFY(AppVersionInfo::executableProductVersion().contains(QLatin1Char('+')));
        awaitTask(AppVersionInfo::initialize());
        QCOMPARE(AppVersionInfo::current(), first);
    }

    // Versions are cut at the dots and compared part by part as integers. A part that is missing
    // or is no whole number counts as 0.
    void versionsCompareByIntegerParts_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("expected");
        QTest::newRow("higher minor") << "0.15.0"
                                      << "0.14.9" << 1;
        // As text "0.9.0" would come out higher, since '9' sorts after '1'. As integers 10 beats
        // 9.
        QTest::newRow("numeric, not text") << "0.10.0"
                                           << "0.9.0" << 1;
        QTest::newRow("missing part is 0") << "1.2"
                                           << "1.2.0" << 0;
        QTest::newRow("longer and higher") << "1.2.0.1"
                                           << "1.2" << 1;
        QTest::newRow("lower") << "0.13.0"
                               << "0.14.2" << -1;
        QTest::newRow("trimmed parts") << " 1 . 2 "
                                       << "1.2" << 0;
        QTest::newRow("word part is 0") << "1.x.5"
                                        << "1.0.5" << 0;
        // "2-beta" is not read as 2. The whole part turns into 0, which makes 1.2-beta equal to
        // 1.0 and lower than 1.2.
        QTest::newRow("number with suffix is 0") << "1.2-beta"
                                                 << "1.0" << 0;
        QTest::newRow("empty") << ""
                               << "0" << 0;
    }

    void versionsCompareByIntegerParts()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, expected);
        QCOMPARE(AppVersionCheckService::compareSemver(left, right), expected);
        // Swapping the sides must flip the sign. The exact match also fixes the results to -1, 0
        // and 1, not just some negative or positive number.
        QCOMPARE(AppVersionCheckService::compareSemver(right, left), -expected);
    }

    // The version decides first, and the build counts only when the versions are equal. The
    // installed side is 0.14.2 with build 94.
    void manifestDecidesWhetherAnUpdateIsAvailable_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("latestLabel");
        QTest::newRow("newer version") << QByteArray(R"({"version":"0.15.0","build":1})") << true << "0.15.0-1";
        QTest::newRow("same version, newer build")
            << QByteArray(R"({"version":"0.14.2","build":95})") << true << "0.14.2-95";
        QTest::newRow("same version and build")
            << QByteArray(R"({"version":"0.14.2","build":94})") << false << "0.14.2-94";
        // Build 999 is above 94 but is not looked at, because 0.13.0 is already lower than 0.14.2.
        QTest::newRow("older version, higher build")
            << QByteArray(R"({"version":"0.13.0","build":999})") << false << "0.13.0-999";
        QTest::newRow("build as a string") << QByteArray(R"({"version":"0.14.2","build":"95"})") << true << "0.14.2-95";
        // The leading 95 is not salvaged. The build becomes 0, which is below 94, so there is no
        // update. The label shows "-0" here, whereas AppVersion's own label leaves a build of 0
        // out.
        QTest::newRow("build string with letters is 0")
            << QByteArray(R"({"version":"0.14.2","build":"95a"})") << false << "0.14.2-0";
        // A number written with a fraction is no integer, even when the fraction is zero.
        QTest::newRow("build with a fraction is 0")
            << QByteArray(R"({"version":"0.14.2","build":95.0})") << false << "0.14.2-0";
        // The extra ".0" makes no difference to the comparison, so 95 against 94 decides. The
        // label still keeps the four-part spelling from the manifest.
        QTest::newRow("1.2 equals 1.2.0, builds decide")
            << QByteArray(R"({"version":"0.14.2.0","build":95})") << true << "0.14.2.0-95";
        // A given label is trimmed and replaces the one composed from version and build.
        QTest::newRow("label given") << QByteArray(R"({"version":"0.15.0","version_label":" 0.15 (Herbst) "})") << true
                                     << "0.15 (Herbst)";
        // A label of spaces counts as absent, so the composed form returns, with 0 for the build
        // the manifest doesn't name.
        QTest::newRow("blank label") << QByteArray(R"({"version":"0.15.0","version_label":" "})") << true << "0.15.0-0";
    }

    void manifestDecidesWhetherAnUpdateIsAvailable()
    {
        QFETCH(QByteArray, manifest);
        CheckRig rig;
        rig.homepage.setResponse("GET", kManifestPath, FakeHttpResponse::json(manifest));
        const std::optional<AppVersionCheckResult> result = awaitTask(rig.service->checkVersionStatus());
        QVERIFY(result);
        QTEST(result->updateAvailable, "available");
        QTEST(result->latestVersionLabel, "latestLabel");
        QCOMPARE(result->currentVersionLabel, QStringLiteral("0.14.2-94"));

        // checkForUpdate returns a value exactly when checkVersionStatus reports an update. Being
        // up to date and having failed therefore look the same to its callers.
        const std::optional<AppVersionCheckResult> update = awaitTask(rig.service->checkForUpdate());
        QCOMPARE(update.has_value(), result->updateAvailable);
    }

    // All rows end without a result but differ in the log. A refused status, a top level that is
    // no object and a missing or blank version stay quiet, while unreadable JSON and values of the
    // wrong type are logged as a failed check.
    void unusableAnswersGiveNoResult_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("logged");
        // The body alone would be a valid update, so only the status can be the reason for the
        // empty result.
        QTest::newRow("404") << 404 << QByteArray(R"({"version":"9.0.0"})") << false;
        QTest::newRow("top level is a list") << 200 << QByteArray(R"([{"version":"9.0.0"}])") << false;
        QTest::newRow("version missing") << 200 << QByteArray(R"({"build":5})") << false;
        QTest::newRow("version blank") << 200 << QByteArray(R"({"version":"  "})") << false;
        QTest::newRow("no JSON") << 200 << QByteArray("<html>") << true;
        QTest::newRow("version is a number") << 200 << QByteArray(R"({"version":1})") << true;
        QTest::newRow("label is a number") << 200 << QByteArray(R"({"version":"9.0","version_label":9})") << true;
        // A wrong type inside one asset voids the whole check. It does not merely drop that asset,
        // although this one lacks nearly every other field as well.
        QTest::newRow("asset url is a number")
            << 200 << QByteArray(R"({"version":"9.0","assets":[{"url":5}]})") << true;
        QTest::newRow("asset label is a list")
            << 200 << QByteArray(R"({"version":"9.0","assets":[{"label":[]}]})") << true;
    }

    void unusableAnswersGiveNoResult()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, logged);
        CheckRig rig;
        rig.homepage.setResponse("GET", kManifestPath, FakeHttpResponse::json(body, status));
        // Must exist before the check runs, or the failure line would be missed.
        LogCapture log;
        QVERIFY(!awaitTask(rig.service->checkVersionStatus()));
        QCOMPARE(log.contains(version_texts::logCheckFailed), logged);
    }

    // Unusable entries are removed first, then the first one for Windows and the wanted
    // architecture is taken. An empty `chosen` means that no asset is left.
    void assetsAreKeptOnlyWhenUsable_data()
    {
        QTest::addColumn<QByteArray>("assets");
        QTest::addColumn<QString>("architecture");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("first matching") << "[" + asset("windows", "arm64", "a.exe") + "," +
                asset("windows", "x64", "b.exe") + "," + asset("windows", "x64", "c.exe") + "]"
                                        << "x64"
                                        << "b.exe";
        QTest::newRow("arm64 build") << "[" + asset("windows", "x64", "b.exe") + "," +
                asset("windows", "arm64", "a.exe") + "]"
                                     << "arm64"
                                     << "a.exe";
        // There is no falling back to another architecture.
        QTest::newRow("only arm64 on x64") << "[" + asset("windows", "arm64", "a.exe") + "]"
                                           << "x64"
                                           << "";
        // An unknown architecture matches nothing, so no installer is guessed.
        QTest::newRow("no architecture key") << "[" + asset("windows", "x64", "b.exe") + "]"
                                             << ""
                                             << "";
        QTest::newRow("other platform") << "[" + asset("macos", "x64", "b.dmg") + "]"
                                        << "x64"
                                        << "";
        // Platform and architecture are compared trimmed and in lower case.
        QTest::newRow("case and blanks") << "[" + asset(" Windows ", "X64", "b.exe") + "]"
                                         << "x64"
                                         << "b.exe";
        // The repeated key overrides the 10 from the helper. b.exe is gone before the choice is
        // made, so c.exe moves up instead of the result being empty.
        QTest::newRow("size 0 dropped") << "[" + asset("windows", "x64", "b.exe", R"(,"size_bytes":0)") + "," +
                asset("windows", "x64", "c.exe") + "]"
                                        << "x64"
                                        << "c.exe";
        QTest::newRow("size as string") << "[" + asset("windows", "x64", "b.exe", R"(,"size_bytes":"12")") + "]"
                                        << "x64"
                                        << "b.exe";
        // An unknown word is a valid string, so it costs only this asset. A number in the same
        // place would be a type error of the kind that ends the check.
        QTest::newRow("unknown installer type dropped")
            << "[" + asset("windows", "x64", "b.exe", R"(,"installer_type":"msi")") + "]"
            << "x64"
            << "";
        QTest::newRow("missing checksum dropped") << "[" + asset("windows", "x64", "b.exe", R"(,"sha256":" ")") + "]"
                                                  << "x64"
                                                  << "";
        QTest::newRow("camel-case spellings") << QByteArray("[" + camelCaseAsset + "]") << "x64"
                                              << "d.exe";
        QTest::newRow("entries that are no objects skipped")
            << "[1,\"x\",null," + asset("windows", "x64", "b.exe") + "]"
            << "x64"
            << "b.exe";
        // An object in place of the list is read as having no assets, and the version result
        // survives.
        QTest::newRow("assets not a list") << QByteArray(R"({"a":1})") << "x64"
                                           << "";
    }

    void assetsAreKeptOnlyWhenUsable()
    {
        QFETCH(QByteArray, assets);
        QFETCH(QString, architecture);
        QFETCH(QString, chosen);
        CheckRig rig({QStringLiteral("0.14.2"), QStringLiteral("94")}, architecture);
        rig.homepage.setResponse("GET", kManifestPath,
                                 FakeHttpResponse::json(R"({"version":"0.15.0","assets":)" + assets + "}"));
        const std::optional<AppVersionCheckResult> result = awaitTask(rig.service->checkVersionStatus());
        QVERIFY(result);
        // An update without a fitting installer is still an update.
        QVERIFY(result->updateAvailable);
        // A missing asset is compared as an empty string, which is how the rows write "none".
        QCOMPARE(result->asset ? result->asset->fileName : QString(), chosen);
    }

    // Surrounding spaces go from the text fields. Platform, architecture, installer type and
    // checksum are also read without regard to case, while file name and URL keep theirs. The size
    // "42" becomes the number 42.
    void assetFieldsAreNormalised()
    {
        CheckRig rig;
        rig.homepage.setResponse(
            "GET", kManifestPath,
            FakeHttpResponse::json(R"({"version":"1.0","assets":[{"platform":" WINDOWS","arch":"x64 ",)"
                                   R"("installer_type":" EXE ","file_name":" Setup.exe ","url":" https://dl/S.exe ",)"
                                   R"("sha256":" ABCDEF ","size_bytes":"42","label":"Windows"}]})"));
        const std::optional<AppVersionCheckResult> result = awaitTask(rig.service->checkVersionStatus());
        QVERIFY(result && result->asset);
        // Filled by position, so the values must follow the order in which the struct declares its
        // fields.
        const RemoteAppUpdateAsset expected{QStringLiteral("windows"),
                                            QStringLiteral("x64"),
                                            AppUpdateInstallerType::exe,
                                            QStringLiteral("Setup.exe"),
                                            QStringLiteral("https://dl/S.exe"),
                                            QStringLiteral("abcdef"),
                                            42};
        QCOMPARE(*result->asset, expected);
    }

    void theManifestLiesOnTheConfiguredHomepage_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("configured") << true;
        QTest::newRow("not configured") << false;
    }

    void theManifestLiesOnTheConfiguredHomepage()
    {
        QFETCH(bool, configured);
        FakeHttpServer homepage;
        // 99.0 is above the default version used below, so a successful check is sure to report an
        // update.
        homepage.setResponse("GET", kManifestPath, FakeHttpResponse::json(R"({"version":"99.0"})"));
        BuildSettings::overrideForTests(
            {{QStringLiteral("HOMEPAGE_BASE_URL"),
              configured ? homepage.baseUrl().toString() : QStringLiteral("not-configured")}});
        // manifestUrl is left unset on purpose of the test: the address then has to come from
        // HOMEPAGE_BASE_URL.
        AppVersionCheckService::Options options;
        options.currentVersion = AppVersion{};
        AppVersionCheckService service(options);
        LogCapture log;
        const std::optional<AppVersionCheckResult> result = awaitTask(service.checkForUpdate());
        // Reset before the comparisons, because a failing QCOMPARE leaves the function and would
        // carry the override into later tests.
        BuildSettings::resetForTests();
        QCOMPARE(result.has_value(), configured);
        // Without a configured homepage the check must fail before sending anything, and that
        // failure is logged.
        QCOMPARE(homepage.requestCount(), configured ? 1 : 0);
        QCOMPARE(log.contains(version_texts::logCheckFailed), !configured);
    }

    void aSilentHomepageEndsTheCheckAtItsLimit()
    {
        CheckRig rig({}, QStringLiteral("x64"), 300ms);
        rig.homepage.setResponse("GET", kManifestPath, FakeHttpResponse::silence());
        LogCapture log;
        // The 10 s are only the test's own guard. They lie far above the service's 300 ms, so it
        // is the service's limit that ends the wait.
        QVERIFY(!awaitTask(rig.service->checkVersionStatus(), 10s));
        QVERIFY(log.contains(version_texts::logCheckFailed));
        // The default limit is compared as a value, which spares the test from waiting it out.
        QCOMPARE(AppVersionCheckService::Options().timeout, 8000ms);
    }
};

// Supplies a QCoreApplication, and with it an event loop for network traffic, without needing a
// display.
QTEST_GUILESS_MAIN(TestAppVersionCheck)
#include "tst_app_version_check.moc"
