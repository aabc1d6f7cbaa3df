#include "scenes.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <memory>

namespace {

// A sign-in whose browser could not be opened leaves the session's error for the banner.
void failSignIn(UiRig &rig, ui::CorvaneApp &)
{
    rig.backend.serveOidcConfig();
    FakeBrowser browser(FakeBrowser::Behaviour::failToOpen);
    awaitTask(core::di.get<core::AuthSessionService>().startSignIn());
}

} // namespace

void addSignInScenes(QList<Scene> &scenes)
{
    Scene signIn;
    signIn.name = QStringLiteral("sign-in");
    signIn.route = ui::AppRoutes::signIn;
    signIn.rig.signedIn = false;
    scenes << signIn;

    Scene narrow = signIn;
    narrow.name = QStringLiteral("sign-in-narrow");
    narrow.size = QSize(440, 720);
    narrow.prepare = failSignIn;
    scenes << narrow;

    Scene error = signIn;
    error.name = QStringLiteral("sign-in-error");
    error.prepare = failSignIn;
    scenes << error;

    Scene busy = signIn;
    busy.name = QStringLiteral("sign-in-busy");
    busy.prepare = [](UiRig &rig, ui::CorvaneApp &) {
        rig.backend.serveOidcConfig();
        // The browser never comes back: the button stays busy for the picture. Both live on
        // to the end of the program, as an abandoned sign-in would.
        auto *browser = new FakeBrowser(FakeBrowser::Behaviour::neverReturn);
        Q_UNUSED(browser);
        auto *pending = new QCoro::Task<bool>(core::di.get<core::AuthSessionService>().startSignIn());
        Q_UNUSED(pending);
        UiRig::settle(300);
    };
    scenes << busy;
}
