#pragma once

#include "ui/dev_setup/dialog_parts/docker_desktop_action.h"

#include <QWidget>

namespace ui {

class AppLocalizations;

// Shown inside a progress dialog while the installation waits for the user to confirm Docker
// Desktop: a primary-tinted box with the same title, text and "Open Docker Desktop" button as
// the confirmation.
class DockerDesktopWaitingBanner : public QWidget
{
    Q_OBJECT

public:
    explicit DockerDesktopWaitingBanner(const AppLocalizations &t, DockerDesktopRevealer reveal = {},
                                        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ui
