/*
 * Builds the card that asks the user to confirm Docker Desktop and wraps it in a coroutine that
 * lasts as long as the dialog. The coroutine puts the card into the dialog host and ties its
 * closeRequested signal to the dialog handle. The card closes nothing itself, it only emits the
 * signal. The coroutine waits on the handle and not on the card.
 */
#include "ui/dev_setup/dialog_parts/docker_desktop_confirm_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/dialog_card_layout.h"
#include "ui/kit/flow_layout.h"
#include "ui/l10n/app_localizations.h"

#include <QPushButton>

namespace ui {

namespace {

constexpr int kMaxWidth = 480;

} // namespace

DockerDesktopConfirmDialog::DockerDesktopConfirmDialog(const AppLocalizations &t, DockerDesktopRevealer reveal,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-docker-desktop-confirm"));
    DialogCardLayout card(this, kMaxWidth);
    auto *close = new DialogCloseIconButton([this] { Q_EMIT closeRequested(); });
    close->setObjectName(QStringLiteral("local-docker-desktop-confirm-close"));
    card.addHeader({.title = t.local_docker_desktop_confirm_title(),
                    .titleIdentifier = QStringLiteral("local-docker-desktop-confirm-title"),
                    .close = close});
    card.addBody(t.local_docker_desktop_confirm_body(), QStringLiteral("local-docker-desktop-confirm-body"), 12);

    FlowLayout *buttons = card.addButtons(20);
    auto *gotIt = new QPushButton(t.local_docker_desktop_confirm_continue());
    gotIt->setObjectName(QStringLiteral("local-docker-desktop-confirm-continue"));
    gotIt->setAccessibleName(t.local_docker_desktop_confirm_continue());
    gotIt->setProperty("corvaneButton", QStringLiteral("text"));
    gotIt->setCursor(Qt::PointingHandCursor);
    gotIt->setMinimumHeight(36);
    buttons->addWidget(gotIt);
    // Nothing connects this button to closeRequested, so a press leaves the dialog open.
    buttons->addWidget(makeOpenDockerDesktopButton(t, std::move(reveal)));
    connect(gotIt, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
}

QCoro::Task<void> showDockerDesktopConfirmDialog(QPointer<DialogHost> host, DockerDesktopRevealer reveal)
{
    // The guarded pointer is null once the host is destroyed, and host->parent() below would then
    // have no object to work on.
    if (!host)
        co_return;
    auto *content = new DockerDesktopConfirmDialog(AppLocalizations::of(host->parent()), std::move(reveal));
    DialogOptions options;
    options.identifier = QStringLiteral("local-docker-desktop-confirm-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    // With the handle as context object the connection ends when the handle is destroyed, so the
    // lambda cannot run on a dead pointer.
    QObject::connect(content, &DockerDesktopConfirmDialog::closeRequested, handle, [handle] { handle->close(); });
    co_await dialogResult(QPointer<DialogHandle>(handle));
}

} // namespace ui
