/*
 * Builds a developer workspace service for a test and gives the test handles on what surrounds it:
 * the backend and GitLab answers, the clock, the process runner and the tool statuses the service
 * hands out. The constructor prepares folder, build setting, answers and session in that order,
 * then creates the service over them. Tests change the answers or `now` through the members, and
 * check results by reading files or running Git themselves.
 */
#pragma once

#include "core/settings/build_settings.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/recording_process_runner.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/git/git_config_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <memory>

// A developer workspace service on real Git, with HOME and USERPROFILE in one temporary folder
// and Git's system and global configuration isolated (TestEnvironment), a fake backend with a
// signed-in session, and a fake GitLab API beside it.
struct GitRig
{
    explicit GitRig(bool signedIn = true)
    {
        QDir().mkpath(workspace());
        // The build setting names a different host from the GitLab configuration served below, so
        // a test can tell which of the two a request followed.
        core::BuildSettings::overrideForTests(
            {{QStringLiteral("GIT_API_BASE_URL"), QStringLiteral("https://git.build.example/api/v4")}});
        serveGitlabConfig(gitlab.baseUrl().toString());
        if (signedIn) {
            rig.backend.serveAccount();
            rig.storeSession(kAccessToken, std::nullopt);
            // The session is restored before the service is made, so a signed-in test starts with
            // the restore already finished.
            awaitTask(rig.session->restoreSession());
        }
        makeService();
    }
    // The override is set through a static call and outlives this object, so it is taken back here
    // for the next test.
    ~GitRig() { core::BuildSettings::resetForTests(); }

    // The workspace root is the suggested one, workspace() below.
    void makeService()
    {
        // The old service goes first, so two never work on the same stores at once. Calling this
        // again gives a fresh service over the same key values, session and files, like a restart.
        service.reset();
        tooling::DeveloperWorkspaceServiceOptions options;
        options.processRunner = runner;
        options.keyValueStore = &rig.keyValues;
        options.git.session = rig.session.get();
        options.git.requestTimeout = std::chrono::milliseconds(20000);
        options.git.hostName = [] { return QStringLiteral("dev-box"); };
        // Read at each call, not copied: a test that moves `now` moves the service's time without
        // a new service.
        options.git.clock = [this] { return now; };
        options.git.persistToolStatuses = [this](QList<core::DeveloperToolStatus> statuses) -> QCoro::Task<void> {
            persisted.append(statuses);
            co_return;
        };
        service = std::make_unique<tooling::DeveloperWorkspaceService>(options);
    }

    void serveGitlabConfig(const QString &webOrigin)
    {
        // Both addresses come from one origin: origin X is served as X and X/api/v4.
        QJsonObject config{{QStringLiteral("webOrigin"), webOrigin},
                           {QStringLiteral("apiBaseUrl"), webOrigin + QStringLiteral("/api/v4")}};
        rig.backend.server.setResponse("GET", QStringLiteral("/auth/gitlab/config"),
                                       FakeHttpResponse::json(QJsonDocument(config).toJson(QJsonDocument::Compact)));
    }

    // The backend's answer to the token request.
    void serveBackendToken(const QString &token, int delayMs = 0)
    {
        QJsonObject answer{{QStringLiteral("patName"), QStringLiteral("corvane-dev-box")},
                           {QStringLiteral("action"), QStringLiteral("created")},
                           {QStringLiteral("token"), token}};
        rig.backend.server.setResponse(
            "POST", kTokenPath,
            FakeHttpResponse::json(QJsonDocument(answer).toJson(QJsonDocument::Compact)).withDelay(delayMs));
    }

    QString workspace() const { return rig.env.root() + QStringLiteral("/profile/Documents/application-corvane"); }
    QString profile() const { return rig.env.userProfile(); }
    QString globalConfigPath() const { return profile() + QStringLiteral("/.gitconfig"); }
    QString credentialsPath() const { return tooling::git_files::corvaneGitCredentialsPath(); }
    QString workspaceConfigPath() const { return tooling::git_files::corvaneGitConfigPath(); }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        // A file that is missing and a file that is empty both give an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs real Git the way a developer would, in `folder`, with this test's environment.
    struct GitRun
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // The default environment is read at each call, so it includes variables the test has set in
    // its own process by then.
    static GitRun git(const QStringList &arguments, const QString &folder, const QByteArray &input = {},
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("git"), arguments);
        process.write(input);
        // Ends the input, so that a command reading standard input to its end does not wait for
        // more.
        process.closeWriteChannel();
        process.waitForFinished(60000);
        // Trimmed at both ends, so tests compare without Git's final newline.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    // A repository with one staged file.
    static QString makeRepository(const QString &folder)
    {
        QDir().mkpath(folder);
        // The branch is named outright, so the result does not depend on a configured default
        // branch.
        git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}, folder);
        QFile file(folder + QStringLiteral("/README"));
        file.open(QIODevice::WriteOnly);
        file.write("hello\n");
        file.close();
        // Staged but not committed: a test's own commit is the first in the repository.
        git({QStringLiteral("add"), QStringLiteral("README")}, folder);
        return folder;
    }

    static inline const QString kAccessToken = QStringLiteral("session-access-token");
    static inline const QString kTokenPath = QStringLiteral("/my/gitlab-tokens/ensure-native-app");

    // Declared before `service` and so destroyed after it: the service holds plain pointers to
    // this rig's key values and session.
    SessionRig rig;
    FakeHttpServer gitlab;
    std::shared_ptr<RecordingProcessRunner> runner = std::make_shared<RecordingProcessRunner>();
    std::unique_ptr<tooling::DeveloperWorkspaceService> service;
    QDateTime now = QDateTime::currentDateTime();
    // One entry for each call of the persist callback, in call order, so repeated writes can be
    // counted.
    QList<QList<core::DeveloperToolStatus>> persisted;
};
