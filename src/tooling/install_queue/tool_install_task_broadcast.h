#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace tooling {

class ToolInstallTask;
using ToolInstallTaskPtr = std::shared_ptr<ToolInstallTask>;

// A broadcast of tasks: every publication reaches the listeners subscribed at the moment it is
// published, later, from the event loop, in the order published. Whoever subscribes afterwards
// does not hear it, and nothing is replayed; a listener that cancels, or whose context is
// destroyed, before the delivery hears nothing more. Never closed.
//
// Each listener is called from a posted call of its own, so a listener that throws leaves the
// others alone; it is meant to catch its own errors, and the application's event handler
// reports what escapes.
class ToolInstallTaskBroadcast : public QObject
{
    Q_OBJECT

public:
    using Listener = std::function<void(const ToolInstallTaskPtr &task)>;
    using SubscriptionId = quint64;

    explicit ToolInstallTaskBroadcast(QObject *parent = nullptr);
    ~ToolInstallTaskBroadcast() override;

    // With a context, the subscription ends when the context is destroyed.
    SubscriptionId listen(QObject *context, Listener listener);
    SubscriptionId listen(Listener listener) { return listen(nullptr, std::move(listener)); }
    void cancelSubscription(SubscriptionId id);
    int listenerCount() const { return int(m_subscribers.size()); }

    void publish(const ToolInstallTaskPtr &task);

private:
    struct Subscriber
    {
        QPointer<QObject> context;
        bool hasContext = false;
        Listener listener;
        QMetaObject::Connection contextConnection;
    };

    std::map<SubscriptionId, std::shared_ptr<Subscriber>> m_subscribers;
    SubscriptionId m_nextId = 1;
};

} // namespace tooling
