/*
 * Turns byte counts into a fraction, queues installation events for a listener and checks failure
 * markers. On the stream, listen(), push() and close() only record state and request a delivery;
 * deliver() runs later from a zero-delay timer and is where the callbacks are called.
 */
#include "core/update/app_update_models.h"

#include "core/logger.h"
#include "core/update/update_texts.h"
#include "platform/ordered_json.h"

#include <QTimer>

#include <algorithm>

namespace core {

std::optional<double> AppUpdateProgress::progress() const
{
    if (totalBytes < 1)
        return std::nullopt;
    // More bytes than announced still give a full bar: 150 received of 100 clamps to 100 and
    // returns 1.0.
    const qint64 clamped = std::clamp<qint64>(receivedBytes, 0, totalBytes);
    return static_cast<double>(clamped) / static_cast<double>(totalBytes);
}

void AppUpdateProgressStream::listen(Listener onEvent, std::function<void()> onClosed)
{
    if (m_listening)
        return;
    m_listening = true;
    m_onEvent = std::move(onEvent);
    m_onClosed = std::move(onClosed);
    scheduleDelivery();
}

void AppUpdateProgressStream::push(const AppUpdateProgress &event)
{
    if (m_closeRequested)
        return;
    m_pending.append(event);
    scheduleDelivery();
}

void AppUpdateProgressStream::close()
{
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    scheduleDelivery();
}

void AppUpdateProgressStream::scheduleDelivery()
{
    if (!m_listening || m_scheduled)
        return;
    m_scheduled = true;
    // shared_from_this() throws std::bad_weak_ptr when no shared_ptr owns the stream.
    QTimer::singleShot(0, this, [self = shared_from_this()] { self->deliver(); });
}

void AppUpdateProgressStream::deliver()
{
    // Cleared before the loop, so a push from inside a listener can schedule again. The loop
    // already takes that event, and the extra run then finds nothing left to do.
    m_scheduled = false;
    // A listener may throw; it must neither stop later events nor escape into the event loop.
    while (!m_pending.isEmpty()) {
        // Copied out and removed before the call, so a listener that pushes cannot invalidate the
        // event it is reading.
        const AppUpdateProgress event = m_pending.takeFirst();
        m_delivered.append(event);
        if (m_onEvent) {
            try {
                m_onEvent(event);
            } catch (...) {
                BvLogger::error(QStringLiteral("[AppUpdate] progress listener failed"), std::current_exception());
            }
        }
    }
    if (m_closeRequested && !m_closedDelivered) {
        m_closedDelivered = true;
        if (m_onClosed) {
            try {
                m_onClosed();
            } catch (...) {
                BvLogger::error(QStringLiteral("[AppUpdate] progress listener failed"), std::current_exception());
            }
        }
    }
}

AppUpdateCancelledException::AppUpdateCancelledException()
    : platform::AppError(update_texts::cancelled)
{
}

std::optional<AppUpdateFailureInfo> AppUpdateFailureInfo::fromMarker(const QByteArray &content)
{
    const std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(content);
    if (!json || !json->isObject())
        return std::nullopt;
    // A missing key passes, but a present one must have the right type: "exitCode": "5" is a
    // string and rejects the whole marker.
    const auto absentOr = [&](const QString &key, auto &&isType) {
        return !json->contains(key) || isType(json->value(key));
    };
    const auto isNumber = [](const platform::OrderedJson &v) { return v.isNumber(); };
    const auto isString = [](const platform::OrderedJson &v) { return v.isString(); };
    if (!absentOr(QStringLiteral("exitCode"), isNumber) || !absentOr(QStringLiteral("message"), isString) ||
        !absentOr(QStringLiteral("installLog"), isString) || !absentOr(QStringLiteral("timestamp"), isString))
        return std::nullopt;
    return AppUpdateFailureInfo{};
}

} // namespace core
