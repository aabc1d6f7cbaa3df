// The project flows of the main window: opening in a tool (with the clone and tool gates in
// front), cloning against the real clone session and real git, and the guards around them.
#include "core/di.h"
#include "core/http/backend_errors.h"
#include "core/session/auth_session_service.h"
#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/ui_rig/ui_rig.h"
#include "tooling/clone/project_clone_session.h"
#include "tooling/developer_workspace_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/projects/project_actions.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using core::DeveloperToolStatus;
using ui::MissingDevToolsDialogResult;

// Lets openProjectTool_data use the optional answer as a column, where an empty optional is a case
// of its own.
Q_DECLARE_METATYPE(std::optional<ui::MissingDevToolsDialogResult>)

namespace {

using namespace std::chrono_literals;

// A bare widget that is also a localization scope. It stands in for the main window, so the flows
// and Bench::texts() can get the English texts without the whole app.
class Window : public QWidget, public ui::l10n::LocalizationScope
{
public:
    const ui::AppLocalizations &localizations() const override { return m_table; }

private:
    ui::AppLocalizationsEn m_table;
};

// Builds a snapshot entry. The name is the id in capitals, so "git" is shown as "GIT" and the two
// cannot be mistaken for each other in a check.
DeveloperToolStatus tool(const QString &id, bool installed)
{
    DeveloperToolStatus status;
    status.executable = id;
    status.name = id.toUpper();
    status.installed = installed;
    status.installHint = QStringLiteral("Installieren");
    return status;
}

// Runs git to its end, for at most 60 seconds. A failing command is only logged, so its effect
// shows up later, in the test that needed the repository.
void runGit(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(60000);
    if (process.exitCode() != 0)
        qWarning() << "git" << arguments << process.readAllStandardError();
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Creates the missing parent folders first, since opening a file does not.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // In a helper QVERIFY marks the test as failed but returns from this function alone, and the
    // caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

struct MissingToolsCall
{
    ui::MissingDevToolsDialogInputs inputs;
};

// The flows of one window over the rig's signed-in session, a developer workspace service on
// real processes, and fakes for the window's parts and dialogs, which record what they were
// asked.
struct Bench
{
    // Declared first and so destroyed last: the workspace, the window and the actions below use
    // its session, its store and its folders until they are gone themselves.
    UiRig rig;
    // Looked up while the bench is being built. Tests replace PATH only afterwards, so clones
    // still find the real git.
    QString realGit = QStandardPaths::findExecutable(QStringLiteral("git"));
    std::unique_ptr<tooling::DeveloperWorkspaceService> workspace;
    std::unique_ptr<Window> window = std::make_unique<Window>();
    core::DeveloperWorkspaceSnapshot snapshot;
    // The executable of the default tool. It is read on every call, so a test can change it after
    // the bench is built.
    QString defaultTool = QStringLiteral("cursor");

    // Records and answers of the fakes.
    QList<MissingToolsCall> missingToolsCalls;
    // An empty optional stands for a dialog that was closed without a choice.
    std::optional<MissingDevToolsDialogResult> missingToolsAnswer = MissingDevToolsDialogResult::proceedAnyway;
    QStringList membershipCalls;
    // True means that the dialog's action was chosen, which opens the project's edit page.
    std::optional<bool> membershipAnswer = false;
    QStringList cloneTitles;
    QList<tooling::ToolInstallProgress> cloneEvents;
    // Makes the fake progress dialog ask for a cancel as soon as the clone reports something.
    bool cancelOnFirstEvent = false;
    QStringList snackBars;
    QList<QPair<QUrl, QString>> openedUrls;
    QList<std::optional<QString>> devSetupActivations;
    QStringList expanded;
    QList<ui::SnapshotRestart> restarts;
    QStringList tokensAskedFor;
    // Can be replaced by a test at any time, because the service built in makeActions() calls this
    // member and keeps no copy of it.
    std::function<QCoro::Task<std::optional<QString>>(QString)> resolveToken;
    QStringList clonesStarted;
    // Filled by the fake details dialog, so a test can press its buttons later by calling these
    // actions.
    std::optional<ui::ProjectDetailsActions> detailsActions;
    QList<ui::ProjectToolState> detailsLaunchers;
    bool gitBashPresent = true;
    // The clone list waits here until it is let through.
    bool holdCloneList = false;
    // The loader waits while the list is held and this is still false. Once set it stays set, so a
    // later clone in the same test runs straight through.
    bool cloneListReleased = false;

    // Declared last and so destroyed first, before the records, the window and the workspace that
    // its callbacks reach through this bench.
    std::unique_ptr<ui::ProjectActions> actions;

    // Both folders lie under the rig's own root, so bare repositories and clones stay apart from
    // the user's files.
    QString remotes() const { return rig.env.root() + QStringLiteral("/remotes"); }
    QString workspaceRoot() const { return rig.env.root() + QStringLiteral("/workspace"); }

    Bench()
    {
        // The https addresses the clone builds are mapped onto local bare repositories.
        writeFile(rig.env.userProfile() + QStringLiteral("/.gitconfig"),
                  QStringLiteral("[user]\n\tname = Test\n\temail = test@example.com\n"
                                 "[init]\n\tdefaultBranch = main\n"
                                 "[url \"file://%1/\"]\n\tinsteadOf = https://gitlab.test/\n")
                      .arg(remotes())
                      .toUtf8());
        tooling::DeveloperWorkspaceServiceOptions options;
        // Real processes, so the launches and clones are run and not simulated. What they find is
        // set through PATH and git's configuration.
        options.processRunner = std::make_shared<platform::SystemProcessRunner>();
        // The rig's store is shared, so openProjectTool can read from it whether the launch was
        // recorded.
        options.keyValueStore = &rig.keyValues;
        workspace = std::make_unique<tooling::DeveloperWorkspaceService>(options);
        tooling::ProjectCloneOptions clone;
        // Stands in for the backend's list of repositories and can hold a clone at a known point
        // while the test looks at it.
        clone.loadCloneRepositories = [this](QString) -> QCoro::Task<tooling::CloneListOutcome> {
            // Sleeps in short steps, which gives the event loop back, so the test can go on and
            // release the list.
            while (holdCloneList && !cloneListReleased)
                co_await QCoro::sleepFor(5ms);
            core::ProjectCloneRepository repository;
            repository.name = QStringLiteral("app");
            repository.source = QStringLiteral("repository");
            tooling::CloneListOutcome outcome;
            // One repository, "app", in the group acme/shop. It therefore ends up in the app
            // folder below the project's local path.
            outcome.payload = core::ProjectCloneRepositoriesPayload{QStringLiteral("acme/shop"), {repository}};
            co_return outcome;
        };
        clone.loadGitlabWebOrigin = []() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> origin = QStringLiteral("https://gitlab.test");
            co_return origin;
        };
        // Hands over the path found at the start and so does not depend on the PATH of the moment.
        clone.resolveGitExecutable = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> path = realGit;
            co_return path;
        };
        // Set before makeActions(), so the service is complete by the time a flow can use it.
        workspace->setProjectCloneOptions(clone);

        snapshot.workspaceRoot = workspaceRoot();
        // "code" is the one entry that is not installed, which the rows with a missing tool build
        // on. Tools such as antigravity are not listed at all, which is a different case.
        snapshot.tools << tool("git", true) << tool("cv", true) << tool("fvm", true) << tool("nvm", true)
                       << tool("cursor", true) << tool("code", false) << tool("idea", true);
        resolveToken = [](QString) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = QStringLiteral("glpat-test");
            co_return token;
        };
        makeActions();
    }

    // Connects the flows to fakes that record each request and answer from the bench's fields. The
    // callbacks capture this bench, so it has to stay at its address for as long as the actions
    // exist.
    void makeActions()
    {
        ui::ProjectActions::Options options;
        options.session = &core::di.get<core::AuthSessionService>();
        options.workspace = workspace.get();
        options.window = window.get();
        options.services.defaultProjectToolOption = [this] {
            // The listed option is used if there is one for the executable, so its real label and
            // arguments take part in the test.
            for (const core::ProjectLaunchToolOption &option :
                 tooling::DeveloperWorkspaceService::projectLaunchToolOptions()) {
                if (option.executable == defaultTool)
                    return option;
            }
            // An executable without a listed option still gets one, so a test may name any tool as
            // the default.
            return core::ProjectLaunchToolOption{QStringLiteral("Other tool"), defaultTool, QString()};
        };
        options.services.gitlabWebOrigin = [] { return QStringLiteral("https://gitlab.test"); };
        options.services.frontendUrl = [] { return QStringLiteral("https://app.corvane.test"); };
        // Notes the request before answering, so a token request that fails is counted too.
        options.services.resolveGitAccessTokenForOperations = [this](QString user) {
            tokensAskedFor << user;
            return resolveToken(user);
        };
        tooling::DeveloperWorkspaceService *service = workspace.get();
        // Counts the clone and then passes it to the real service. A clone stopped at an earlier
        // gate therefore leaves clonesStarted empty.
        options.services.cloneProjectGroup = [this, service](core::WorkspaceProject project, QString token) {
            clonesStarted << project.id;
            return service->cloneProjectGroup(std::move(project), std::move(token));
        };
        // Answers at once with the prepared result, so a flow that asks does not stop here.
        options.dialogs.missingTools =
            [this](ui::MissingDevToolsDialogInputs inputs) -> QCoro::Task<std::optional<MissingDevToolsDialogResult>> {
            missingToolsCalls << MissingToolsCall{inputs};
            co_return missingToolsAnswer;
        };
        options.dialogs.membership = [this](QString name) -> QCoro::Task<std::optional<bool>> {
            membershipCalls << name;
            co_return membershipAnswer;
        };
        // As the install dialog does: it follows the session to its end and answers true only
        // for a success.
        options.dialogs.installProgress =
            [this](QString title, tooling::ToolInstallSession session) -> QCoro::Task<std::optional<bool>> {
            // Recorded before the session is followed, so the title is there even if the clone
            // then fails.
            cloneTitles << title;
            // The cancel request alone: the stream holds this handler, so it must not hold the
            // stream in turn.
            const std::function<void()> cancel = session.requestCancel;
            // Named: GCC 12 destroys a converted temporary inside a co_await expression twice.
            const tooling::ToolInstallProgressStream::EventHandler onEvent =
                [this, cancel](const tooling::ToolInstallProgress &event) {
                    // Kept for every outcome, so tests can wait for the first event or count them
                    // at the end.
                    cloneEvents << event;
                    if (cancelOnFirstEvent && cancel)
                        cancel();
                };
            // Following the session is what drives the clone to its end here. The handler is
            // passed in beforehand, so the first events are not missed.
            QCoro::Task<tooling::ToolInstallOutcome> following = session.outcome(onEvent);
            const tooling::ToolInstallOutcome outcome = co_await std::move(following);
            // A failed clone and a cancelled one both give false, so the flow treats them alike:
            // nothing is expanded and nothing is reloaded.
            co_return outcome.state() == core::DeveloperToolInstallState::success;
        };
        // Returns at once, as if the dialog had been closed, and keeps what it was offered.
        options.dialogs.details = [this](core::WorkspaceProject, std::optional<QString>,
                                         QList<ui::ProjectToolState> launchers,
                                         ui::ProjectDetailsActions offered) -> QCoro::Task<void> {
            detailsLaunchers = launchers;
            detailsActions = offered;
            co_return;
        };
        // Gives out the current state of the bench's snapshot, so a change made by setInstalled()
        // counts from the next question on.
        options.host.snapshot = [this]() -> std::optional<core::DeveloperWorkspaceSnapshot> { return snapshot; };
        // Only notes the request. The snapshot stays as it is, so a project that has just been
        // cloned is still listed as needing a clone.
        options.host.restartWorkspaceSnapshot = [this](ui::SnapshotRestart how) -> QCoro::Task<void> {
            restarts << how;
            co_return;
        };
        // The real host would look for Git Bash on Windows. A fixed answer lets the refusal be
        // tested on any platform.
        options.host.ensureGitBashForWindows = [this]() -> QCoro::Task<bool> { co_return gitBashPresent; };
        options.host.activateDevSetupTab = [this](std::optional<QString> id) { devSetupActivations << id; };
        options.host.markExpanded = [this](QString id) { expanded << id; };
        options.host.openUrl = [this](QUrl url, QString label) { openedUrls << qMakePair(url, label); };
        options.host.snackBar = [this](QString text) { snackBars << text; };
        options.host.copyToClipboard = [](QString) {};
        actions = std::make_unique<ui::ProjectActions>(std::move(options));
    }

    // A bare repository at remotes/acme/shop/<name>.git with one commit on main.
    void makeRemote(const QString &name)
    {
        const QString bare = remotes() + QStringLiteral("/acme/shop/") + name + QStringLiteral(".git");
        QDir().mkpath(bare);
        runGit({"init", "--bare", "-q", "-b", "main", bare});
        // The seed folder lies outside the workspace root, so it cannot be taken for a finished
        // clone of the project.
        const QString work = rig.env.root() + QStringLiteral("/seed/") + name;
        QDir().mkpath(work);
        // A bare repository has no working tree to commit from, so the commit is made in an
        // ordinary one and then pushed.
        runGit({"init", "-q", "-b", "main", work});
        writeFile(work + QStringLiteral("/README.md"), "hello\n");
        runGit({"-C", work, "add", "README.md"});
        runGit({"-C", work, "commit", "-q", "-m", "first"});
        runGit({"-C", work, "push", "-q", bare, "main"});
    }

    // Builds the one test project and makes it the snapshot's only one. The result is a copy, so a
    // change to it, such as clearing the access level, does not reach the snapshot.
    core::WorkspaceProject project(core::WorkspaceHealth health = core::WorkspaceHealth::ready)
    {
        core::WorkspaceProject p;
        p.id = QStringLiteral("p-shop");
        p.name = QStringLiteral("Shop");
        p.slug = QStringLiteral("shop");
        p.organizationSlug = QStringLiteral("acme");
        // Having an access level is what makes the user a member. cloneGates clears it to reach
        // the membership dialog.
        p.accessLevel = QStringLiteral("developer");
        p.gitlabGroupPath = QStringLiteral("acme/shop");
        p.localPath = workspaceRoot() + QStringLiteral("/acme/shop");
        p.health = health;
        // A project that counts as cloned needs its folder to exist. For needsClone it is left
        // out, so that the clone creates it.
        if (health != core::WorkspaceHealth::needsClone)
            QDir().mkpath(p.localPath);
        snapshot.projects = {p};
        return p;
    }

    // Changes entries that are already there. An id that is not listed has no effect, so a new
    // tool has to be appended to the snapshot instead.
    void setInstalled(const QString &id, bool installed)
    {
        for (DeveloperToolStatus &status : snapshot.tools) {
            if (status.executable == id)
                status.installed = installed;
        }
    }

    // Expected messages are taken from the table the flows use, so a reworded text does not break
    // the tests.
    const ui::AppLocalizations &texts() const { return ui::AppLocalizations::of(window.get()); }
};

} // namespace

