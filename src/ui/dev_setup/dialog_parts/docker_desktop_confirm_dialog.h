#pragma once

#include "ui/dev_setup/dialog_parts/docker_desktop_action.h"
#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace ui {

class AppLocalizations;

// Asks the user to finish Docker Desktop's own confirmation window (licence, WSL set-up), after
// which the installation goes on by itself. "Got it" and the close icon close it; "Open Docker
// Desktop" brings Docker Desktop to the front and leaves it open.
class DockerDesktopConfirmDialog : public QWidget
{
    Q_OBJECT

public:
    DockerDesktopConfirmDialog(const AppLocalizations &t, DockerDesktopRevealer reveal = {}, QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();
};

// Shows the confirmation over the window (a tap outside dismisses it) and completes when it
// has closed, however that happened.
QCoro::Task<void> showDockerDesktopConfirmDialog(QPointer<DialogHost> host, DockerDesktopRevealer reveal = {});

} // namespace ui
