/*
 * Checks how the cv command line client is found, compared with a published manifest and installed
 * when it is missing. The first tests feed tables of text to the pure helpers: version comparison,
 * manifest label, version output and PATH lines. The later ones build a CvRig, in which a shell
 * script plays the client and a loopback server plays the homepage, and wait for the service's
 * coroutines with awaitTask. Responses, profile files and environment variables have to be in
 * place before the call that is awaited. Request counts and captured log lines show what happened
 * beside the returned status.
 */
#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "tooling/cv_cli/cv_cli_names.h"
#include "tooling/cv_cli/cv_cli_service.h"
#include "tooling/cv_cli/cv_cli_shell_configuration.h"
#include "tooling/cv_cli/cv_cli_texts.h"
#include "tooling/cv_cli/cv_cli_version_check_service.h"
#include "tooling_topics.h"

#include <QFile>
#include <QtTest>

using namespace std::chrono_literals;
using namespace tooling;

namespace {

// Used both for the address the check asks and for the response the fake server is given, so the
// two cannot drift apart.
const QString kManifestPath = QStringLiteral("/cv-cli-version.json");

// Gives back the path, or an empty string if the file cannot be opened. The file is closed before
// it is made executable, because the content must be on disk and Linux refuses to run a file that
// is still open for writing.
QString writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A computer with a fake "cv" on a private PATH, a loopback homepage and an empty profile.
struct CvRig
{
    // Without a value no cv is written at all, while an empty value gives a cv that runs and
    // prints nothing. The output is put between single quotes in the script, so it must not
    // contain one itself.
    explicit CvRig(std::optional<QByteArray> cvOutput, std::chrono::milliseconds timeout = 8000ms)
    {
        const QString bin = env.root() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        if (cvOutput)
            writeScript(bin + QStringLiteral("/cv"), "printf '%s' '" + *cvOutput + "'\n");
        // The private folder comes first, so the fake cv is found before one in the system
        // folders.
        env.set(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        env.set(QStringLiteral("SHELL"), std::nullopt);
        CvCliVersionCheckService::Options options;
        options.http = &http;
        options.timeout = timeout;
        // The address is copied into the lambda, which is stored in the options and called after
        // this constructor has returned.
        const QUrl url = homepage.url(kManifestPath);
        options.manifestUrl = [url] { return url; };
        // The service is given a reference to the check, so the check has to exist first.
        check = std::make_unique<CvCliVersionCheckService>(options);
        service = std::make_unique<CvCliService>(topics.resolve, topics.desktopApps, *check);
    }

    // The order of the members matters, as they are destroyed from the last to the first: the
    // service goes before the check and the topics it was built with, the check before the HTTP
    // client it points to, and the environment goes last.
    TestEnvironment env;
    FakeHttpServer homepage;
    core::BackendHttpClient http;
    ToolingTopics topics{std::make_shared<platform::SystemProcessRunner>()};
    std::unique_ptr<CvCliVersionCheckService> check;
    std::unique_ptr<CvCliService> service;
};

} // namespace

class TestCvCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A label is a version with an optional build after the dash. Builds count when the versions
    // are equal and both sides have one.
    void comparesVersionsAndBuilds_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("update");
        QTest::newRow("higher build") << "1.4.2-17"
                                      << "1.4.2-18" << true;
        QTest::newRow("same build") << "1.4.2-18"
                                    << "1.4.2-18" << false;
        QTest::newRow("lower build") << "1.4.2-18"
                                     << "1.4.2-17" << false;
        // 1.5.0 is above 1.4.2, so the lower build, 1 against 17, does not matter.
        QTest::newRow("newer version, lower build") << "1.4.2-17"
                                                    << "1.5.0-1" << true;
        // A build on one side only: the versions decide, in both directions.
        QTest::newRow("build on the remote only") << "1.4.2"
                                                  << "1.4.2-18" << false;
        QTest::newRow("build on the local only") << "1.4.2-18"
                                                 << "1.4.2" << false;
        QTest::newRow("build on the local only, newer remote") << "1.4.2-18"
                                                               << "1.4.3" << true;
        QTest::newRow("build on the remote only, newer remote") << "1.4.2"
                                                                << "1.4.3-1" << true;
        QTest::newRow("build on the local only, older remote") << "1.5.0-2"
                                                               << "1.4.9" << false;
        // Part by part 10 is greater than 2, whereas as text "1.4.10" would sort before "1.4.2".
        QTest::newRow("numeric, not textual") << "1.4.2"
                                              << "1.4.10" << true;
        QTest::newRow("older remote") << "1.5.0"
                                      << "1.4.9" << false;
    }
    void comparesVersionsAndBuilds()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, update);
        QCOMPARE(CvCliVersionCheckService::isUpdateAvailable(local, remote), update);
    }

    // The label is the version plus "-build", and build 0 counts as no build. Numbers and text are
    // both accepted as a build, and blanks around values are cut off. A version_label replaces the
    // whole result unless it is blank, and without a version the label is empty even if a build is
    // given.
    void manifestLabel_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("label");
        QTest::newRow("build 0") << QByteArray(R"({"version":"1.5.0","build":0})") << "1.5.0";
        QTest::newRow("build 12") << QByteArray(R"({"version":"1.5.0","build":12})") << "1.5.0-12";
        QTest::newRow("build as text") << QByteArray(R"({"version":" 1.5.0 ","build":" 7 "})") << "1.5.0-7";
        QTest::newRow("label wins") << QByteArray(R"({"version":"1.5.0","build":12,"version_label":" 2.0.0 "})")
                                    << "2.0.0";
        QTest::newRow("blank label") << QByteArray(R"({"version":"1.5.0","build":3,"version_label":"  "})")
                                     << "1.5.0-3";
        QTest::newRow("nothing") << QByteArray(R"({"build":3})") << "";
    }
    void manifestLabel()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, label);
        // The parse result is dereferenced directly, so the manifest of a new row has to be valid
        // JSON.
        QCOMPARE(RemoteCvCliVersionInfo::fromJson(*platform::OrderedJson::parse(manifest)).label(), label);
    }

    // A version number in the first line is cut out together with its build. A first line without
    // one is returned whole, and blank output gives no value.
    void parsesVersionOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<QString>>("version");
        using O = std::optional<QString>;
        QTest::newRow("plain") << "cv version 1.4.2\n" << O("1.4.2");
        QTest::newRow("with build") << "cv 1.4.2-17 (abc)\nmore" << O("1.4.2-17");
        // The number in the second line must not be picked up, so the text of the first line is
        // the result.
        QTest::newRow("first line only") << "cv dev\n1.2.3" << O("cv dev");
        QTest::newRow("blank") << "  \n " << O();
    }
    void parsesVersionOutput()
    {
        QFETCH(QString, output);
        QFETCH(std::optional<QString>, version);
        QCOMPARE(CvCliService::parseCvCliVersion(output), version);
    }

    // Either marker comment is enough, and so is a path to the cv-cli folder, written with
    // slashes, with backslashes or through LOCALAPPDATA. The comparison is case-sensitive, and
    // LOCALAPPDATA with another tool's folder does not count.
    void recognisesPathLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("configured");
        QTest::newRow("marker") << "# cv CLI (Application Corvane)\n" << true;
        QTest::newRow("legacy marker") << "# added by Application Corvane local client" << true;
        QTest::newRow("LOCALAPPDATA") << R"(export PATH="$LOCALAPPDATA/cv-cli:$PATH")" << true;
        QTest::newRow("posix folder") << "PATH=/c/Users/dev/AppData/Local/cv-cli:$PATH" << true;
        QTest::newRow("windows folder") << R"($env:PATH = "C:\Users\dev\AppData\Local\cv-cli;")" << true;
        QTest::newRow("powershell env") << R"(Join-Path $env:LOCALAPPDATA 'cv-cli')" << true;
        QTest::newRow("case matters") << "appdata/local/cv-cli" << false;
        QTest::newRow("other tool") << R"(export PATH="$LOCALAPPDATA/hvm:$PATH")" << false;
    }
    void recognisesPathLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, configured);
        QCOMPARE(cvCliPathIsConfigured(text), configured);
    }

    // The fake client answers, the loopback homepage serves the manifest; the form follows.
    void inspectsAgainstTheManifest_data()
    {
        QTest::addColumn<QByteArray>("cvOutput");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("pathLine");
        QTest::addColumn<QString>("versionLabel");
        QTest::addColumn<QString>("installLabel");
        // Tells the two kinds of useless answer apart: a 500 or a JSON list is passed over in
        // silence, while text that is not JSON or a version of the wrong type is logged as a
        // failed check. In both cases the label stays at the local version.
        QTest::addColumn<bool>("logged");
        const QString current = QStringLiteral("cv 1.4.2-17");
        QTest::newRow("build update") << QByteArray("cv 1.4.2-17") << 200
                                      << QByteArray(R"({"version":"1.4.2","build":18})") << true
                                      << QStringLiteral("Update verfügbar (1.4.2-17 → 1.4.2-18)")
                                      << cv_cli_texts::updateLabel << false;
        // The client reports no build, so 1.4.2 is compared with 1.4.2 and the remote build 18
        // does not make an update.
        QTest::newRow("remote build only")
            << QByteArray("cv 1.4.2") << 200 << QByteArray(R"({"version":"1.4.2","build":18})") << true
            << QStringLiteral("cv 1.4.2") << cv_cli_texts::installLabel << false;
        // Two things are wrong here, an old version and no path line, but the form has room for
        // one label and the update is shown.
        QTest::newRow("update wins over a missing path line")
            << QByteArray("cv 1.4.2-17") << 200 << QByteArray(R"({"version":"1.5.0"})") << false
            << QStringLiteral("Update verfügbar (1.4.2-17 → 1.5.0)") << cv_cli_texts::updateLabel << false;
        // Version and build match, so the missing path line is the next thing to report.
        QTest::newRow("path line missing")
            << QByteArray("cv 1.4.2-17") << 200 << QByteArray(R"({"version":"1.4.2","build":17})") << false
            << cv_cli_texts::shellPathMissing << cv_cli_texts::configureLabel << false;
        QTest::newRow("500 is quiet") << QByteArray("cv 1.4.2-17") << 500 << QByteArray("{}") << true << current
                                      << cv_cli_texts::installLabel << false;
        QTest::newRow("list is quiet") << QByteArray("cv 1.4.2-17") << 200 << QByteArray("[1]") << true << current
                                       << cv_cli_texts::installLabel << false;
        QTest::newRow("no JSON is logged") << QByteArray("cv 1.4.2-17") << 200 << QByteArray("<html>") << true
                                           << current << cv_cli_texts::installLabel << true;
        QTest::newRow("numeric version is logged") << QByteArray("cv 1.4.2-17") << 200 << QByteArray(R"({"version":2})")
                                                   << true << current << cv_cli_texts::installLabel << true;
        // Version 9.0.0 would be an update if it were asked for. With no local version there is
        // nothing to compare, so the homepage is left alone and a general label is shown.
        QTest::newRow("empty output: no request")
            << QByteArray("") << 200 << QByteArray(R"({"version":"9.0.0"})") << true << cv_cli_texts::installed
            << cv_cli_texts::installLabel << false;
    }
    void inspectsAgainstTheManifest()
    {
        QFETCH(QByteArray, cvOutput);
        QFETCH(int, status);
        QFETCH(QByteArray, manifest);
        QFETCH(bool, pathLine);
        QFETCH(QString, versionLabel);
        QFETCH(QString, installLabel);
        QFETCH(bool, logged);
        CvRig rig(cvOutput);
        rig.homepage.setResponse("GET", kManifestPath, FakeHttpResponse::json(manifest, status));
        // The marker line in .bashrc is what makes the path count as configured. In rows without
        // it the profile folder has no such file.
        if (pathLine)
            rig.env.writeFile(QStringLiteral("profile/.bashrc"), "# cv CLI (Application Corvane)\n");
        // Set in both cases, so that the real profile of the person running the test has no say in
        // the result.
        rig.env.set(QStringLiteral("USERPROFILE"), rig.env.root() + QStringLiteral("/profile"));
        LogCapture log;
        const core::DeveloperToolStatus result = awaitTask(rig.service->inspectCvCli());
        QCOMPARE(result.versionLabel, versionLabel);
        QCOMPARE(result.installLabel, installLabel);
        QCOMPARE(log.contains(cv_cli_texts::logCheckFailed), logged);
        // A pending update turns installed to false although the executable is there and its path
        // is still reported. The metadata entry is "true" in that case and empty otherwise.
        const bool update = installLabel == cv_cli_texts::updateLabel;
        QCOMPARE(result.installed, !update);
        QCOMPARE(result.metadata.value(cv_cli_names::metadataUpdate), update ? QStringLiteral("true") : QString());
        QCOMPARE(result.executablePath.has_value(), true);
        // One request and no second try, not even after a 500.
        QCOMPARE(rig.homepage.requestCount(), cvOutput.isEmpty() ? 0 : 1);
    }

    // With no client there is no version to compare, so the homepage must not be asked.
    void aMissingClientIsNotFound()
    {
        CvRig rig(std::nullopt);
        const core::DeveloperToolStatus result = awaitTask(rig.service->inspectCvCli());
        QCOMPARE(result.versionLabel, cv_cli_texts::notFound);
        QVERIFY(!result.installed);
        QVERIFY(!result.executablePath);
        QCOMPARE(rig.homepage.requestCount(), 0);
    }

    // The server accepts the request but does not answer, so the 300 ms limit has to end the wait.
    // The check is called directly here; it gives back no result and logs the failure instead of
    // passing it on to the caller.
    void aSilentHomepageEndsAtItsLimitAndIsLogged()
    {
        CvRig rig(QByteArray("cv 1.4.2-17"), 300ms);
        rig.homepage.setResponse("GET", kManifestPath, FakeHttpResponse::silence());
        LogCapture log;
        QVERIFY(!awaitTask(rig.check->checkForUpdate(QStringLiteral("1.4.2-17"))));
        QVERIFY(log.contains(cv_cli_texts::logCheckFailed));
    }

    void cancellingAtTheFirstEventStopsTheInstallation()
    {
        CvRig rig(std::nullopt);
        // Kept outside the lambda so that the test can still ask the producer afterwards whether
        // the cancellation reached it.
        ToolInstallSessionProducer producer = ToolInstallSessionProducer::cancellable(QStringLiteral("abgebrochen"));
        int installs = 0;
        rig.service->setInstallTool([&](const QString &toolId) {
            ++installs;
            [[maybe_unused]] const QString id = toolId;
            // Puts an event into the session before it is handed over, so there is a first event
            // at which the cancel callback, which returns true at once, can take effect.
            producer.running(QStringLiteral("Lade..."));
            return producer.session();
        });
        QStringList messages;
        const bool ok =
            awaitTask(rig.service->ensureCvCliInstalled([&](const QString &m) { messages << m; }, [] { return true; }));
        QVERIFY(!ok);
        QCOMPARE(installs, 1);
        QVERIFY(producer.isCancelled());
        // The service's own text is reported, but the "Lade..." event is not passed on, since the
        // cancellation comes first.
        QCOMPARE(messages, QStringList{cv_cli_texts::installing});
    }

    // Calls the automatic installation twice: with a list that has no cv entry, which must come
    // back unchanged and unstored, and with one that has it, which must be refreshed and stored
    // once.
    void autoInstallReplacesTheEntryAndStoresTheList()
    {
        CvRig rig(std::nullopt);
        const QString bin = rig.env.root() + QStringLiteral("/bin");
        rig.service->setInstallTool([&](const QString &) {
            // The fake installation puts a working cv into the folder on PATH, so looking for the
            // client again afterwards succeeds. The session is already finished when it is
            // returned.
            writeScript(bin + QStringLiteral("/cv"), "echo 'cv 2.0.0'\n");
            ToolInstallSessionProducer producer;
            producer.finish(core::DeveloperToolInstallState::success, QStringLiteral("fertig"));
            return producer.session();
        });
        int stores = 0;
        rig.service->setPersistToolStatuses([&](QList<core::DeveloperToolStatus>) -> QCoro::Task<void> {
            ++stores;
            co_return;
        });
        rig.homepage.setResponse("GET", kManifestPath, FakeHttpResponse::json(R"({"version":"2.0.0"})"));
        core::DeveloperToolStatus git;
        git.executable = QStringLiteral("git");
        core::DeveloperToolStatus cv;
        // The entry is recognised by its executable name; the git entry next to it has to keep its
        // place and content.
        cv.executable = cv_cli_names::toolId;
        const QList<core::DeveloperToolStatus> before{git, cv};

        const QList<core::DeveloperToolStatus> withoutCv =
            awaitTask(rig.service->autoInstallCvCliIfNeeded(QList<core::DeveloperToolStatus>{git}));
        QCOMPARE(withoutCv, QList<core::DeveloperToolStatus>{git});
        QCOMPARE(stores, 0);

        const QList<core::DeveloperToolStatus> after = awaitTask(rig.service->autoInstallCvCliIfNeeded(before));
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.at(0), git);
        // Client and manifest both say 2.0.0, so there is no update to show. No path line was
        // written for this rig, so that is what the label reports, while installed is true all the
        // same.
        QCOMPARE(after.at(1).versionLabel, cv_cli_texts::shellPathMissing);
        QVERIFY(after.at(1).installed);
        QCOMPARE(stores, 1);
    }
};

QTEST_MAIN(TestCvCli)
#include "tst_cv_cli.moc"
