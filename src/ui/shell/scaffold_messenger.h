#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>

class QTimer;

namespace ui {

struct SnackBarRequest
{
    // Shown as plain text when no content is given.
    QString text;
    // Own content (ownership passes to the snack bar); takes the place of the text.
    QWidget *content = nullptr;
    // Zero: the messenger's default display time.
    std::chrono::milliseconds duration{0};
};

// One requested snack bar: waiting, visible or closed. closed() fires once, whatever closed it.
class SnackBarController : public QObject
{
    Q_OBJECT

public:
    bool isVisible() const { return m_state == State::visible; }
    bool isClosed() const { return m_state == State::closed; }
    // How long it stays once shown (the messenger's default when the request gave none).
    std::chrono::milliseconds displayDuration() const;
    // The text of a snack bar without content of its own.
    QString text() const { return m_request.text; }
    void close();

Q_SIGNALS:
    void shown();
    void closed();

private:
    friend class ScaffoldMessenger;
    enum class State { waiting, visible, closed };
    explicit SnackBarController(QObject *parent);

    State m_state = State::waiting;
    SnackBarRequest m_request;
    QPointer<QWidget> m_frame;
    QTimer *m_timer = nullptr;
    std::function<void(SnackBarController *)> m_onClose;
};

struct ScaffoldMessengerOptions
{
    std::chrono::milliseconds defaultDuration{4000};
    std::chrono::milliseconds bottomNotificationDuration{5000};
    int bottomMargin = 24;
};

// The snack-bar host of one window: floating bars at its bottom, one at a time, in the order
// they were asked for.
class ScaffoldMessenger : public QObject
{
    Q_OBJECT

public:
    using Options = ScaffoldMessengerOptions;

    explicit ScaffoldMessenger(QWidget *window, Options options = {});

    SnackBarController *showSnackBar(SnackBarRequest request);
    void hideCurrentSnackBar();

    SnackBarController *current() const { return m_current; }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }
    const Options &options() const { return m_options; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNext();
    void finish(SnackBarController *controller);
    void place();

    QPointer<QWidget> m_window;
    Options m_options;
    QPointer<SnackBarController> m_current;
    std::deque<QPointer<SnackBarController>> m_waiting;
};

} // namespace ui
