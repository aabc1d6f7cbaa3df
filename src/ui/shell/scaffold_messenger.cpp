/*
 * Queues snack bars and shows them one at a time at the bottom of a window. showSnackBar() wraps
 * the request in a controller and puts it at the back of the queue; showNext() takes the front
 * one, builds its frame and starts its timer. The timeout, an explicit close() and
 * hideCurrentSnackBar() all end in the controller's close(), which calls back into finish() to
 * free the slot and bring up the next bar.
 */
#include "ui/shell/scaffold_messenger.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace ui {

SnackBarController::SnackBarController(QObject *parent)
    : QObject(parent)
{
}

std::chrono::milliseconds SnackBarController::displayDuration() const
{
    return m_request.duration;
}

void SnackBarController::close()
{
    if (m_state == State::closed)
        return;
    // Set before anything is emitted or called back, so a second close() from a slot returns at
    // once.
    m_state = State::closed;
    if (m_timer)
        m_timer->stop();
    if (m_frame) {
        m_frame->hide();
        m_frame->deleteLater();
    }
    if (m_request.content && !m_frame)
        m_request.content->deleteLater(); // never shown: still ours
    // Slots of closed() run before finish(), so the messenger's current() still returns this
    // controller there.
    Q_EMIT closed();
    if (m_onClose)
        m_onClose(this);
    deleteLater();
}

ScaffoldMessenger::ScaffoldMessenger(QWidget *window, Options options)
    : QObject(window)
    , m_window(window)
    , m_options(options)
{
    window->installEventFilter(this);
}

SnackBarController *ScaffoldMessenger::showSnackBar(SnackBarRequest request)
{
    auto *controller = new SnackBarController(this);
    // Resolved here rather than at display, so displayDuration() already gives the real time while
    // the bar waits.
    if (request.duration.count() <= 0)
        request.duration = m_options.defaultDuration;
    if (request.content)
        request.content->hide();
    controller->m_request = std::move(request);
    controller->m_onClose = [this](SnackBarController *c) { finish(c); };
    // Queued even when nothing is showing; showNext() then takes it straight back out, unless
    // older ones wait ahead of it.
    m_waiting.push_back(controller);
    if (!m_current)
        showNext();
    return controller;
}

void ScaffoldMessenger::hideCurrentSnackBar()
{
    if (m_current)
        m_current->close();
}

void ScaffoldMessenger::finish(SnackBarController *controller)
{
    if (controller == m_current) {
        m_current = nullptr;
        // The next one follows on a later turn, so a caller that hides the current bar and
        // shows its own sees its own next.
        QTimer::singleShot(0, this, [this] {
            // A showSnackBar() call in between may have filled the slot already.
            if (!m_current)
                showNext();
        });
        return;
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (*it == controller) {
            m_waiting.erase(it);
            break;
        }
    }
}

void ScaffoldMessenger::showNext()
{
    // Entries are QPointers, so a controller deleted while waiting leaves a null to skip.
    while (!m_waiting.empty() && !m_waiting.front())
        m_waiting.pop_front();
    if (m_waiting.empty() || !m_window)
        return;
    SnackBarController *controller = m_waiting.front();
    m_waiting.pop_front();
    m_current = controller;

    auto *frame = new QFrame(m_window);
    frame->setObjectName(QStringLiteral("corvaneSnackBar"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    if (controller->m_request.content) {
        layout->addWidget(controller->m_request.content);
        controller->m_request.content->show();
    } else {
        auto *label = new QLabel(frame);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setText(controller->m_request.text);
        layout->addWidget(label);
    }
    controller->m_frame = frame;
    controller->m_state = SnackBarController::State::visible;
    controller->m_timer = new QTimer(controller);
    controller->m_timer->setSingleShot(true);
    connect(controller->m_timer, &QTimer::timeout, controller, &SnackBarController::close);
    controller->m_timer->start(controller->m_request.duration);
    place();
    frame->show();
    frame->raise();
    Q_EMIT controller->shown();
}

void ScaffoldMessenger::place()
{
    if (!m_current || !m_current->m_frame || !m_window)
        return;
    QWidget *frame = m_current->m_frame;
    // At most 560 wide with 16 on each side: a window of 400 gives 368, one of 1000 gives 560
    // starting at x 220.
    const int width = qMin(560, m_window->width() - 32);
    const int height = frame->heightForWidth(width) > 0 ? frame->heightForWidth(width) : frame->sizeHint().height();
    frame->setGeometry((m_window->width() - width) / 2, m_window->height() - height - m_options.bottomMargin, width,
                       height);
}

bool ScaffoldMessenger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace ui
