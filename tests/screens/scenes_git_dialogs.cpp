/*
 * Adds pictures of the Git setup and GitLab token dialogs in configured, incomplete, waiting and
 * failed states. A GitSetupState holds the answers and says how the loads end, and sources() turns
 * it into the functions that the dialogs receive. load() maps the chosen outcome to a coroutine
 * that returns, waits or throws. Adding a scene only describes it: the dialog opens when the
 * prepare function runs, and a fixed clock keeps the token's remaining time the same on any day.
 */
#include "scenes.h"

#include "platform/app_error.h"
#include "tooling/git/git_texts.h"
#include "ui/dev_setup/git_dialogs/git_setup_dialog.h"
#include "ui/dev_setup/git_dialogs/gitlab_token_dialog.h"
#include "ui/shell/corvane_app.h"

#include <QCoroSignal>
#include <QDateTime>

namespace {

using tooling::GitConnectionStatus;
using tooling::GitlabCliConnectionStatus;
namespace git_texts = tooling::git_texts;

QDateTime sceneNow()
{
    return QDateTime(QDate(2026, 3, 1), QTime(12, 0));
}

// A load that never finishes: the picture shows its waiting state.
class NeverOpens : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void opened();
};

NeverOpens *neverOpens()
{
    // Created once and kept for the whole process, so a coroutine waiting on the signal does not
    // lose its sender. Nothing here emits opened().
    static NeverOpens *gate = new NeverOpens;
    return gate;
}

template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

template <typename T>
QCoro::Task<T> waitingForever()
{
    co_await qCoro(neverOpens(), &NeverOpens::opened);
    co_return T{};
}

template <typename T>
QCoro::Task<T> failing()
{
    // The co_return below is unreachable but makes this function a coroutine. The exception is
    // therefore stored in the task and reaches whoever awaits it, instead of being thrown at the
    // call.
    throw platform::AppError(QStringLiteral("Nicht angemeldet."));
    co_return T{};
}

QCoro::Task<void> provided()
{
    co_return;
}

enum class Load { ready, pending, failed };

template <typename T>
std::function<QCoro::Task<T>()> load(Load how, T value)
{
    // This lambda is not a coroutine itself; it hands on the task of one. The value is passed as a
    // parameter, so the coroutine has its own copy and does not depend on the lambda's captures.
    return [how, value]() -> QCoro::Task<T> {
        if (how == Load::pending)
            return waitingForever<T>();
        if (how == Load::failed)
            return failing<T>();
        return ready(value);
    };
}

struct GitSetupState
{
    Load identityLoad = Load::ready;
    core::GitIdentity identity{QStringLiteral("Dev Eloper"), QStringLiteral("dev@example.test")};
    // Drives both the Git and the GitLab status load, so one setting serves both dialogs.
    Load tokenLoad = Load::ready;
    GitConnectionStatus token{QString(), true, true,
                              git_texts::tokenValidForBefore + QStringLiteral("29 Tage") +
                                  git_texts::tokenValidForAfter,
                              sceneNow().addDays(29).addSecs(3600)};
    GitlabCliConnectionStatus gitlab{true, true, true, git_texts::cliConnectionUsable,
                                     sceneNow().addDays(29).addSecs(3600)};
};

ui::GitTokenSources sources(const GitSetupState &state)
{
    ui::GitTokenSources sources;
    sources.loadIdentity = load(state.identityLoad, state.identity);
    sources.loadGitTokenStatus = load(state.tokenLoad, state.token);
    sources.loadGitlabTokenStatus = load(state.tokenLoad, state.gitlab);
    sources.provideToken = [] { return provided(); };
    sources.workspaceRoot = [] { return QStringLiteral("C:\\Users\\dev\\Documents\\application-corvane"); };
    sources.clock = [] { return sceneNow(); };
    return sources;
}

Scene gitSetupScene(const QString &name, GitSetupState state)
{
    Scene scene;
    scene.name = name;
    // The state is captured by value because prepare runs after this function has returned.
    scene.prepare = [state](UiRig &, ui::CorvaneApp &app) {
        ui::openGitSetupDialog(app.navigator(), sources(state));
        UiRig::settle(50);
    };
    return scene;
}

Scene gitlabTokenScene(const QString &name, GitSetupState state)
{
    Scene scene;
    scene.name = name;
    scene.prepare = [state](UiRig &, ui::CorvaneApp &app) {
        ui::openGitlabTokenDialog(app.navigator(), sources(state));
        UiRig::settle(50);
    };
    return scene;
}

} // namespace

void addGitDialogScenes(QList<Scene> &scenes)
{
    scenes << gitSetupScene(QStringLiteral("git-setup"), {});

    GitSetupState notConfigured;
    // A name without an e-mail address makes the identity incomplete.
    notConfigured.identity = core::GitIdentity{QStringLiteral("Dev Eloper"), QString()};
    notConfigured.token = GitConnectionStatus{QString(), false, false, git_texts::missingGitToken, std::nullopt};
    scenes << gitSetupScene(QStringLiteral("git-setup-not-configured"), notConfigured);

    GitSetupState loading;
    // Only the identity waits; both token statuses still arrive at once.
    loading.identityLoad = Load::pending;
    scenes << gitSetupScene(QStringLiteral("git-setup-loading"), loading);

    GitSetupState checking;
    checking.tokenLoad = Load::pending;
    scenes << gitSetupScene(QStringLiteral("git-setup-token-checking"), checking);

    GitSetupState failed;
    failed.tokenLoad = Load::failed;
    scenes << gitSetupScene(QStringLiteral("git-setup-token-failed"), failed);

    GitSetupState invalid;
    invalid.token = GitConnectionStatus{QString(), true, false, git_texts::tokenInvalid, std::nullopt};
    scenes << gitSetupScene(QStringLiteral("git-setup-token-invalid"), invalid);

    scenes << gitlabTokenScene(QStringLiteral("gitlab-token"), {});

    GitSetupState missing;
    missing.gitlab = GitlabCliConnectionStatus{false, false, false, git_texts::missingGitlabToken, std::nullopt};
    scenes << gitlabTokenScene(QStringLiteral("gitlab-token-missing"), missing);

    // The states from the Git scenes fit here because tokenLoad also governs
    // loadGitlabTokenStatus.
    scenes << gitlabTokenScene(QStringLiteral("gitlab-token-checking"), checking);
    scenes << gitlabTokenScene(QStringLiteral("gitlab-token-failed"), failed);
}

#include "scenes_git_dialogs.moc"