// Each test builds its own Bench, or one per block, so records and repositories do not carry over
// from one case to the next.
class TestProjectActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers the type before the first data slot runs, so the optional answer can be stored in
    // a row.
    void initTestCase() { qRegisterMetaType<std::optional<MissingDevToolsDialogResult>>(); }

    // The gates in front of a launch, and what follows it.
    void openProjectTool_data()
    {
        // The first four columns set up the case and the last five say what must follow: dialog
        // asked, chosen tool named in it, process started, developer setup opened, and the opening
        // recorded.
        QTest::addColumn<QString>("launchId");
        QTest::addColumn<bool>("projectLacksTools");
        QTest::addColumn<std::optional<MissingDevToolsDialogResult>>("answer");
        QTest::addColumn<int>("editorExit");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("launchToolRow");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<bool>("devSetup");
        QTest::addColumn<bool>("recorded");
        using R = MissingDevToolsDialogResult;
        const std::optional<R> none;
        QTest::newRow("installed tool, nothing missing")
            << "cursor" << false << none << 0 << false << false << true << false << true;
        // The process does start, but ends with 3. A non-zero exit counts as a failed launch, so
        // there is a snack bar and no record.
        QTest::newRow("tool fails to start")
            << "cursor" << false << none << 3 << false << false << true << false << false;
        // The snapshot calls "code" missing while a fake of it can be run, so proceeding anyway
        // leads to a real launch and a record.
        QTest::newRow("tool missing, proceed anyway")
            << "code" << false << std::optional<R>(R::proceedAnyway) << 0 << true << true << true << false << true;
        QTest::newRow("tool missing, open dev setup")
            << "code" << false << std::optional<R>(R::openDevSetup) << 0 << true << true << false << true << false;
        // Here the chosen tool is installed and fvm is not, so the dialog lists one project tool
        // and has no row for the launch tool.
        QTest::newRow("project lacks tools, dismissed")
            << "cursor" << true << std::optional<R>(R::dismissed) << 0 << true << false << false << false << false;
        // Closing the dialog without a choice has to end the same way as dismissing it.
        QTest::newRow("project lacks tools, tap outside")
            << "cursor" << true << none << 0 << true << false << false << false << false;
        // A tool the snapshot does not know is treated like one that is not installed, and the
        // user is asked.
        QTest::newRow("tool not in the snapshot") << "claude-desktop" << false << std::optional<R>(R::dismissed) << 0
                                                  << true << true << false << false << false;
    }
    void openProjectTool()
    {
        QFETCH(QString, launchId);
        QFETCH(bool, projectLacksTools);
        QFETCH(std::optional<MissingDevToolsDialogResult>, answer);
        QFETCH(int, editorExit);
        QFETCH(bool, asked);
        QFETCH(bool, launchToolRow);
        QFETCH(bool, launched);
        QFETCH(bool, devSetup);
        QFETCH(bool, recorded);
        // The bench comes before the fakes, so it looks up git while PATH is still the real one.
        Bench bench;
        FakeExecutables fakes;
        // Defined for every row, even where no launch is expected, so that a launch by mistake
        // would be recorded.
        fakes.define(launchId, FakeResponse::exit(editorExit));
        fakes.replacePath();
        const core::WorkspaceProject project = bench.project();
        // With fvm missing the project lacks a tool of its own, whatever is being launched.
        bench.setInstalled(QStringLiteral("fvm"), !projectLacksTools);
        bench.missingToolsAnswer = answer;

        awaitTask(bench.actions->openProjectTool(QStringLiteral("The Tool"), launchId, project));

        QCOMPARE(bench.missingToolsCalls.size(), asked ? 1 : 0);
        if (asked) {
            const ui::MissingDevToolsDialogInputs &inputs = bench.missingToolsCalls.first().inputs;
            // The label is passed only when the chosen tool itself is missing. A missing project
            // tool alone leaves it empty.
            QCOMPARE(inputs.launchToolLabel, launchToolRow ? std::optional<QString>("The Tool") : std::nullopt);
            QCOMPARE(inputs.tools.size(), projectLacksTools ? 1 : 0);
            QVERIFY(!inputs.forClone);
            // Opening may go on without the missing tools, so the dialog has to offer that choice.
            QVERIFY(inputs.allowProceedAnyway);
        }
        QCOMPARE(fakes.calls(launchId).size(), launched ? 1 : 0);
        // The project's folder is the last argument, after any options the tool needs.
        if (launched)
            QCOMPARE(fakes.calls(launchId).first().arguments.last(), project.localPath);
        QCOMPARE(bench.devSetupActivations,
                 devSetup ? QList<std::optional<QString>>{project.id} : QList<std::optional<QString>>{});
        // Started but not recorded describes the one row whose fake ends with a non-zero code.
        const bool failed = launched && !recorded;
        QCOMPARE(bench.snackBars,
                 failed ? QStringList{bench.texts().local_snackbar_open_failed("The Tool")} : QStringList{});
        // The key ends in the project's id, p-shop, so each project has its own record.
        QCOMPARE(bench.rig.keyValues.value(QStringLiteral("corvane_project_last_opened_p-shop")).has_value(), recorded);
        // Reloading follows the record: without a new opening time there is nothing to show.
        QCOMPARE(bench.restarts.size(), recorded ? 1 : 0);
        if (recorded) {
            // Only the opening time has changed, so the reload stays out of sight and does not
            // check the tools again.
            QVERIFY(bench.restarts.first().quiet);
            QVERIFY(bench.restarts.first().reuseTools);
        }
    }

    // Open on a card goes to the default tool; the details dialog's launchers to theirs.
    void chosenToolReachesTheLauncher_data()
    {
        // The four tools differ in what the bench knows of them: cursor and idea are installed,
        // code is not, and antigravity is not listed. The test evens this out before it opens
        // anything.
        QTest::addColumn<QString>("tool");
        for (const char *id : {"cursor", "idea", "code", "antigravity"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void chosenToolReachesTheLauncher()
    {
        QFETCH(QString, tool);
        Bench bench;
        FakeExecutables fakes;
        // All four can be run, so opening the wrong one would work and leave this tool's own count
        // at 0.
        for (const QString &id :
             {QStringLiteral("cursor"), QStringLiteral("idea"), QStringLiteral("code"), QStringLiteral("antigravity")})
            fakes.define(id, FakeResponse::exit(0));
        fakes.replacePath();
        bench.setInstalled(QStringLiteral("code"), true);
        // The fetched variable hides the helper of the same name, hence the leading colons.
        bench.snapshot.tools << ::tool(QStringLiteral("antigravity"), true);
        const core::WorkspaceProject project = bench.project();

        bench.defaultTool = tool;
        // Goes through the default tool, which the bench now answers with this row's choice.
        awaitTask(bench.actions->openProjectWithDefaultTool(project));
        QCOMPARE(fakes.calls(tool).size(), 1);
        QCOMPARE(fakes.calls(tool).first().arguments.last(), project.localPath);

        // The same tool through the details dialog's "Open with" group.
        awaitTask(bench.actions->showDetails(project));
        QVERIFY(bench.detailsActions);
        // The dialog must offer the complete set in its fixed order, not just the tools that are
        // installed.
        QCOMPARE(bench.detailsLaunchers, ui::projectToolsInDialogOrder());
        const auto chosen = std::find_if(bench.detailsLaunchers.cbegin(), bench.detailsLaunchers.cend(),
                                         [&](const ui::ProjectToolState &state) { return state.launchId == tool; });
        QVERIFY(chosen != bench.detailsLaunchers.cend());
        // This call gives nothing to await, so the second start is waited for below. The count
        // goes from 1 to 2, as the first came from the default tool.
        bench.detailsActions->launch(*chosen);
        QTRY_COMPARE(fakes.calls(tool).size(), 2);
        QCOMPARE(fakes.calls(tool).last().arguments.last(), project.localPath);
        // Every tool is installed here, so neither way may have asked about missing ones.
        QVERIFY(bench.missingToolsCalls.isEmpty());
    }

    // A second clone of the same project while the first runs is ignored; another project's is
    // not.
    void secondCloneOfTheSameProjectIsIgnored()
    {
        Bench bench;
        bench.makeRemote(QStringLiteral("app"));
        // Holds the first clone inside its list request, so it is certain to be running when the
        // second one is asked for.
        bench.holdCloneList = true;
        const core::WorkspaceProject project = bench.project(core::WorkspaceHealth::needsClone);

        // The task starts running when it is called and is kept here, so the test can act while it
        // is under way.
        QCoro::Task<bool> first = bench.actions->cloneProject(project);
        QTRY_COMPARE(bench.clonesStarted.size(), 1);
        QVERIFY(bench.actions->isCloning(project.id));
        // The refused call ends at once with false, although the first clone is still held.
        QCOMPARE(awaitTask(bench.actions->cloneProject(project)), false);
        QCOMPARE(bench.clonesStarted.size(), 1);
        // The guard comes before the token request, so the second call does not ask for a token
        // either.
        QCOMPARE(bench.tokensAskedFor.size(), 1);

        bench.cloneListReleased = true;
        // The task is moved into the wait because it cannot be copied. Its result is that of the
        // first clone.
        QVERIFY(awaitTask(std::move(first)));
        QVERIFY(!bench.actions->isCloning(project.id));
        // Once it has ended, the project can be cloned again (an update of its clones).
        QVERIFY(awaitTask(bench.actions->cloneProject(project)));
        // The refused call never counted, so the total is two: the first clone and the one after
        // it.
        QCOMPARE(bench.clonesStarted.size(), 2);
    }

    // Start, progress and end of a clone against real git, and what the window does after.
    void cloneOutcome_data()
    {
        // The failing row differs from the success only in that no bare repository is made, so git
        // itself reports the error.
        QTest::addColumn<bool>("remoteExists");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("success") << true << false << true;
        QTest::newRow("failure: no such repository") << false << false << false;
        QTest::newRow("cancelled") << true << true << false;
    }
    void cloneOutcome()
    {
        QFETCH(bool, remoteExists);
        QFETCH(bool, cancel);
        QFETCH(bool, succeeds);
        Bench bench;
        if (remoteExists)
            bench.makeRemote(QStringLiteral("app"));
        bench.cancelOnFirstEvent = cancel;
        // Only the cancelled row is held, so that the clone cannot finish before the cancel has
        // been asked for.
        bench.holdCloneList = cancel;
        const core::WorkspaceProject project = bench.project(core::WorkspaceHealth::needsClone);

        QCoro::Task<bool> cloning = bench.actions->cloneProject(project);
        if (cancel) {
            // The cancel is sent from within the first event, so once an event is recorded the
            // request has been made and the list can be let through.
            QTRY_VERIFY(!bench.cloneEvents.isEmpty());
            bench.cloneListReleased = true;
        }
        QCOMPARE(awaitTask(std::move(cloning)), succeeds);

        // One title means that the progress dialog was opened once, whatever the outcome.
        QCOMPARE(bench.cloneTitles, QStringList{bench.texts().local_clone_project_title("Shop")});
        QCOMPARE(bench.tokensAskedFor.size(), 1);
        // Even a clone that fails or is cancelled has to report more than a single event.
        QVERIFY(bench.cloneEvents.size() >= 2);
        // The repository "app" is cloned into a folder of that name inside the project's path.
        // Nothing may be left there after a failure or a cancel.
        QCOMPARE(QFileInfo::exists(project.localPath + QStringLiteral("/app/.git")), succeeds);
        QCOMPARE(bench.expanded, succeeds ? QStringList{project.id} : QStringList{});
        QCOMPARE(bench.restarts.size(), succeeds ? 1 : 0);
        // After a clone the reload is a visible one, unlike the quiet reload after opening a tool.
        if (succeeds)
            QVERIFY(!bench.restarts.first().quiet);
        // The mark has to go after every outcome, or the project could not be cloned again.
        QVERIFY(!bench.actions->isCloning(project.id));
    }

    // Opening a project that is not on this computer clones it first; a clone that does not
    // succeed launches nothing.
    void openNeedsCloneFirst()
    {
        Bench bench;
        FakeExecutables fakes;
        fakes.define(QStringLiteral("cursor"), FakeResponse::exit(0));
        const core::WorkspaceProject project = bench.project(core::WorkspaceHealth::needsClone);
        // No remote: the clone fails.
        awaitTask(bench.actions->openProjectWithDefaultTool(project));
        // The clone was tried, so what kept the tool from starting is its failure and not an
        // earlier gate.
        QCOMPARE(bench.clonesStarted.size(), 1);
        QCOMPARE(fakes.calls(QStringLiteral("cursor")).size(), 0);
        QVERIFY(bench.restarts.isEmpty());
    }

    // A failing token request ends the clone with its message on a snack bar and false; nothing
    // is thrown out of the flow and no clone starts.
    void gitTokenFailureIsReported_data()
    {
        // The messages are German while the window is English, which shows that they reach the
        // snack bar unchanged.
        QTest::addColumn<QString>("message");
        QTest::newRow("not signed in") << "Nicht angemeldet.";
        QTest::newRow("backend refused") << "GitLab Token konnte nicht vorbereitet werden (HTTP 502).";
    }
    void gitTokenFailureIsReported()
    {
        QFETCH(QString, message);
        Bench bench;
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is therefore kept in the task and rises when the flow awaits it, not when it
        // calls the function.
        bench.resolveToken = [message](QString) -> QCoro::Task<std::optional<QString>> {
            throw core::BackendRequestException(message);
            co_return std::nullopt;
        };
        const core::WorkspaceProject project = bench.project(core::WorkspaceHealth::needsClone);
        // Starts as true, so the false checked below has to come from the flow.
        bool result = true;
        // An exception that escapes is caught here and reported as a plain test failure, with a
        // text that says what went wrong.
        try {
            result = awaitTask(bench.actions->cloneProject(project));
        } catch (...) {
            QFAIL("the clone flow let an exception out");
        }
        QVERIFY(!result);
        QCOMPARE(bench.snackBars, QStringList{message});
        // The token is asked for before the clone starts, so after its failure neither the service
        // nor the progress dialog may have been used.
        QVERIFY(bench.clonesStarted.isEmpty());
        QVERIFY(bench.cloneTitles.isEmpty());
        QVERIFY(!bench.actions->isCloning(project.id));
    }

    // The gates before a clone, in their order.
    void cloneGates()
    {
        {
            // Not a member: the membership dialog, its action opens the project's edit page, and
            // nothing is cloned.
            Bench bench;
            core::WorkspaceProject project = bench.project(core::WorkspaceHealth::needsClone);
            // Without an access level the user is not a member of the project.
            project.accessLevel.reset();
            bench.membershipAnswer = true;
            QVERIFY(!awaitTask(bench.actions->cloneProject(project)));
            QCOMPARE(bench.membershipCalls, QStringList{"Shop"});
            QCOMPARE(bench.openedUrls.size(), 1);
            QVERIFY(bench.openedUrls.first().first.toString().endsWith(QStringLiteral("/projects/p-shop/edit")));
            // The membership gate comes before the token, so a refusal makes no request.
            QVERIFY(bench.tokensAskedFor.isEmpty());
            QVERIFY(!bench.actions->isCloning(project.id));
        }
        {
            Bench bench;
            // Stands for a computer without Git Bash. The clone has to stop there, again without
            // asking for a token.
            bench.gitBashPresent = false;
            const core::WorkspaceProject project = bench.project(core::WorkspaceHealth::needsClone);
            QVERIFY(!awaitTask(bench.actions->cloneProject(project)));
            QVERIFY(bench.tokensAskedFor.isEmpty());
        }
        {
            // Missing tools: the clone variant of the dialog; its setup answer opens the
            // developer setup for the project.
            Bench bench;
            bench.setInstalled(QStringLiteral("fvm"), false);
            bench.missingToolsAnswer = MissingDevToolsDialogResult::openDevSetup;
            const core::WorkspaceProject project = bench.project(core::WorkspaceHealth::needsClone);
            QVERIFY(!awaitTask(bench.actions->cloneProject(project)));
            QCOMPARE(bench.missingToolsCalls.size(), 1);
            // The clone variant also carries the project's name, which the next line checks.
            QVERIFY(bench.missingToolsCalls.first().inputs.forClone);
            QCOMPARE(bench.missingToolsCalls.first().inputs.projectName, std::optional<QString>("Shop"));
            // The setup is opened for this project, so its id is passed on and the tab can be
            // filtered by it.
            QCOMPARE(bench.devSetupActivations, QList<std::optional<QString>>{project.id});
            QVERIFY(bench.tokensAskedFor.isEmpty());
            // A clone that ends at a gate must not leave the project marked as running.
            QVERIFY(!bench.actions->isCloning(project.id));
        }
    }

    // Terminal and file manager failures end on their snack bars.
    void localPathFailures()
    {
        Bench bench;
        FakeExecutables fakes;
        // On Linux folders are opened through xdg-open. Any non-zero exit counts as a failure to
        // open.
        fakes.define(QStringLiteral("xdg-open"), FakeResponse::exit(4));
        // With PATH replaced the flow finds this fake and not the desktop's own program, so no
        // file manager appears.
        fakes.replacePath();
        const core::WorkspaceProject project = bench.project();
        awaitTask(bench.actions->openInFileManager(project.localPath));
        QCOMPARE(bench.snackBars, QStringList{ui::LocalClientMessages::openInFileManagerFailureMessage(bench.texts())});
    }
};

// Provides main() with an application object, which the widgets need. The generated code for the
// class is included below because the class is defined in this source file.
QTEST_MAIN(TestProjectActions)
#include "tst_project_actions.moc"
