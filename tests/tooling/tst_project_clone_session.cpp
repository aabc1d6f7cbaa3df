#include "tooling/clone/clone_texts.h"
#include "tooling/clone/project_clone_session.h"
#include "tooling_topics.h"

#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/fake_http_server.h"
#include "support/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace tooling;
using core::DeveloperToolInstallState;
using Status = InstallProgressStepStatus;

namespace {

// A distinctive text, so that searching logs, messages and configuration for it cannot match by
// chance.
const QString kToken = QStringLiteral("glpat-SECRET-token-123");

// Used for preparing and inspecting repositories. It starts git directly and not through the
// wrapper, so these commands do not appear in gitCalls(). A caller that passes `exitCode` handles
// failure itself; otherwise a failure is only logged and the test goes on.
QString git(const QStringList &arguments, const QString &workingDirectory = QString(), int *exitCode = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    else if (process.exitCode() != 0)
        qWarning() << "git" << arguments << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns from this helper alone. The test is marked as failed, but the calling
    // function continues with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that cannot be opened reads as empty, which is why a git log that was never written means
// no calls.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Leaves gitlabPath unset. The session then derives the address from the project, so "api" becomes
// orgs-local/acme/shop/api.
core::ProjectCloneRepository repository(const QString &name)
{
    core::ProjectCloneRepository r;
    r.name = name;
    r.source = QStringLiteral("repository");
    return r;
}

// Keeps every event of a session next to its outcome. The accessors return empty values when there
// is no final event, so a failed comparison is reported instead of a null pointer being followed.
struct Run
{
    ToolInstallOutcome outcome;
    QList<ToolInstallProgress> events;

    QString finalMessage() const { return outcome.finalEvent() ? outcome.finalEvent()->message : QString(); }
    QList<InstallProgressStep> finalSteps() const
    {
        return outcome.finalEvent() ? outcome.finalEvent()->steps : QList<InstallProgressStep>();
    }
    Status step(const QString &id) const
    {
        for (const InstallProgressStep &s : finalSteps()) {
            if (s.id == id)
                return s.status;
        }
        // An id that is not in the final steps also reads as pending. A check for pending
        // therefore does not prove that the step exists.
        return Status::pending;
    }
    QStringList messages() const
    {
        QStringList list;
        for (const ToolInstallProgress &e : events)
            list << e.message;
        return list;
    }
};

// Real git against bare repositories in a temporary folder; the https addresses the session
// builds are mapped onto them by a rewrite in the test's own Git configuration. Git runs
// through a wrapper that records every command line.
struct CloneFixture
{
    // Must stay the first member: the paths below are initialised from env.root(), and members are
    // initialised in the order of their declaration.
    TestEnvironment env;
    QString remotes = env.root() + QStringLiteral("/remotes");
    QString projectFolder = env.root() + QStringLiteral("/workspace/acme/shop");
    QString gitLog = env.root() + QStringLiteral("/git-calls.log");
    QString gitWrapper = env.root() + QStringLiteral("/bin/git-wrapper");
    ToolingTopics topics{std::make_shared<platform::SystemProcessRunner>()};
    ProjectCloneOptions options;
    QString webOrigin = QStringLiteral("https://gitlab.test");
    core::ProjectCloneRepositoriesPayload payload;
    int cvCliCalls = 0;
    int extensionCalls = 0;

    CloneFixture()
    {
        writeFile(env.userProfile() + QStringLiteral("/.gitconfig"),
                  QStringLiteral("[user]\n\tname = Test\n\temail = test@example.com\n"
                                 "[init]\n\tdefaultBranch = main\n"
                                 "[url \"file://%1/\"]\n\tinsteadOf = https://gitlab.test/\n")
                      .arg(remotes)
                      .toUtf8());
        // The absolute path of git is written into the script, so the wrapper does not depend on a
        // PATH lookup when it runs.
        const QString realGit = QStandardPaths::findExecutable(QStringLiteral("git"));
        // "$*" joins the arguments into one log line, while "$@" hands them on with their
        // boundaries intact. Through exec, git takes over the shell's process, so ending that
        // process ends git itself.
        writeFile(gitWrapper,
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexec '%2' \"$@\"\n")
                      .arg(gitLog, realGit)
                      .toUtf8());
        // The session starts the script as a program, which needs the execute permission that a
        // newly written file does not have.
        QFile::setPermissions(gitWrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The callbacks capture `this` and read payload and webOrigin when they are called. Tests
        // can therefore change both after construction, but the fixture must stay at its address.
        options.loadCloneRepositories = [this](QString) -> QCoro::Task<CloneListOutcome> {
            CloneListOutcome outcome;
            outcome.payload = payload;
            co_return outcome;
        };
        options.loadGitlabWebOrigin = [this]() -> QCoro::Task<std::optional<QString>> {
            // Named: GCC 12 destroys a converted temporary of co_return twice.
            std::optional<QString> origin = webOrigin;
            co_return origin;
        };
        options.resolveGitExecutable = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> path = gitWrapper;
            co_return path;
        };
        options.ensureCvCliInstalled = [this](ProjectCloneOptions::LineCallback onMessage,
                                              ProjectCloneOptions::ShouldCancel) -> QCoro::Task<bool> {
            ++cvCliCalls;
            // The surrounding spaces are deliberate: freshCloneThenUpdate expects the message
            // without them.
            onMessage(QStringLiteral("  cv ist aktuell  "));
            co_return true;
        };
        options.installEditorExtension = [this](ProjectCloneOptions::LineCallback onProgress) -> QCoro::Task<void> {
            ++extensionCalls;
            onProgress(QStringLiteral("code: installiert"));
            co_return;
        };
    }

    // A bare repository at remotes/<path>.git with one commit on main.
    void makeRemote(const QString &path, const QByteArray &readme = "hello\n")
    {
        // The folder layout under `remotes` repeats the path part of the address, because the
        // rewrite swaps only the beginning.
        const QString bare = remotes + u'/' + path + QStringLiteral(".git");
        QDir().mkpath(bare);
        git({"init", "--bare", "-q", "-b", "main", bare});
        const QString work = env.root() + QStringLiteral("/seed/") + path;
        QDir().mkpath(work);
        // A bare repository has no working files to commit, so the first commit is made in a seed
        // clone and pushed. The seed stays in place for pushChange.
        git({"init", "-q", "-b", "main", work});
        writeFile(work + QStringLiteral("/README.md"), readme);
        git({"-C", work, "add", "README.md"});
        git({"-C", work, "commit", "-q", "-m", "first"});
        git({"-C", work, "push", "-q", bare, "main"});
    }

    // Needs an earlier makeRemote for the same path. The content must differ from what was
    // committed last, otherwise there is nothing to commit.
    void pushChange(const QString &path, const QByteArray &readme)
    {
        const QString work = env.root() + QStringLiteral("/seed/") + path;
        writeFile(work + QStringLiteral("/README.md"), readme);
        git({"-C", work, "commit", "-q", "-am", "change"});
        git({"-C", work, "push", "-q", remotes + u'/' + path + QStringLiteral(".git"), "main"});
    }

    core::WorkspaceProject project() const
    {
        core::WorkspaceProject p;
        p.id = QStringLiteral("p-1");
        p.slug = QStringLiteral("shop");
        p.organizationSlug = QStringLiteral("acme");
        // The project folder does not exist before the first run, unless a test creates it. Both
        // slugs appear again in the derived repository addresses.
        p.localPath = projectFolder;
        return p;
    }

    ToolInstallSession start(const QString &token = kToken)
    {
        // Every start builds a new service from the options as they stand, so changes to them must
        // come before. A second run knows about the first only through what lies on disk.
        service = std::make_unique<ProjectCloneService>(topics.context, topics.resolve, options);
        return service->cloneProjectGroup(project(), token);
    }

    Run run(const QString &token = kToken)
    {
        Run result;
        const ToolInstallSession session = start(token);
        // The callback holds a reference to `result`, which is valid because awaitTask returns
        // only after the session has ended.
        result.outcome =
            awaitTask(session.outcome([&result](const ToolInstallProgress &event) { result.events << event; }));
        return result;
    }

    QStringList gitCalls() const
    {
        // One entry for each git command, in the order they were started, across runs until
        // clearGitCalls() removes the log.
        QStringList calls = QString::fromUtf8(readAll(gitLog)).split(u'\n', Qt::SkipEmptyParts);
        return calls;
    }
    void clearGitCalls() const { QFile::remove(gitLog); }

    // Kept here so that the service is still there after start() has returned, while its session
    // is running. Being the last member, it is destroyed before the topics and options it was
    // built from.
    std::unique_ptr<ProjectCloneService> service;
};

QString credentialPrefix()
{
    // Joined with spaces, just as "$*" writes the arguments into the log, so the text can be
    // compared with logged lines directly.
    return gitCredentialOptions().join(u' ');
}

} // namespace

class TestProjectCloneSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshCloneThenUpdate()
    {
        CloneFixture fx;
        fx.makeRemote(QStringLiteral("orgs-local/acme/shop/api"));
        fx.makeRemote(QStringLiteral("orgs-local/acme/shop/web"));
        fx.payload.repositories = {repository("api"), repository("web")};

        const Run first = fx.run();
        QCOMPARE(first.outcome.state(), DeveloperToolInstallState::success);
        QCOMPARE(first.finalMessage(),
                 QStringLiteral("Projekt-Repositories wurden geklont bzw. aktualisiert und "
                                "Konfigurations-Links eingerichtet."));
        const QList<InstallProgressStep> expectedSteps{{"load-repos", "Repository-Liste laden", Status::done},
                                                       {"repo:api", "api", Status::done},
                                                       {"repo:web", "web", Status::done},
                                                       {"cv-cli", "cv CLI und Git-Hooks", Status::done},
                                                       {"config-links", "Konfigurations-Links", Status::done},
                                                       {"extension", "Editor-Extension", Status::done}};
        QCOMPARE(first.finalSteps(), expectedSteps);
        QVERIFY(first.messages().contains("Klone bzw. aktualisiere 2 Repositories für ..."));
        QVERIFY(first.messages().contains("Klonen: orgs-local/acme/shop/api -> api"));
        QVERIFY(first.messages().contains("cv ist aktuell"));
        // No local-configuration repository is in the list. That is reported in a message, yet the
        // step ends as done and not as skipped or failed.
        QVERIFY(first.messages().contains("local-configuration nicht gefunden – Links werden übersprungen."));
        QVERIFY(first.messages().contains("code: installiert"));
        QCOMPARE(readAll(fx.projectFolder + "/api/README.md"), QByteArray("hello\n"));
        QCOMPARE(fx.cvCliCalls, 1);
        QCOMPARE(fx.extensionCalls, 1);

        // The stored remote is the plain address; the token is nowhere in the repository.
        QCOMPARE(git({"-C", fx.projectFolder + "/api", "config", "--get", "remote.origin.url"}),
                 QStringLiteral("https://gitlab.test/orgs-local/acme/shop/api.git"));
        // Git would store an address with credentials in this file, where it would outlive the
        // run.
        QVERIFY(!readAll(fx.projectFolder + "/api/.git/config").contains(kToken.toUtf8()));
        // Copied before the log is cleared, because the token check at the end covers the commands
        // of both runs.
        const QStringList cloneCalls = fx.gitCalls();
        QCOMPARE(cloneCalls.size(), 2);
        // The "--" ends the options, so what follows is read as address and folder, whatever
        // characters it starts with.
        QCOMPARE(cloneCalls.at(0),
                 credentialPrefix() + " clone -b main -- https://gitlab.test/orgs-local/acme/shop/api.git api");

        // Second run: both exist and are clean, so each is updated with the four commands.
        fx.pushChange(QStringLiteral("orgs-local/acme/shop/web"), "changed\n");
        fx.clearGitCalls();
        const Run second = fx.run();
        QCOMPARE(second.outcome.state(), DeveloperToolInstallState::success);
        QCOMPARE(second.finalSteps(), expectedSteps);
        QVERIFY(second.messages().contains("Aktualisiere: web"));
        const QString web = fx.projectFolder + "/web";
        // First a status query that decides whether the clone may be touched, then the four
        // commands of the update. Setting the remote address each time also corrects a clone whose
        // origin has changed, and --ff-only refuses to create a merge.
        const QStringList expectedWebCalls{
            "-C " + web + " status --porcelain --untracked-files=no",
            "-C " + web + " remote set-url origin https://gitlab.test/orgs-local/acme/shop/web.git",
            "-C " + web + " " + credentialPrefix() + " fetch origin",
            "-C " + web + " checkout main",
            "-C " + web + " " + credentialPrefix() + " pull --ff-only origin main",
        };
        // "api" comes first and takes the same five commands, so those of "web" start at index 5.
        QCOMPARE(fx.gitCalls().mid(5), expectedWebCalls);
        QCOMPARE(readAll(web + "/README.md"), QByteArray("changed\n"));

        // No command line ever held the token.
        for (const QString &call : fx.gitCalls() + cloneCalls)
            QVERIFY2(!call.contains(kToken), qPrintable(call));
    }

    // `readable` says whether git itself can still report a status after the file was written. It
    // tests the premise of the row, not the session.
    void localChangesSkipOnlyTrackedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::newRow("tracked file changed") << "api/README.md" << QByteArray("mine\n") << true;
        // A clone whose state Git cannot read is left alone like one with changes, never updated.
        QTest::newRow("index Git cannot read") << "api/.git/index" << QByteArray("damaged") << false;
    }
    void localChangesSkipOnlyTrackedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        CloneFixture fx;
        fx.makeRemote(QStringLiteral("orgs-local/acme/shop/api"));
        fx.makeRemote(QStringLiteral("orgs-local/acme/shop/web"));
        fx.payload.repositories = {repository("api"), repository("web")};
        QCOMPARE(fx.run().outcome.state(), DeveloperToolInstallState::success);

        // Written after the first run, since the clone has to exist before it can have local
        // changes.
        writeFile(fx.projectFolder + u'/' + file, content);
        // An untracked file must not stop the update of "web"; the status query leaves such files
        // out with --untracked-files=no.
        writeFile(fx.projectFolder + "/web/notes.txt", "untracked\n");
        int status = 0;
        // Makes sure that the damaged index really makes git fail. Otherwise the second row would
        // test the same case as the first.
        git({"-C", fx.projectFolder + "/api", "status", "--porcelain"}, QString(), &status);
        QCOMPARE(status == 0, readable);
        fx.clearGitCalls();
        const Run run = fx.run();
        QCOMPARE(run.outcome.state(), DeveloperToolInstallState::success);
        // A skipped repository does not count as a failure: the session above still ends in
        // success.
        QCOMPARE(run.step("repo:api"), Status::skipped);
        QVERIFY2(run.step("repo:web") == Status::done, qPrintable(run.messages().join('\n')));
        QVERIFY(run.messages().contains("Übersprungen (lokale Änderungen): api"));
        QVERIFY(run.messages().contains("Aktualisiere: web"));
        // The content is exactly what was written, so the session neither reset the changed file
        // nor rebuilt the index.
        QCOMPARE(readAll(fx.projectFolder + u'/' + file), content);
        // For "api" the status query is the only command allowed. The space after the folder name
        // keeps other folders that begin with "api" out of the test.
        for (const QString &call : fx.gitCalls())
            QVERIFY2(!call.startsWith("-C " + fx.projectFolder + "/api ") || call.endsWith("--untracked-files=no"),
                     qPrintable(call));
    }

    // Two repositories that would lie in one folder: the first has it, the second is skipped
    // with a line, and every run can succeed.
    void secondRepositoryForATakenFolderIsSkipped_data()
    {
        QTest::addColumn<QString>("secondName");
        QTest::newRow("same name") << QStringLiteral("web");
        // On a file system that ignores case, "web" and "Web" are the same folder, so the second
        // name counts as taken everywhere.
        QTest::newRow("name differing in case") << QStringLiteral("Web");
    }
    void secondRepositoryForATakenFolderIsSkipped()
    {
        QFETCH(QString, secondName);
        CloneFixture fx;
        fx.makeRemote(QStringLiteral("grp-a/web"));
        fx.makeRemote(QStringLiteral("grp-b/web"));
        core::ProjectCloneRepository first = repository("web");
        // An explicit path replaces the one derived from the project, so two repositories from
        // different groups can claim the same folder name.
        first.gitlabPath = QStringLiteral("grp-a/web");
        core::ProjectCloneRepository second = repository(secondName);
        second.gitlabPath = QStringLiteral("grp-b/web");
        fx.payload.repositories = {first, second};

        // The first round clones and the second updates. In the second round the folder exists
        // already, and the wrong repository must not be matched to it.
        for (int round = 1; round <= 2; ++round) {
            fx.clearGitCalls();
            const Run run = fx.run();
            QVERIFY2(run.outcome.state() == DeveloperToolInstallState::success, qPrintable(run.messages().join('\n')));
            QVERIFY(run.messages().contains("Übersprungen (Ordner bereits vergeben): grp-b/web -> " + secondName));
            QCOMPARE(run.step("repo:web"), Status::done);
            const QList<InstallProgressStep> steps = run.finalSteps();
            // The skipped repository gets a message but no step of its own. With "web" twice, two
            // steps would otherwise share the id "repo:web".
            QCOMPARE(std::count_if(steps.begin(), steps.end(),
                                   [](const InstallProgressStep &step) { return step.id.startsWith("repo:"); }),
                     1);
            for (const QString &call : fx.gitCalls())
                QVERIFY2(!call.contains("grp-b"), qPrintable(call));
        }
        // The origin still belongs to the first group, so the update did not point the clone at
        // the second repository.
        QCOMPARE(git({"-C", fx.projectFolder + "/web", "config", "--get", "remote.origin.url"}),
                 QStringLiteral("https://gitlab.test/grp-a/web.git"));
        QVERIFY(!QFileInfo::exists(fx.projectFolder + "/Web"));
    }

    // No remote was made for "gone", so its clone fails. The loop over the repositories goes on,
    // but the steps after it are skipped, because they need a complete project.
    void failedRepositoryFailsSessionOthersStillRun()
    {
        CloneFixture fx;
        fx.makeRemote(QStringLiteral("orgs-local/acme/shop/web"));
        fx.payload.repositories = {repository("gone"), repository("web")};
        const Run run = fx.run();
        QCOMPARE(run.outcome.state(), DeveloperToolInstallState::failure);
        QCOMPARE(run.finalMessage(), QStringLiteral("Projekt konnte nicht vollständig eingerichtet werden."));
        QCOMPARE(run.step("repo:gone"), Status::failed);
        QCOMPARE(run.step("repo:web"), Status::done);
        QCOMPARE(run.step("cv-cli"), Status::skipped);
        QCOMPARE(run.step("config-links"), Status::skipped);
        QCOMPARE(run.step("extension"), Status::skipped);
        // Skipped means that the callback was not called at all, not merely that its result was
        // ignored.
        QCOMPARE(fx.cvCliCalls, 0);
    }

    void hostileRepositoryNamesAreNeverPathsOrOptions()
    {
        CloneFixture fx;
        fx.makeRemote(QStringLiteral("orgs-local/acme/shop/web"));
        const QString pwned = fx.env.root() + "/pwned";
        // The first name would be an option to git, ".." would mean the parent folder and "-u" is
        // again an option. Such names are skipped before any command is built, and "web" after
        // them is still cloned.
        fx.payload.repositories = {repository("--config=core.sshCommand=touch " + pwned), repository(".."),
                                   repository("-u"), repository("web")};
        const Run run = fx.run();
        // Invalid names are skipped rather than failed, so they do not spoil the result of the
        // session.
        QCOMPARE(run.outcome.state(), DeveloperToolInstallState::success);
        QCOMPARE(run.step("repo:.."), Status::skipped);
        QCOMPARE(run.step("repo:-u"), Status::skipped);
        QCOMPARE(run.step("repo:web"), Status::done);
        QVERIFY(run.messages().contains("Übersprungen (ungültiger Pfad): .."));
        // Only "web" was cloned; nothing outside the project folder was touched.
        const QStringList calls = fx.gitCalls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.first().endsWith(" clone -b main -- https://gitlab.test/orgs-local/acme/shop/web.git web"));
        QVERIFY(!QFileInfo::exists(pwned));
        // If ".." had been used as a target, something would lie next to "shop" in this folder.
        QCOMPARE(QDir(fx.env.root() + "/workspace/acme").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"shop"});
    }

    // A listener that demands a login shows what git actually sends. It refuses every request, so
    // the clone has to fail; what counts is the header that arrived before that.
    void tokenReachesGitOnlyThroughCredentialInterface()
    {
        CloneFixture fx;
        FakeHttpServer server;
        QVERIFY(server.listening());
        // The 401 with a Basic challenge makes git ask its credential helper and repeat the
        // request with an Authorization header.
        server.setDefaultResponse(
            FakeHttpResponse::text("no", 401).withHeader("WWW-Authenticate", "Basic realm=\"GitLab\""));
        // The GitLab host is this loopback listener; the https address goes to it over http.
        fx.webOrigin = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
        // Replaces the fixture's configuration. The session sees an https origin, as the helper
        // requires in general, while git connects to the listener over http.
        writeFile(fx.env.userProfile() + QStringLiteral("/.gitconfig"),
                  QStringLiteral("[url \"%1/\"]\n\tinsteadOf = %2/\n")
                      .arg(server.baseUrl().toString(), fx.webOrigin)
                      .toUtf8());
        fx.payload.repositories = {repository("api")};
        const Run run = fx.run();
        QCOMPARE(run.outcome.state(), DeveloperToolInstallState::failure);
        QCOMPARE(run.step("repo:api"), Status::failed);

        // Basic authentication is the base64 form of "user:password", here with the user name
        // oauth2 and the token as password.
        const QByteArray expected = "Basic " + QByteArray("oauth2:" + kToken.toUtf8()).toBase64();
        bool authorized = false;
        for (const FakeHttpRequest &request : server.requests()) {
            QVERIFY(!request.rawTarget.contains(kToken));
            // One matching request is enough, because git first asks without credentials and adds
            // them after the refusal.
            authorized = authorized || request.header("Authorization") == expected;
        }
        QVERIFY(authorized);
        for (const QString &message : run.messages())
            QVERIFY2(!message.contains(kToken), qPrintable(message));
        for (const QString &call : fx.gitCalls())
            QVERIFY(!call.contains(kToken));
    }

    // The helper alone, run as Git runs a "!" helper: through a shell, the action appended, the
    // request on its standard input. It answers the GitLab host alone, over https, or over http
    // only when GitLab is this computer itself.
    void credentialHelperAnswersOnlyGitLab_data()
    {
        QTest::addColumn<QString>("gitlabHost");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("answered");
        // Columns are matched by exact type, so the literals have to become QString before they
        // are streamed into a row.
        const auto row = [](const char *name, const char *gitlabHost, const char *action, const char *protocol,
                            const char *host, bool answered) {
            QTest::newRow(name) << QString::fromLatin1(gitlabHost) << QString::fromLatin1(action)
                                << QString::fromLatin1(protocol) << QString::fromLatin1(host) << answered;
        };
        const char *gitlab = "gitlab.example.com";
        row("https to GitLab", gitlab, "get", "https", gitlab, true);
        row("http to GitLab", gitlab, "get", "http", gitlab, false);
        // The port belongs to the host in Git's request. It has to be equal on both sides, as the
        // next row shows by leaving it out.
        row("https to GitLab's port", "gitlab.example.com:8443", "get", "https", "gitlab.example.com:8443", true);
        row("https to another port", "gitlab.example.com:8443", "get", "https", gitlab, false);
        row("http to GitLab on 127.0.0.1", "127.0.0.1:8080", "get", "http", "127.0.0.1:8080", true);
        row("http to GitLab on localhost", "localhost", "get", "http", "localhost", true);
        row("http to GitLab on ::1", "[::1]:8080", "get", "http", "[::1]:8080", true);
        // The host matches the configured one here, but it merely begins like a loopback address.
        // Over http that must not be enough.
        row("http to a name that starts like loopback", "127.0.0.1.example.com", "get", "http", "127.0.0.1.example.com",
            false);
        row("http to another loopback port", "127.0.0.1:8080", "get", "http", "127.0.0.1:9090", false);
        row("https to another host", gitlab, "get", "https", "other.example.com", false);
        row("https to a longer name", gitlab, "get", "https", "gitlab.example.com.evil.test", false);
        row("another protocol", gitlab, "get", "ftp", gitlab, false);
        // Git also calls its helpers with store and erase, after a login has worked or been
        // refused. Neither may print anything.
        row("store", gitlab, "store", "https", gitlab, false);
        row("erase", gitlab, "erase", "https", gitlab, false);
        // Two empty hosts are equal as text, so a bare comparison would answer. An unset GitLab
        // host must not match.
        row("no host on either side", "", "get", "https", "", false);
    }
    void credentialHelperAnswersOnlyGitLab()
    {
        QFETCH(QString, gitlabHost);
        QFETCH(QString, action);
        QFETCH(QString, protocol);
        QFETCH(QString, host);
        QFETCH(bool, answered);
        const QStringList options = gitCredentialOptions();
        const QString prefix = QStringLiteral("credential.helper=!");
        // The "!" tells git to run the rest as a shell command. The helper must be the last
        // option, since the test takes it from there.
        QVERIFY(options.constLast().startsWith(prefix));
        const QString helper = options.constLast().mid(prefix.size());
        // Git for Windows runs helpers with its bash, Git elsewhere mostly with a plain sh.
        QStringList shells;
        for (const QString &name : {QStringLiteral("sh"), QStringLiteral("bash")}) {
            if (!QStandardPaths::findExecutable(name).isEmpty())
                shells << name;
        }
        // Without this check a machine with neither shell would pass the test, because the loop
        // below would not run at all.
        QVERIFY(!shells.isEmpty());
        for (const QString &shell : shells) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Token and host reach the helper as environment variables, so neither appears on the
            // helper's command line.
            environment.insert(QLatin1String(kGitTokenVariable), kToken);
            environment.insert(QLatin1String(kGitHostVariable), gitlabHost);
            process.setProcessEnvironment(environment);
            process.start(shell, {QStringLiteral("-c"), helper + u' ' + action});
            QVERIFY(process.waitForStarted());
            // Git's credential protocol consists of key=value lines. Closing the channel
            // afterwards ends the input, so a helper that reads to the end does not wait for ever.
            process.write(QStringLiteral("protocol=%1\nhost=%2\n").arg(protocol, host).toUtf8());
            process.closeWriteChannel();
            QVERIFY(process.waitForFinished(30000));
            // Having no answer is not an error: the helper also ends with 0 when it prints
            // nothing.
            QCOMPARE(process.exitCode(), 0);
            const QByteArray answer = process.readAllStandardOutput();
            // The whole output is compared, so a rejected request must produce not even a user
            // name.
            QCOMPARE(answer, answered ? "username=oauth2\npassword=" + kToken.toUtf8() + '\n' : QByteArray());
        }
    }

    // Git hands the credential options on to the git it starts in a submodule: a submodule whose
    // remote is another server must not be given the token, while GitLab still gets it.
    void submoduleOnAnotherServerGetsNoToken()
    {
        CloneFixture fx;
        const auto refusing = [] {
            // As in tokenReachesGitOnlyThroughCredentialInterface, the challenge provokes git into
            // offering credentials. Both servers do it, so the difference can come only from the
            // helper.
            return FakeHttpResponse::text("no", 401).withHeader("WWW-Authenticate", "Basic realm=\"x\"");
        };
        FakeHttpServer gitlab;
        FakeHttpServer other;
        QVERIFY(gitlab.listening() && other.listening());
        gitlab.setDefaultResponse(refusing());
        other.setDefaultResponse(refusing());
        // Also on loopback, on another port: being this computer is not what lets a host have
        // the token.
        fx.webOrigin = QStringLiteral("https://127.0.0.1:%1").arg(gitlab.port());
        // Git applies the longest matching insteadOf. The rule naming this path therefore wins
        // over the general one: "web" is read from disk, while "api" goes to the GitLab listener.
        // The file protocol is allowed explicitly, because current Git versions refuse it for
        // submodules by default.
        const QString web = QStringLiteral("orgs-local/acme/shop/web");
        // "web" comes from a local repository, "api" from the GitLab listener.
        writeFile(fx.env.userProfile() + QStringLiteral("/.gitconfig"),
                  QStringLiteral("[user]\n\tname = Test\n\temail = test@example.com\n"
                                 "[init]\n\tdefaultBranch = main\n[protocol \"file\"]\n\tallow = always\n"
                                 "[url \"file://%1/%4.git\"]\n\tinsteadOf = %3/%4.git\n"
                                 "[url \"%2/\"]\n\tinsteadOf = %3/\n")
                      .arg(fx.remotes, gitlab.baseUrl().toString(), fx.webOrigin, web)
                      .toUtf8());
        fx.makeRemote(QStringLiteral("sub"));
        fx.makeRemote(web);
        const QString seed = fx.env.root() + QStringLiteral("/seed/");
        git({"-C", seed + web, "submodule", "add", "-q", "file://" + fx.remotes + "/sub.git", "sub"});
        git({"-C", seed + web, "commit", "-q", "-m", "with submodule"});
        git({"-C", seed + web, "push", "-q", fx.remotes + u'/' + web + ".git", "main"});

        // The developer's clone, with the submodule populated and its remote on the other server.
        const QString clone = fx.projectFolder + QStringLiteral("/web");
        // Made in the place where the session looks for "web", so the session finds a clone and
        // updates it instead of cloning.
        git({"clone", "-q", "file://" + fx.remotes + u'/' + web + ".git", clone});
        git({"-C", clone, "submodule", "update", "-q", "--init"});
        const QString otherUrl = other.url(QStringLiteral("/sub.git")).toString();
        // The address is kept twice, in the configuration of the outer repository and as origin
        // inside the submodule. Both are pointed at the other server.
        git({"-C", clone, "config", "submodule.sub.url", otherUrl});
        git({"-C", clone + "/sub", "remote", "set-url", "origin", otherUrl});
        // A new submodule commit upstream, so that the update's fetch goes into the submodule.
        writeFile(seed + web + "/sub/more.txt", "more\n");
        // By default git fetches in a populated submodule only if the outer repository has new
        // commits that change the recorded submodule commit. So the commit is made in the
        // submodule first and then recorded in "web".
        git({"-C", seed + web + "/sub", "add", "more.txt"});
        git({"-C", seed + web + "/sub", "commit", "-q", "-m", "more"});
        git({"-C", seed + web + "/sub", "push", "-q", "origin", "HEAD:main"});
        git({"-C", seed + web, "commit", "-q", "-am", "newer submodule"});
        git({"-C", seed + web, "push", "-q", fx.remotes + u'/' + web + ".git", "main"});

        fx.payload.repositories = {repository("api"), repository("web")};
        const Run run = fx.run();
        // The final state is not checked: the listener refuses "api", so the session cannot
        // succeed. This line shows that "web" took the update path.
        QVERIFY2(run.messages().contains("Aktualisiere: web"), qPrintable(run.messages().join('\n')));

        // Without a request to the other server, the loop below would pass without having checked
        // anything.
        QVERIFY2(!other.requests().isEmpty(), "the update never reached the submodule's server");
        for (const FakeHttpRequest &request : other.requests())
            QVERIFY2(request.header("Authorization").isEmpty(), request.header("Authorization").constData());
        const QByteArray expected = "Basic " + QByteArray("oauth2:" + kToken.toUtf8()).toBase64();
        bool authorized = false;
        for (const FakeHttpRequest &request : gitlab.requests())
            authorized = authorized || request.header("Authorization") == expected;
        // The counterpart: in the same run GitLab does receive the token, so the other server's
        // empty header is not due to a helper that stays silent for everyone.
        QVERIFY(authorized);
    }

    void cancelWhileGitWaitsEndsItsTree()
    {
        CloneFixture fx;
        FakeHttpServer server;
        QVERIFY(server.listening());
        // Git connects and then waits for an answer that does not come, which holds the session in
        // the middle of its first clone.
        server.setNeverAnswer(true);
        writeFile(fx.env.userProfile() + QStringLiteral("/.gitconfig"),
                  QStringLiteral("[url \"%1/\"]\n\tinsteadOf = https://gitlab.test/\n")
                      .arg(server.baseUrl().toString())
                      .toUtf8());
        fx.payload.repositories = {repository("api"), repository("web")};
        Run run;
        // start() is used instead of run(), because the session is needed for cancelling while its
        // outcome is still open.
        const ToolInstallSession session = fx.start();
        QCoro::Task<ToolInstallOutcome> outcome =
            session.outcome([&run](const ToolInstallProgress &event) { run.events << event; });
        // Cancelling earlier could hit the session before git has started, and the test would then
        // say nothing about ending a running process.
        QVERIFY(server.waitForRequests(1, 30000));
        session.requestCancel();
        run.outcome = awaitTask(std::move(outcome));

        QCOMPARE(run.outcome.state(), DeveloperToolInstallState::cancelled);
        QCOMPARE(run.finalMessage(), QStringLiteral("Klonen abgebrochen."));
        // Cancelling leaves the steps as they were: "api" was under way and stays running, and
        // "web" had not begun.
        QCOMPARE(run.step("repo:api"), Status::running);
        QCOMPARE(run.step("repo:web"), Status::pending);
        QCOMPARE(run.events.last().state, DeveloperToolInstallState::cancelled);
        // No git process of this clone is left: none names the loopback server any more.
        const QByteArray marker = QString::number(server.port()).toUtf8();
        const QString folder = fx.projectFolder;
        // Goes through the process folders in /proc and reports a process that names the port or
        // works inside the project folder. The second condition finds helpers whose command line
        // lacks the address.
        const auto gitLeft = [&marker, &folder] {
            QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                const QString dir = it.next();
                QFile status(dir + QStringLiteral("/stat"));
                // State Z is a process that has ended but has not been collected by its parent
                // yet; it counts as gone.
                if (status.open(QIODevice::ReadOnly) && status.readAll().contains(") Z "))
                    continue;
                if (readAll(dir + QStringLiteral("/cmdline")).contains(marker) ||
                    QFileInfo(dir + QStringLiteral("/cwd")).symLinkTarget().startsWith(folder))
                    return true;
            }
            return false;
        };
        // The processes may need a moment after the session has reported its end, so the check is
        // repeated for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!gitLeft(), 10000);
        // Only the clone of "api" was started; after the cancel no command for "web" followed.
        QCOMPARE(fx.gitCalls().size(), 1);
    }

    void failuresBeforeAnyRepository_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("list"); // 0 empty, 1 backend error
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("loadReposFailed");
        // A token of blanks counts as missing. This is found before the repository list is loaded,
        // so there are no steps at all.
        QTest::newRow("no token") << "  " << 0
                                  << "Auf diesem Rechner ist noch kein Git-Token hinterlegt. Bitte Git zuerst "
                                     "konfigurieren."
                                  << false;
        // The fixture's payload is empty unless a test fills it. Loading it works, but the step is
        // still marked as failed, since there is nothing to clone.
        QTest::newRow("empty list") << kToken << 0
                                    << "Für dieses Projekt sind keine Repositories zum Klonen hinterlegt." << true;
        QTest::newRow("backend error") << kToken << 1 << "Projekt nicht gefunden" << true;
    }
    void failuresBeforeAnyRepository()
    {
        QFETCH(QString, token);
        QFETCH(int, list);
        QFETCH(QString, message);
        QFETCH(bool, loadReposFailed);
        CloneFixture fx;
        if (list == 1) {
            // Replaced before run(), because start() builds the service from the options. The
            // backend's text must appear unchanged as the final message.
            fx.options.loadCloneRepositories = [](QString) -> QCoro::Task<CloneListOutcome> {
                CloneListOutcome outcome;
                outcome.failureMessage = QStringLiteral("Projekt nicht gefunden");
                co_return outcome;
            };
        }
        const Run run = fx.run(token);
        QCOMPARE(run.outcome.state(), DeveloperToolInstallState::failure);
        QCOMPARE(run.finalMessage(), message);
        // Two shapes are possible: one failed loading step and nothing planned after it, or no
        // steps because loading was never reached.
        if (loadReposFailed)
            QCOMPARE(run.finalSteps(),
                     (QList<InstallProgressStep>{{"load-repos", "Repository-Liste laden", Status::failed}}));
        else
            QVERIFY(run.finalSteps().isEmpty());
        // In each of these cases the session ends before its first git command. The log file then
        // does not exist and reads as an empty list.
        QVERIFY(fx.gitCalls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProjectCloneSession)
#include "tst_project_clone_session.moc"
