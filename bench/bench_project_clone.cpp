// A project of 20 small local repositories cloned through the clone session, against the same
// 20 cloned by a plain loop of "git clone". The session's own work (status checks, steps,
// events, the credential helper) should stay within 10 % of git's.
#include "platform/process_runner.h"
#include "tooling/clone/project_clone_session.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kRepositories = 20;

// Blocks until git ends, up to 60 seconds, so the plain loop clones strictly one after another.
// Git inherits this process's environment, including the configuration main sets up.
bool git(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(60000);
    return process.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString remotes = root.filePath(QStringLiteral("remotes"));
    QFile config(root.filePath(QStringLiteral(".gitconfig")));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("[user]\n\tname = Bench\n\temail = bench@example.com\n[init]\n\tdefaultBranch = "
                                "main\n[url \"file://%1/\"]\n\tinsteadOf = https://gitlab.test/\n")
                     .arg(remotes)
                     .toUtf8());
    config.close();
    // Set before the first git call. Together the two variables keep the user's and the machine's
    // own git settings from influencing either side.
    qputenv("GIT_CONFIG_GLOBAL", config.fileName().toLocal8Bit());
    qputenv("GIT_CONFIG_NOSYSTEM", "1");

    const QString seed = root.filePath(QStringLiteral("seed"));
    // One commit in this seed is pushed to all the bare repositories, so every clone has the same
    // small content.
    git({"init", "-q", "-b", "main", seed});
    QFile readme(seed + QStringLiteral("/README.md"));
    readme.open(QIODevice::WriteOnly);
    readme.write("bench\n");
    readme.close();
    git({"-C", seed, "add", "README.md"});
    git({"-C", seed, "commit", "-q", "-m", "first"});
    core::ProjectCloneRepositoriesPayload payload;
    // The group path and the names below have to match the folders under `remotes`, here
    // group/repo-0.git and so on.
    payload.gitlabGroupPath = QStringLiteral("group");
    for (int i = 0; i < kRepositories; ++i) {
        const QString bare = remotes + QStringLiteral("/group/repo-%1.git").arg(i);
        git({"init", "-q", "--bare", "-b", "main", bare});
        git({"-C", seed, "push", "-q", bare, "main"});
        core::ProjectCloneRepository repository;
        repository.name = QStringLiteral("repo-%1").arg(i);
        payload.repositories.append(repository);
    }

    // Plain loop.
    const QString plain = root.filePath(QStringLiteral("plain"));
    // git -C changes into this folder before cloning, so it must exist.
    QDir().mkpath(plain);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRepositories; ++i) {
        git({"-C", plain, "clone", "-q", "-b", "main", "--",
             QStringLiteral("https://gitlab.test/group/repo-%1.git").arg(i), QStringLiteral("repo-%1").arg(i)});
    }
    const qint64 plainMs = timer.elapsed();

    // The session.
    tooling::ToolingContext context{std::make_shared<platform::SystemProcessRunner>(), std::chrono::seconds(15),
                                    nullptr};
    tooling::ExecutableResolver resolve(context);
    tooling::ProjectCloneOptions options;
    // Answers from the payload in memory, so the session's time contains no request for the list.
    options.loadCloneRepositories = [payload](QString) -> QCoro::Task<tooling::CloneListOutcome> {
        tooling::CloneListOutcome outcome;
        outcome.payload = payload;
        co_return outcome;
    };
    // Must be the address the insteadOf rule rewrites; with another one the clones would leave the
    // local disk.
    options.loadGitlabWebOrigin = []() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> origin = QStringLiteral("https://gitlab.test");
        co_return origin;
    };
    tooling::ProjectCloneService service(context, resolve, options);
    core::WorkspaceProject project;
    project.id = QStringLiteral("bench");
    project.localPath = root.filePath(QStringLiteral("session"));

    // Restarted before the session is created, so starting it counts towards its time.
    timer.restart();
    const tooling::ToolInstallSession session = service.cloneProjectGroup(project, QStringLiteral("token"));
    QEventLoop loop;
    QString finalMessage;
    // The first callback keeps the text of the final event, and the second ends the loop when the
    // progress stream closes. The printed message shows how the session ended, which the time
    // alone does not tell.
    session.progress->listen(
        [&finalMessage](const tooling::ToolInstallProgress &event) {
            if (event.isFinal())
                finalMessage = event.message;
        },
        [&loop](const std::optional<QString> &) { loop.quit(); });
    loop.exec();
    const qint64 sessionMs = timer.elapsed();

    QTextStream out(stdout);
    // A ratio of 1.10 means the session took a tenth longer than plain git, for example 1100 ms
    // against 1000. A plain time of 0 ms prints 0 instead of dividing by it.
    out << "repositories: " << kRepositories << "\n"
        << "plain git clone loop: " << plainMs << " ms\n"
        << "cloneProjectGroup:    " << sessionMs << " ms (" << finalMessage << ")\n"
        << "ratio: " << (plainMs > 0 ? double(sessionMs) / double(plainMs) : 0.0) << " (target <= 1.10)\n";
    return 0;
}
