/*
 * Adds pictures of the organization switcher: as opened, with a search text, and with a search
 * meant to find nothing. openSwitcher() starts the dialog and returns it once it can be found
 * under the app, so the scenes can type into its search field.
 */
#include "scenes.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "support/await_task.h"
#include "ui/organization/organization_switcher_dialog.h"
#include "ui/shell/corvane_app.h"

#include <QLineEdit>

namespace {

// Opens the switcher over the current route and waits until it is there.
ui::OrganizationSwitcherDialog *openSwitcher(ui::CorvaneApp &app)
{
    // Left running: the picture is taken while the dialog is open.
    auto *pending = new QCoro::Task<std::optional<QString>>(
        ui::showOrganizationSwitcherDialog(QPointer<QWidget>(&app), &core::di.get<core::AuthSessionService>()));
    Q_UNUSED(pending);
    // Looks up to 100 times and settles between tries, since the dialog need not exist right after
    // the call.
    for (int i = 0; i < 100; ++i) {
        if (auto *dialog = app.findChild<ui::OrganizationSwitcherDialog *>())
            return dialog;
        UiRig::settle(20);
    }
    // Reached when the dialog did not appear; the search scenes then skip their input.
    return nullptr;
}

} // namespace

void addOrganizationScenes(QList<Scene> &scenes)
{
    Scene switcher;
    switcher.name = QStringLiteral("organization-switcher");
    switcher.prepare = [](UiRig &, ui::CorvaneApp &app) {
        // Awaited before the switcher opens, so the dialog starts with o2 already selected.
        awaitTask(core::di.get<core::AuthSessionService>().selectOrganization(QStringLiteral("o2")));
        openSwitcher(app);
    };
    scenes << switcher;

    // Copies the scene but replaces prepare, so o2 is not selected here.
    Scene search = switcher;
    search.name = QStringLiteral("organization-switcher-search");
    search.prepare = [](UiRig &, ui::CorvaneApp &app) {
        if (ui::OrganizationSwitcherDialog *dialog = openSwitcher(app))
            dialog->searchField()->setText(QStringLiteral("dev"));
    };
    scenes << search;

    Scene none = switcher;
    none.name = QStringLiteral("organization-switcher-no-results");
    none.prepare = [](UiRig &, ui::CorvaneApp &app) {
        if (ui::OrganizationSwitcherDialog *dialog = openSwitcher(app))
            dialog->searchField()->setText(QStringLiteral("zzz"));
    };
    scenes << none;
}
