#include "scenes.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "platform/url_opener.h"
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
    struct PendingSignIn
    {
        std::unique_ptr<FakeBrowser> browser;
        std::unique_ptr<QCoro::Task<bool>> task;
    };
    const auto pending = std::make_shared<PendingSignIn>();
    busy.prepare = [pending](UiRig &rig, ui::CorvaneApp &) {
        rig.backend.serveOidcConfig();
        // The browser does not come back yet: the button stays busy for the picture.
        pending->browser = std::make_unique<FakeBrowser>(FakeBrowser::Behaviour::neverReturn);
        pending->task = std::make_unique<QCoro::Task<bool>>(core::di.get<core::AuthSessionService>().startSignIn());
        UiRig::settle(300);
    };
    // Then it comes back without a code, so the sign-in ends while its session is still there.
    busy.finish = [pending](UiRig &, ui::CorvaneApp &) {
        pending->browser->setBehaviour(FakeBrowser::Behaviour::withoutCode);
        platform::UrlOpener::open(pending->browser->opened.value(0));
        awaitTask(std::move(*pending->task));
        pending->task.reset();
        pending->browser.reset();
    };
    scenes << busy;
}
