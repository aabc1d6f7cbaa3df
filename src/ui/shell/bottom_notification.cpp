/*
 * Shows a message with an open button and a shrinking bar through the root snack-bar host. The
 * display time comes from the host's options and goes to both the bar's animation and the host, so
 * the two use the same length. A click on the button is passed on as openRequested, whose handler
 * closes the notification and then calls the caller's function.
 */
#include "ui/shell/bottom_notification.h"

#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/scaffold_messenger.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ui {

namespace {
// Fine steps let the bar shrink smoothly; countdownValue() divides them out again.
constexpr int kCountdownSteps = 1000;
}

CorvaneBottomNotification::CorvaneBottomNotification(const QString &message, const QString &openLabel,
                                                     std::chrono::milliseconds duration, QWidget *parent)
    : QWidget(parent)
    , m_countdown(new QProgressBar(this))
    , m_animation(new QVariantAnimation(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout();
    auto *text = new QLabel(this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(message);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setObjectName(QStringLiteral("corvaneBottomNotificationMessage"));
    auto *open = new QPushButton(openLabel, this);
    open->setProperty("corvaneButton", QStringLiteral("text"));
    open->setObjectName(QStringLiteral("corvaneBottomNotificationOpen"));
    open->setAccessibleName(openLabel);
    row->addWidget(text, 1, Qt::AlignTop);
    row->addWidget(open, 0, Qt::AlignTop);
    column->addLayout(row);
    m_countdown->setRange(0, kCountdownSteps);
    m_countdown->setValue(kCountdownSteps);
    m_countdown->setTextVisible(false);
    m_countdown->setFixedHeight(3);
    column->addWidget(m_countdown);
    m_animation->setStartValue(kCountdownSteps);
    m_animation->setEndValue(0);
    m_animation->setDuration(static_cast<int>(duration.count()));
    // The bar is the context object, so the connection ends with it and the animation cannot write
    // to a destroyed bar.
    connect(m_animation, &QVariantAnimation::valueChanged, m_countdown,
            [this](const QVariant &value) { m_countdown->setValue(value.toInt()); });
    connect(open, &QPushButton::clicked, this, &CorvaneBottomNotification::openRequested);
}

double CorvaneBottomNotification::countdownValue() const
{
    // The cast comes before the division: a bar at 250 gives 0.25, where whole-number division
    // would give 0.
    return static_cast<double>(m_countdown->value()) / kCountdownSteps;
}

void CorvaneBottomNotification::showEvent(QShowEvent *event)
{
    // The countdown runs from the moment the content is first shown, not from the request.
    if (!m_started) {
        // Set once and never reset, so hiding and showing the content again does not restart the
        // countdown.
        m_started = true;
        m_animation->start();
    }
    QWidget::showEvent(event);
}

SnackBarController *showCorvaneBottomNotification(const QString &message, std::function<void()> onOpen,
                                                  std::function<void()> onClosed)
{
    ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState();
    if (!messenger)
        return nullptr;
    const std::chrono::milliseconds duration = messenger->options().bottomNotificationDuration;
    // Stays empty when there is no root app to take the translation from.
    QString openLabel;
    if (CorvaneApp *app = rootCorvaneApp())
        openLabel = app->localizations().local_action_open();
    auto *content = new CorvaneBottomNotification(message, openLabel, duration);
    SnackBarController *controller = messenger->showSnackBar({QString(), content, duration});
    // The controller is the context object, so a click has no effect once it is gone. The guarded
    // pointer lets the handler check it without keeping it alive.
    QObject::connect(content, &CorvaneBottomNotification::openRequested, controller,
                     [notification = QPointer<SnackBarController>(controller), onOpen] {
                         if (notification)
                             notification->close();
                         if (onOpen)
                             onOpen();
                     });
    // An empty onClosed, the default, is not connected, because calling an empty std::function
    // throws.
    if (onClosed)
        QObject::connect(controller, &SnackBarController::closed, controller, [onClosed] { onClosed(); });
    return controller;
}

} // namespace ui
