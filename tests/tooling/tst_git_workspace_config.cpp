#include "git_rig.h"
#include "support/scripted_process_runner.h"
#include "tooling/git/git_texts.h"
#include "tooling/git/git_workspace_config.h"

#include <QFileInfo>
#include <QtTest>

using namespace tooling;

namespace {

// The Git topic on its own, on real Git, for the operations the façade does not expose.
struct GitTopic
{
    explicit GitTopic(std::shared_ptr<platform::ProcessRunner> runner, QString root = QString())
        : context{std::move(runner), std::chrono::milliseconds(15000), nullptr}
        , workspaceRoot(std::move(root))
    {
    }

    QString git() { return awaitTask(config.resolveGitExecutable()).value(); }

    ToolingContext context;
    QString workspaceRoot;
    GitOptions options;
    ExecutableResolver resolve{context};
    GitWorkspaceConfig config{context, resolve, options, [this] { return workspaceRoot; }};
};

QString gitConfigGlobal(const QString &key, const QString &folder)
{
    return GitRig::git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--get-all"), key}, folder)
        .out;
}

} // namespace

class TestGitWorkspaceConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scopeBlockInTheRealGitconfig()
    {
        TestEnvironment env;
        GitTopic topic(std::make_shared<RecordingProcessRunner>(), env.root() + QStringLiteral("/ws"));
        const QString global = env.userProfile() + QStringLiteral("/.gitconfig");

        // Missing file: exactly the block and one line feed.
        topic.config.syncWorkspaceGitScope();
        const QByteArray block =
            git_files::buildGitScopeBlock(topic.workspaceRoot, git_files::corvaneGitConfigPath()).toUtf8();
        QCOMPARE(GitRig::readFile(global), block + "\n");

        // The developer's own text before and after survives; a second sync is byte-identical.
        QFile file(global);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[user]\n\tname = Own Name\n\n" + block + "\n\n[alias]\n\tst = status\n");
        file.close();
        topic.workspaceRoot = env.root() + QStringLiteral("/ws2");
        topic.config.syncWorkspaceGitScope();
        const QByteArray newBlock =
            git_files::buildGitScopeBlock(topic.workspaceRoot, git_files::corvaneGitConfigPath()).toUtf8();
        const QByteArray expected = "[user]\n\tname = Own Name\n\n" + newBlock + "\n\n[alias]\n\tst = status\n";
        QCOMPARE(GitRig::readFile(global), expected);
        const QDateTime written = QFileInfo(global).lastModified();
        topic.config.syncWorkspaceGitScope();
        QCOMPARE(GitRig::readFile(global), expected);
        QCOMPARE(QFileInfo(global).lastModified(), written);
        QCOMPARE(gitConfigGlobal(QStringLiteral("user.name"), env.root()), QStringLiteral("Own Name"));
    }

    // A marker the developer left alone is neither paired with the app's block nor grows the file.
    void strayMarkersStayTheDevelopersText_data()
    {
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<bool>("blockAlreadyThere");
        QTest::newRow("end marker above the block")
            << QByteArray("# END application-corvane workspace git scope\n[user]\n\tname = Own Name\n") << true;
        QTest::newRow("begin marker without an end")
            << QByteArray("# BEGIN application-corvane workspace git scope\n[alias]\n\tco = checkout\n") << false;
    }
    void strayMarkersStayTheDevelopersText()
    {
        QFETCH(QByteArray, own);
        QFETCH(bool, blockAlreadyThere);
        TestEnvironment env;
        GitTopic topic(std::make_shared<RecordingProcessRunner>(), env.root() + QStringLiteral("/ws"));
        const QByteArray block =
            git_files::buildGitScopeBlock(topic.workspaceRoot, git_files::corvaneGitConfigPath()).toUtf8();
        const QString global = env.writeFile(
            QStringLiteral("profile/.gitconfig"),
            blockAlreadyThere ? own + "\n" + QByteArray(block).replace("/ws/\"]", "/old/\"]") + "\n" : own);

        const QByteArray expected = own + "\n" + block + "\n";
        QDateTime written;
        for (int sync = 1; sync <= 3; ++sync) {
            topic.config.syncWorkspaceGitScope();
            QCOMPARE(GitRig::readFile(global), expected);
            if (sync == 1)
                written = QFileInfo(global).lastModified();
            else
                QCOMPARE(QFileInfo(global).lastModified(), written);
        }
        QCOMPARE(GitRig::readFile(global).count("[includeIf"), 1);
    }

    // A ".gitconfig" kept elsewhere (dotfiles) stays a link; its target gets the block.
    void gitconfigLinkIsFollowed()
    {
        TestEnvironment env;
        GitTopic topic(std::make_shared<RecordingProcessRunner>(), env.root() + QStringLiteral("/ws"));
        const QString target = env.writeFile(QStringLiteral("dotfiles/gitconfig"), "[core]\n\tautocrlf = false\n");
        const QString global = env.userProfile() + QStringLiteral("/.gitconfig");
        QVERIFY(QFile::link(target, global));
        topic.config.syncWorkspaceGitScope();
        QVERIFY(QFileInfo(global).isSymLink());
        QVERIFY(GitRig::readFile(target).startsWith("[core]\n\tautocrlf = false\n\n# BEGIN application-corvane"));
    }

    void gitconfigThatIsNotUtf8IsLeftAlone()
    {
        TestEnvironment env;
        GitTopic topic(std::make_shared<RecordingProcessRunner>(), env.root() + QStringLiteral("/ws"));
        const QByteArray latin1("[user]\n\tname = J\xf6rg\n");
        const QString global = env.writeFile(QStringLiteral("profile/.gitconfig"), latin1);
        QVERIFY_THROWS_EXCEPTION(platform::AppError, topic.config.syncWorkspaceGitScope());
        QCOMPARE(GitRig::readFile(global), latin1);
    }

    // Real Git applies the workspace configuration inside the workspace folder only, also for a
    // folder name with characters that Git's config syntax gives a meaning.
    void workspaceIdentityAppliesInsideTheWorkspaceOnly_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("ws");
        QTest::newRow("quote, bracket, blank, comment characters") << QStringLiteral("my \"ws\"] #1;x");
        // Git reads the folder as a wildcard pattern: unescaped, the first matches no folder and
        // the second also the folder beside it.
        QTest::newRow("brackets") << QStringLiteral("Projects [2024]");
        QTest::newRow("star and question mark") << QStringLiteral("ws*?");
    }
    void workspaceIdentityAppliesInsideTheWorkspaceOnly()
    {
        QFETCH(QString, folder);
        GitRig rig;
        const QString root = rig.rig.env.root() + QLatin1Char('/') + folder;
        awaitTask(rig.service->setWorkspaceRoot(root));
        GitTopic topic(rig.runner);
        awaitTask(topic.config.setGitConfigFileValue(topic.git(), rig.workspaceConfigPath(),
                                                     QStringLiteral("user.name"), QStringLiteral("Workspace Dev")));

        const QString inside = GitRig::makeRepository(root + QStringLiteral("/project"));
        const QString outside =
            GitRig::makeRepository(rig.rig.env.root() + QLatin1Char('/') + folder + QStringLiteral("-other/project"));
        QCOMPARE(GitRig::git({QStringLiteral("config"), QStringLiteral("user.name")}, inside).out,
                 QStringLiteral("Workspace Dev"));
        QCOMPARE(GitRig::git({QStringLiteral("config"), QStringLiteral("core.hooksPath")}, inside).out,
                 git_files::normalizePathForGitConfig(git_files::corvaneGitHooksDirectory()));
        QCOMPARE(GitRig::git({QStringLiteral("config"), QStringLiteral("user.name")}, outside).out, QString());
    }

    void preCommitHookRunsOnCommit()
    {
        GitRig rig;
        awaitTask(rig.service->setWorkspaceRoot(rig.workspace()));
        const QString hook = git_files::corvaneGitPreCommitHookPath();
        QVERIFY(QFileInfo(hook).isExecutable());
        const QString repo = GitRig::makeRepository(rig.workspace() + QStringLiteral("/p"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString gitFolder = QFileInfo(platform::findExecutable(QStringLiteral("git"))).absolutePath();
        const QStringList commit{QStringLiteral("-c"),     QStringLiteral("user.name=T"),
                                 QStringLiteral("-c"),     QStringLiteral("user.email=t@x.example"),
                                 QStringLiteral("commit"), QStringLiteral("-q"),
                                 QStringLiteral("-m"),     QStringLiteral("one")};
        // No cv on PATH: the commit fails with the hook's message.
        environment.insert(QStringLiteral("PATH"), gitFolder + QStringLiteral(":/bin"));
        const GitRig::GitRun refused = GitRig::git(commit, repo, {}, environment);
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains(QStringLiteral("cv CLI is not installed.")), qPrintable(refused.err));

        // With cv on PATH the hook hands over to its check.
        const QString bin = rig.rig.env.root() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        const QString log = rig.rig.env.root() + QStringLiteral("/cv.log");
        QFile cv(bin + QStringLiteral("/cv"));
        QVERIFY(cv.open(QIODevice::WriteOnly));
        cv.write(("#!/bin/sh\necho \"$@\" > '" + log + "'\n").toUtf8());
        cv.close();
        cv.setPermissions(cv.permissions() | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + gitFolder + QStringLiteral(":/bin"));
        const GitRig::GitRun accepted = GitRig::git(commit, repo, {}, environment);
        QCOMPARE(accepted.exitCode, 0);
        QCOMPARE(GitRig::readFile(log), QByteArray("git pre-commit check\n"));
    }

    void identityFromTheWorkspaceConfig()
    {
        TestEnvironment env;
        GitTopic topic(std::make_shared<RecordingProcessRunner>());
        // No file yet: empty, and Git is not even asked.
        QCOMPARE(awaitTask(topic.config.loadGitIdentity()), core::GitIdentity{});

        const QString path = git_files::corvaneGitConfigPath();
        env.writeFile(QStringLiteral("profile/.config/application-corvane/workspace-git.config"),
                      "[user]\n\temail = \"  dev@x.example  \"\n");
        QCOMPARE(awaitTask(topic.config.loadGitIdentity()),
                 (core::GitIdentity{QString(), QStringLiteral("dev@x.example")}));
        awaitTask(topic.config.setGitConfigFileValue(topic.git(), path, QStringLiteral("user.name"),
                                                     QStringLiteral("--global")));
        QCOMPARE(awaitTask(topic.config.loadGitIdentity()).name, QStringLiteral("--global"));
    }

    void refusedWriteCarriesGitsMessage()
    {
        TestEnvironment env;
        GitTopic topic(std::make_shared<RecordingProcessRunner>());
        try {
            awaitTask(topic.config.setGitConfigFileValue(topic.git(), git_files::corvaneGitConfigPath(),
                                                         QStringLiteral("nodot"), QStringLiteral("v")));
            QFAIL("no error");
        } catch (const GitProcessError &error) {
            QVERIFY(error.errorCode() != 0);
            QVERIFY2(error.message().contains(QStringLiteral("nodot")), qPrintable(error.message()));
            QCOMPARE(error.arguments().mid(0, 2), (QStringList{QStringLiteral("config"), QStringLiteral("--file")}));
        }

        // Git that says nothing: the app's own text.
        auto scripted = std::make_shared<ScriptedProcessRunner>();
        scripted->answer(QStringLiteral("git"), ScriptedProcessRunner::exited(3));
        GitTopic silent(scripted);
        try {
            awaitTask(silent.config.setGitConfigFileValue(QStringLiteral("git"), QStringLiteral("/f"),
                                                          QStringLiteral("user.email"), QStringLiteral("x")));
            QFAIL("no error");
        } catch (const GitProcessError &error) {
            QCOMPARE(error.message(), QStringLiteral("Git-Konfiguration für user.email konnte nicht gesetzt werden."));
            QCOMPARE(error.errorCode(), 3);
        }
    }

    // The credential goes through Git's credential interface: the secret on standard input
    // only, into the app's owner-only file only, in the store format real Git reads back.
    void credentialIsStoredThroughGit()
    {
        TestEnvironment env;
        auto runner = std::make_shared<RecordingProcessRunner>();
        GitTopic topic(runner);
        // A helper of the developer's own that must not receive the token.
        const QString foreign = env.root() + QStringLiteral("/foreign-store");
        GitRig::git({QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("credential.helper"),
                     QStringLiteral("store --file ") + foreign},
                    env.root());
        const QString secret = QStringLiteral("glpat-S3cr/t+%x");
        const QString helper = git_files::credentialHelperFor(git_files::corvaneGitCredentialsPath());
        awaitTask(topic.config.storeGitCredential(helper, topic.git(), QStringLiteral("git.x.example"), secret,
                                                  QStringLiteral("dev@x.example")));

        const QString credentials = git_files::corvaneGitCredentialsPath();
        QCOMPARE(GitRig::readFile(credentials),
                 QByteArray("https://dev%40x.example:glpat-S3cr%2ft%2b%25x@git.x.example\n"));
        QCOMPARE(
            QFileInfo(credentials).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
        QVERIFY(!QFileInfo::exists(foreign));

        const platform::ProcessRequest &call = runner->calls().last();
        QCOMPARE(call.arguments,
                 (QStringList{QStringLiteral("-c"), QStringLiteral("credential.helper="), QStringLiteral("-c"),
                              QStringLiteral("credential.helper=") + helper, QStringLiteral("credential"),
                              QStringLiteral("approve")}));
        QVERIFY(call.standardInput->contains(secret.toUtf8()));
        for (const QString &argument : runner->allArguments())
            QVERIFY(!argument.contains(secret));

        // Real Git finds it again through the same helper.
        const GitRig::GitRun fill = GitRig::git({QStringLiteral("-c"), QStringLiteral("credential.helper="),
                                                 QStringLiteral("-c"), QStringLiteral("credential.helper=") + helper,
                                                 QStringLiteral("credential"), QStringLiteral("fill")},
                                                env.root(), "protocol=https\nhost=git.x.example\n\n");
        QVERIFY2(fill.out.contains(QStringLiteral("password=") + secret), qPrintable(fill.err));
        QVERIFY(fill.out.contains(QStringLiteral("username=dev@x.example")));
    }

    // A line break in a value would let its sender add lines of its own to Git's input.
    void credentialValuesWithLineBreaksAreRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("token");
        QTest::newRow("user") << QStringLiteral("git.x.example") << QStringLiteral("dev\nhost=evil.example")
                              << QStringLiteral("tok");
        QTest::newRow("host") << QStringLiteral("git.x.example\nhost=evil.example") << QStringLiteral("dev")
                              << QStringLiteral("tok");
        QTest::newRow("token") << QStringLiteral("git.x.example") << QStringLiteral("dev")
                               << QStringLiteral("glpat-x\nhost=evil.example");
        QTest::newRow("token with a carriage return")
            << QStringLiteral("git.x.example") << QStringLiteral("dev") << QStringLiteral("glpat-x\rhost=evil.example");
    }
    void credentialValuesWithLineBreaksAreRefused()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, token);
        TestEnvironment env;
        auto runner = std::make_shared<ScriptedProcessRunner>();
        runner->answer(QStringLiteral("git"), ScriptedProcessRunner::exited(0));
        GitTopic topic(runner);
        QVERIFY_THROWS_EXCEPTION(GitProcessError,
                                 awaitTask(topic.config.storeGitCredential(QStringLiteral("store"),
                                                                           QStringLiteral("git"), host, token, user)));
        QCOMPARE(runner->calls().size(), 0);
    }

    void failedCredentialStoreNeverShowsTheSecret()
    {
        TestEnvironment env;
        auto runner = std::make_shared<ScriptedProcessRunner>();
        runner->answer(QStringLiteral("git"), ScriptedProcessRunner::exited(128, {}, "fatal: bad tok-123 here\n"));
        GitTopic topic(runner);
        try {
            awaitTask(topic.config.storeGitCredential(QStringLiteral("store"), QStringLiteral("git"),
                                                      QStringLiteral("h.example"), QStringLiteral("tok-123"),
                                                      QStringLiteral("u")));
            QFAIL("no error");
        } catch (const GitProcessError &error) {
            QCOMPARE(error.message(), QStringLiteral("fatal: bad *** here"));
            QCOMPARE(error.arguments(), (QStringList{QStringLiteral("credential"), QStringLiteral("approve")}));
            QCOMPARE(error.errorCode(), 128);
        }
    }

    // Only what the app itself once wrote into the global configuration is taken back.
    void legacyRemovalLeavesForeignValuesAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("appValues");
        const QString appHelper = git_files::credentialHelperFor(QStringLiteral("/placeholder"));
        QTest::newRow("the app's own") << QStringLiteral("Dev One") << QStringLiteral("dev@x.example") << QString()
                                       << QStringLiteral("dev@x.example") << true;
        QTest::newRow("the developer's own") << QStringLiteral("Dev.One") << QStringLiteral("private@home.example")
                                             << QStringLiteral("osxkeychain") << QStringLiteral("someone") << false;
    }
    void legacyRemovalLeavesForeignValuesAlone()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, helper);
        QFETCH(QString, username);
        QFETCH(bool, appValues);
        TestEnvironment env;
        GitTopic topic(std::make_shared<RecordingProcessRunner>());
        if (helper.isEmpty())
            helper = git_files::credentialHelperFor(git_files::corvaneGitCredentialsPath());
        const QString origin = QStringLiteral("https://git.x.example");
        const QString usernameKey = QStringLiteral("credential.") + origin + QStringLiteral(".username");
        const QList<std::pair<QString, QString>> values{{QStringLiteral("user.name"), name},
                                                        {QStringLiteral("user.email"), email},
                                                        {QStringLiteral("credential.helper"), helper},
                                                        {usernameKey, username}};
        for (const auto &[key, value] : values)
            GitRig::git({QStringLiteral("config"), QStringLiteral("--global"), key, value}, env.root());

        awaitTask(topic.config.removeLegacyGlobalGitIdentity(
            topic.git(), core::GitIdentity{QStringLiteral("Dev One"), QStringLiteral("dev@x.example")},
            QStringLiteral("dev@x.example"), origin + QStringLiteral("/")));

        for (const auto &[key, value] : values)
            QCOMPARE(gitConfigGlobal(key, env.root()), appValues ? QString() : value);
    }

    // Only Git for Windows' bash counts, never the system's.
    void gitBashLookup_data()
    {
        QTest::addColumn<QByteArray>("whereAnswer");
        QTest::addColumn<QString>("found");
        QTest::newRow("system bash only") << QByteArray("C:\\Windows\\System32\\bash.exe\r\n") << QString();
        QTest::newRow("git bash after the system one")
            << QByteArray("C:\\Windows\\System32\\bash.exe\r\nC:\\Program Files\\Git\\usr\\bin\\bash.exe\r\n")
            << QStringLiteral("C:\\Program Files\\Git\\usr\\bin\\bash.exe");
        QTest::newRow("any case") << QByteArray("D:\\Tools\\GIT\\BIN\\BASH.EXE\r\n")
                                  << QStringLiteral("D:\\Tools\\GIT\\BIN\\BASH.EXE");
    }
    void gitBashLookup()
    {
        QFETCH(QByteArray, whereAnswer);
        QFETCH(QString, found);
        TestEnvironment env;
        auto runner = std::make_shared<ScriptedProcessRunner>();
        runner->answer(QStringLiteral("where"), QStringList{QStringLiteral("bash")},
                       ScriptedProcessRunner::exited(0, whereAnswer));
        GitTopic topic(runner);
        const std::optional<QString> bash = awaitTask(topic.config.resolveGitBashExecutable());
        QCOMPARE(bash.value_or(QString()), found);
    }

    // The fixed place of Git for Windows wins, and is looked for under an absolute root only.
    void fixedGitLocation()
    {
        TestEnvironment env;
        auto runner = std::make_shared<ScriptedProcessRunner>();
        GitTopic topic(runner);
        const QString fixed = env.writeFile(QStringLiteral("pf/Git/cmd/git.exe"), "");
        env.set(QStringLiteral("ProgramFiles"), env.root() + QStringLiteral("/pf"));
        QCOMPARE(awaitTask(topic.config.resolveGitExecutable()), std::optional<QString>(fixed));
        QCOMPARE(runner->calls().size(), 0);

        // Unset: "C:\Program Files" is not a place here; the general lookup answers.
        env.set(QStringLiteral("ProgramFiles"), std::nullopt);
        QVERIFY(!awaitTask(topic.config.resolveGitExecutable()));
        QVERIFY(runner->callCount(QStringLiteral("where")) > 0);
    }

    void startAndRootChangeKeepTheBlockCurrent()
    {
        GitRig rig;
        // Without the workspace configuration nothing is written at start.
        awaitTask(rig.service->initialize());
        QVERIFY(!QFileInfo::exists(rig.globalConfigPath()));
        QCOMPARE(rig.runner->calls().size(), 0);

        const QString root = rig.rig.env.root() + QStringLiteral("/chosen");
        awaitTask(rig.service->setWorkspaceRoot(root));
        QVERIFY(GitRig::readFile(rig.globalConfigPath()).contains("gitdir:" + root.toUtf8() + "/\"]"));

        // The next start finds the configuration and the stored root, and rewrites the block.
        QFile::remove(rig.globalConfigPath());
        rig.makeService();
        awaitTask(rig.service->initialize());
        QVERIFY(GitRig::readFile(rig.globalConfigPath()).contains("gitdir:" + root.toUtf8() + "/\"]"));
    }
};

QTEST_GUILESS_MAIN(TestGitWorkspaceConfig)
#include "tst_git_workspace_config.moc"
