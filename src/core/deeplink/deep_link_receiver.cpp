#include "core/deeplink/deep_link_receiver.h"

#include <QMetaMethod>
#include <QTimer>

namespace core {

bool DeepLinkReceiver::hasSubscriber() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&DeepLinkReceiver::linkReceived));
}

void DeepLinkReceiver::deliverLink(const QString &link)
{
    // Behind links still waiting for their delivery, a new one waits too, so the order holds.
    if (m_waiting.isEmpty() && hasSubscriber()) {
        Q_EMIT linkReceived(link);
        return;
    }
    m_waiting.append(link);
    while (m_waiting.size() > kMaxWaitingLinks)
        m_waiting.removeFirst();
}

void DeepLinkReceiver::connectNotify(const QMetaMethod &signal)
{
    QObject::connectNotify(signal);
    if (signal != QMetaMethod::fromSignal(&DeepLinkReceiver::linkReceived) || m_waiting.isEmpty() ||
        m_deliveryScheduled)
        return;
    // Not from inside connect(): the subscriber has not even got its connection back yet.
    m_deliveryScheduled = true;
    QTimer::singleShot(0, this, [this] { deliverWaiting(); });
}

void DeepLinkReceiver::deliverWaiting()
{
    m_deliveryScheduled = false;
    // A subscriber may drop its connection while a link is handed on; the rest wait again.
    while (!m_waiting.isEmpty() && hasSubscriber())
        Q_EMIT linkReceived(m_waiting.takeFirst());
}

} // namespace core
