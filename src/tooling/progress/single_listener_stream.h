#pragma once

#include "core/logger.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tooling {

// A single-listener stream of events. What is added before anyone listens is held, so listening
// late loses nothing. Delivery always comes from the event loop, never from inside add() or
// listen(), one event after the other in the order added, and then exactly one end.
//
// Shared by the producer and the consumer through std::shared_ptr; a delivery that is due keeps
// the stream alive until it has run, so dropping every handle never loses the end.
//
// `Traits::listenerFailedLog` is the log line for a listener that raised.
template <typename Event, typename Traits>
class SingleListenerStream : public QObject, public std::enable_shared_from_this<SingleListenerStream<Event, Traits>>
{
public:
    using EventHandler = std::function<void(const Event &event)>;
    // Called once after the last event; with the error's text when the stream ended with one.
    using EndHandler = std::function<void(const std::optional<QString> &error)>;
    // For listeners that only need to know that the stream ended.
    using PlainEndHandler = std::function<void()>;

    static std::shared_ptr<SingleListenerStream> create()
    {
        // deleteLater: the last reference may go while the stream is delivering or while Qt is
        // still handling one of its events.
        return std::shared_ptr<SingleListenerStream>(new SingleListenerStream(),
                                                     [](SingleListenerStream *stream) { stream->deleteLater(); });
    }

    // Producer side. Whatever comes after the end is dropped.
    void add(const Event &event)
    {
        if (m_closed || m_subscriptionCancelled)
            return;
        m_pending.push_back(event);
        scheduleDelivery();
    }
    void close() { end(std::nullopt); }
    void closeWithError(const QString &errorText) { end(errorText); }
    bool isClosed() const { return m_closed; }

    // Consumer side. Only the first listen is accepted: later ones return false and never hear
    // anything. With a context the subscription ends quietly when the context is destroyed,
    // so a dialog that closes stops listening.
    bool listen(EventHandler onEvent, EndHandler onEnd = {})
    {
        if (m_listened)
            return false;
        m_listened = true;
        m_onEvent = std::move(onEvent);
        m_onEnd = std::move(onEnd);
        scheduleDelivery();
        return true;
    }
    bool listen(EventHandler onEvent, PlainEndHandler onEnd)
    {
        EndHandler ended;
        if (onEnd)
            ended = [onEnd = std::move(onEnd)](const std::optional<QString> &) { onEnd(); };
        return listen(std::move(onEvent), std::move(ended));
    }
    bool listen(QObject *context, EventHandler onEvent, EndHandler onEnd = {})
    {
        if (m_listened)
            return false;
        if (context) {
            m_hasContext = true;
            m_context = context;
            m_contextConnection = connect(context, &QObject::destroyed, this, [this] { cancelSubscription(); });
        }
        return listen(std::move(onEvent), std::move(onEnd));
    }
    // Stops listening for good; what is still held is dropped.
    void cancelSubscription()
    {
        if (!m_listened || m_subscriptionCancelled)
            return;
        m_subscriptionCancelled = true;
        m_pending.clear();
        releaseListener();
    }
    bool hasBeenListenedTo() const { return m_listened; }

private:
    SingleListenerStream() = default;

    void end(std::optional<QString> error)
    {
        if (m_closed)
            return;
        m_closed = true;
        m_error = std::move(error);
        scheduleDelivery();
    }

    bool subscriptionActive() const
    {
        return m_listened && !m_subscriptionCancelled && !m_endDelivered && (!m_hasContext || m_context);
    }

    void scheduleDelivery()
    {
        if (m_deliveryScheduled || !subscriptionActive())
            return;
        if (m_pending.empty() && !m_closed)
            return;
        m_deliveryScheduled = true;
        // The strong reference keeps the stream (and so the end) alive until the delivery has
        // run, even when producer and consumer have both let go of it.
        QMetaObject::invokeMethod(
            this, [self = this->shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
    }

    void reportListenerFailure() const
    {
        core::BvLogger::error(QString::fromUtf8(Traits::listenerFailedLog), std::current_exception());
    }

    void deliver()
    {
        m_deliveryScheduled = false;
        // Handlers may drop the last outside reference, add events, cancel or listen again;
        // every turn of the loop looks at the state afresh.
        const auto keepAlive = this->shared_from_this();
        while (subscriptionActive()) {
            if (!m_pending.empty()) {
                const Event event = std::move(m_pending.front());
                m_pending.pop_front();
                // A copy: the handler may end the subscription, which destroys the stored one.
                const EventHandler onEvent = m_onEvent;
                if (!onEvent)
                    continue;
                try {
                    onEvent(event);
                } catch (...) {
                    reportListenerFailure();
                }
                continue;
            }
            if (m_closed) {
                m_endDelivered = true;
                // Released before the call so that nothing the handler owns outlives the
                // stream's end, and a handler that drops its session cannot be called again.
                EndHandler onEnd = std::move(m_onEnd);
                releaseListener();
                if (onEnd) {
                    try {
                        onEnd(m_error);
                    } catch (...) {
                        reportListenerFailure();
                    }
                }
            }
            break;
        }
    }

    void releaseListener()
    {
        if (m_contextConnection)
            disconnect(m_contextConnection);
        m_context = nullptr;
        // Moved out first: destroying a handler may destroy what it captured, which may call back.
        EventHandler onEvent = std::move(m_onEvent);
        EndHandler onEnd = std::move(m_onEnd);
        m_onEvent = nullptr;
        m_onEnd = nullptr;
    }

    std::deque<Event> m_pending;
    std::optional<QString> m_error;
    bool m_closed = false;
    bool m_listened = false;
    bool m_subscriptionCancelled = false;
    bool m_endDelivered = false;
    bool m_deliveryScheduled = false;
    bool m_hasContext = false;
    QPointer<QObject> m_context;
    QMetaObject::Connection m_contextConnection;
    EventHandler m_onEvent;
    EndHandler m_onEnd;
};

} // namespace tooling
