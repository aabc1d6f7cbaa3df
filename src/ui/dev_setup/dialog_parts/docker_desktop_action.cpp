/*
 * Makes the button that brings Docker Desktop forward, together with its default action, which
 * starts the workspace service's task on a click and drops the result.
 */
#include "ui/dev_setup/dialog_parts/docker_desktop_action.h"

#include "core/di.h"
#include "tooling/developer_workspace_service.h"
#include "ui/dev_setup/dialog_parts/palette_button.h"
#include "ui/l10n/app_localizations.h"

#include <QCoreApplication>
#include <QCoroTask>

namespace ui {

DockerDesktopRevealer defaultDockerDesktopRevealer()
{
    return [] {
        // Asked on each run, not when the revealer is made, so a service registered later is still
        // found.
        if (!core::di.isRegistered<tooling::DeveloperWorkspaceService>())
            return;
        // Nobody waits for it (it reports a failed start as false); the application holds the
        // continuation for as long as it runs.
        QCoro::Task<bool> reveal = core::di.get<tooling::DeveloperWorkspaceService>().revealDockerDesktopOnWindows();
        QCoro::connect(std::move(reveal), QCoreApplication::instance(), [](bool) {});
    };
}

QPushButton *makeOpenDockerDesktopButton(const AppLocalizations &t, DockerDesktopRevealer reveal, QWidget *parent)
{
    auto *button = new PaletteButton(t.local_docker_desktop_confirm_open(), PaletteButton::Look::filled,
                                     &AppColorPalette::primary, QStringLiteral("open_in_new"), parent);
    button->setObjectName(QStringLiteral("local-docker-desktop-open"));
    button->setAccessibleName(t.local_docker_desktop_confirm_open());
    // Filled in before the lambda takes it, so the click can call reveal without a check.
    if (!reveal)
        reveal = defaultDockerDesktopRevealer();
    // The button is also the context object, so the connection and the stored revealer go away
    // with it.
    QObject::connect(button, &QPushButton::clicked, button, [reveal = std::move(reveal)] { reveal(); });
    return button;
}

} // namespace ui
