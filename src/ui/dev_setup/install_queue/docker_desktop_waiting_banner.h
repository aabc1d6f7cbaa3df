#pragma once

#include <QFrame>

namespace ui {

// Shown while an installation waits for the user to confirm Docker Desktop's own window: what
// to do, and a button that brings Docker Desktop to the front.
class DockerDesktopWaitingBanner : public QFrame
{
    Q_OBJECT

public:
    explicit DockerDesktopWaitingBanner(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ui
