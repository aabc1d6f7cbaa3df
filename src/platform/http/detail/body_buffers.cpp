/*
 * Recycles the memory of large byte arrays: keep() stores an extra share of a body with an expiry,
 * and take() moves one out again once its reference count shows no other holder. A single-shot
 * timer drops shares left too long, and m_held counts the kept capacity against the budget.
 */
#include "platform/http/detail/body_buffers.h"

#include <QTimer>

#include <algorithm>

namespace platform::http::detail {

BodyBuffers::BodyBuffers()
    : BodyBuffers(Limits{})
{
}

BodyBuffers::BodyBuffers(Limits limits)
    : m_limits(limits)
{
}

BodyBuffers::~BodyBuffers() = default;

QByteArray BodyBuffers::take(qsizetype size)
{
    if (size >= m_limits.smallest) {
        // Best fit, so that a small request does not use up a large buffer: with 150, 256 and 1024
        // KiB free, a request for 200 KiB gets the 256 KiB one.
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            // Only the kept share left: no reader sees these bytes any more.
            if (it->buffer.isDetached() && it->buffer.capacity() >= size &&
                (best == m_kept.end() || it->buffer.capacity() < best->buffer.capacity()))
                best = it;
        }
        if (best != m_kept.end()) {
            QByteArray buffer = std::move(best->buffer);
            m_held -= buffer.capacity();
            m_kept.erase(best);
            buffer.resize(0); // keeps the room; clear() would free it
            return buffer;
        }
    }
    QByteArray buffer;
    buffer.reserve(size);
    return buffer;
}

void BodyBuffers::keep(const QByteArray &body)
{
    const qsizetype room = body.capacity();
    if (room < m_limits.smallest || room > m_limits.budget / 2)
        return;
    m_kept.push_back(Kept{body, QDeadlineTimer(m_limits.holdTime)});
    m_held += room;
    // The oldest go first. The new entry is at most half the budget, so it survives: with 16 MiB,
    // a third buffer of 6 MiB makes 18, and dropping the first leaves 12.
    while (m_held > m_limits.budget) {
        m_held -= m_kept.front().buffer.capacity();
        m_kept.erase(m_kept.begin());
    }
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { dropExpired(); });
    }
    // A running timer was set for an earlier entry; restarting it here would put off expiry with
    // each new buffer.
    if (!m_timer->isActive())
        m_timer->start(m_limits.holdTime);
}

void BodyBuffers::dropExpired()
{
    const auto expired = [](const Kept &kept) { return kept.expiry.hasExpired(); };
    for (const Kept &kept : m_kept) {
        if (expired(kept))
            m_held -= kept.buffer.capacity();
    }
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(), expired), m_kept.end());
    // The oldest left is the first to expire.
    if (!m_kept.empty())
        m_timer->start(std::chrono::milliseconds(std::max<qint64>(m_kept.front().expiry.remainingTime(), 1)));
}

void BodyBuffers::clear()
{
    m_kept.clear();
    m_held = 0;
    if (m_timer)
        m_timer->stop();
}

qsizetype BodyBuffers::heldBytes() const
{
    return m_held;
}

} // namespace platform::http::detail
