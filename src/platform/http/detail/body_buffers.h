#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <chrono>
#include <memory>
#include <vector>

class QTimer;

namespace platform::http::detail {

// Large answer bodies' buffers, kept for the next answers of a client's pool. A fresh buffer of
// a MiB is memory the system hands out anew: allocators give blocks that large back to the
// system when they are freed (on Windows always, with glibc once its heap has grown), and every
// page of the next one is faulted in again while the answer is read into it. That cost more
// than the reading and the parsing together. So the pool keeps a share of each large body it
// hands out, and once every reader has let go of its share, the next answer of a known length
// that fits is read into that buffer instead.
//
// Readers are free to keep a body as long as they like: a buffer still shared is never taken.
// One that writes into a body it was given copies it first (Qt's sharing), as it would anyway.
// What is kept stays within a budget and goes once it has not been used for `holdTime`.
class BodyBuffers
{
public:
    struct Limits
    {
        // Smaller bodies come from the allocator's own free lists, which is as cheap.
        qsizetype smallest = 128 * 1024;
        // All kept buffers together; a single one of more than half of it is never kept.
        qsizetype budget = 16 * 1024 * 1024;
        std::chrono::milliseconds holdTime{4000};
    };

    BodyBuffers();
    explicit BodyBuffers(Limits limits);
    ~BodyBuffers();
    BodyBuffers(const BodyBuffers &) = delete;
    BodyBuffers &operator=(const BodyBuffers &) = delete;

    // An empty buffer with room for `size` bytes: a kept one nobody reads any more when one is
    // large enough (the smallest such), a new one otherwise.
    QByteArray take(qsizetype size);
    // Keeps a share of a body just handed out, to be taken again once its readers let go.
    void keep(const QByteArray &body);
    void clear();
    // The room of the buffers kept, shared or not.
    qsizetype heldBytes() const;

private:
    struct Kept
    {
        QByteArray buffer;
        QDeadlineTimer expiry;
    };
    void dropExpired();

    Limits m_limits;
    std::vector<Kept> m_kept; // oldest first
    qsizetype m_held = 0;
    std::unique_ptr<QTimer> m_timer; // made with the first buffer kept
};

} // namespace platform::http::detail
