#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QProgressBar;
class QVariantAnimation;

namespace ui {

class SnackBarController;

// The content of the bottom notification: the message, an "Open" button and a bar that counts
// the display time down.
class CorvaneBottomNotification : public QWidget
{
    Q_OBJECT

public:
    CorvaneBottomNotification(const QString &message, const QString &openLabel, std::chrono::milliseconds duration,
                              QWidget *parent = nullptr);

    double countdownValue() const;

Q_SIGNALS:
    void openRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QProgressBar *m_countdown;
    QVariantAnimation *m_animation;
    bool m_started = false;
};

// Shows the bottom notification through the root snack-bar host and returns its controller;
// returns null and shows nothing while that host does not exist. "Open" hides the notification
// first, then calls onOpen; onClosed runs once when it has closed, whatever closed it.
SnackBarController *showCorvaneBottomNotification(const QString &message, std::function<void()> onOpen,
                                                  std::function<void()> onClosed = {});

} // namespace ui
