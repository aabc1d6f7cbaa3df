#include "tooling/install_queue/tool_install_task_broadcast.h"

namespace tooling {

ToolInstallTaskBroadcast::ToolInstallTaskBroadcast(QObject *parent)
    : QObject(parent)
{
}

ToolInstallTaskBroadcast::~ToolInstallTaskBroadcast()
{
    for (const auto &[id, subscriber] : m_subscribers) {
        if (subscriber->contextConnection)
            disconnect(subscriber->contextConnection);
    }
}

ToolInstallTaskBroadcast::SubscriptionId ToolInstallTaskBroadcast::listen(QObject *context, Listener listener)
{
    const SubscriptionId id = m_nextId++;
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->listener = std::move(listener);
    if (context) {
        subscriber->hasContext = true;
        subscriber->context = context;
        subscriber->contextConnection =
            connect(context, &QObject::destroyed, this, [this, id] { cancelSubscription(id); });
    }
    m_subscribers.emplace(id, std::move(subscriber));
    return id;
}

void ToolInstallTaskBroadcast::cancelSubscription(SubscriptionId id)
{
    const auto it = m_subscribers.find(id);
    if (it == m_subscribers.end())
        return;
    if (it->second->contextConnection)
        disconnect(it->second->contextConnection);
    m_subscribers.erase(it);
}

void ToolInstallTaskBroadcast::publish(const ToolInstallTaskPtr &task)
{
    // The receivers are fixed here, at the event: the posted calls below are all that a later
    // delivery looks at. Weak, so that a cancelled subscription (or a gone broadcast) is not
    // called any more.
    for (const auto &[id, subscriber] : m_subscribers) {
        QObject *target = subscriber->hasContext ? subscriber->context.data() : this;
        if (!target)
            continue;
        QMetaObject::invokeMethod(
            target,
            [weak = std::weak_ptr<Subscriber>(subscriber), task] {
                const auto alive = weak.lock();
                if (!alive)
                    return;
                // A copy: the listener may cancel its own subscription.
                const Listener listener = alive->listener;
                if (listener)
                    listener(task);
            },
            Qt::QueuedConnection);
    }
}

} // namespace tooling
