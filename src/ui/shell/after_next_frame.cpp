#include "ui/shell/after_next_frame.h"

#include <QBasicTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

namespace ui {

namespace {

// Waits for the exposure of the widget's window and goes with the widget.
class FrameWait : public QObject
{
public:
    FrameWait(QWidget *widget, QWindow *window, std::function<void()> then, std::chrono::milliseconds longest)
        : QObject(widget)
        , m_window(window)
        , m_then(std::move(then))
    {
        if (m_window)
            m_window->installEventFilter(this);
        m_longest.start(int(longest.count()), this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Seen before the window handles it: the widgets are painted in that handling, and the
        // step queued here runs after it.
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
            ready();
        return false;
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_longest.timerId())
            ready();
    }

private:
    void ready()
    {
        if (m_ready)
            return;
        m_ready = true;
        m_longest.stop();
        if (m_window)
            m_window->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            const std::function<void()> then = std::move(m_then);
            deleteLater();
            then();
        });
    }

    QPointer<QWindow> m_window;
    std::function<void()> m_then;
    QBasicTimer m_longest;
    bool m_ready = false;
};

} // namespace

void afterNextFrame(QWidget *widget, std::function<void()> then, std::chrono::milliseconds longest)
{
    if (!widget || !then)
        return;
    QWindow *window = widget->window()->windowHandle();
    if (!widget->isVisible() || (window && window->isExposed())) {
        QTimer::singleShot(0, widget, std::move(then));
        return;
    }
    new FrameWait(widget, window, std::move(then), longest);
}

} // namespace ui
