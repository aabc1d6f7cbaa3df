#include "scenes.h"

#include "ui/brand/local_client_shell.h"
#include "ui/l10n/app_localizations.h"
#include "ui/startup/startup_messages.h"
#include "ui/startup/startup_texts.h"

// The start-up screen is the launch view under a status line that its steps change; each
// picture holds one of those lines (the real screen would move on at once).
void addStartupScenes(QList<Scene> &scenes)
{
    Scene preparing;
    preparing.name = QStringLiteral("startup-preparing");
    preparing.route = ui::AppRoutes::startup;
    preparing.rig.signedIn = false;
    preparing.routes.insert(ui::AppRoutes::startup, [](QWidget *parent) {
        return new ui::LocalClientLaunchBody(ui::AppLocalizations::of(parent).local_startup_preparing(), parent);
    });
    scenes << preparing;

    Scene checking = preparing;
    checking.name = QStringLiteral("startup-checking-tool");
    checking.routes.insert(ui::AppRoutes::startup, [](QWidget *parent) {
        return new ui::LocalClientLaunchBody(ui::checkingToolText(QStringLiteral("Docker Desktop")), parent);
    });
    scenes << checking;
}
