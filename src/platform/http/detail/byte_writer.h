#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace platform::http::detail {

// The decimal digits of a number, on the stack. QByteArray::number goes through Qt's general
// number formatting and a buffer of its own, which for the two or three numbers of every message
// head cost more than copying the rest of it.
class Decimal
{
public:
    explicit Decimal(qint64 value)
        : m_size(qsizetype(std::to_chars(m_digits, m_digits + sizeof m_digits, value).ptr - m_digits))
    {
    }
    QByteArrayView view() const { return QByteArrayView(m_digits, m_size); }

private:
    char m_digits[24];
    qsizetype m_size;
};

// Copies the pieces of a message into one buffer sized up front. QByteArray::append asks for
// every piece whether the buffer must be detached, grown or copied from itself; for a head of a
// few dozen pieces that cost more than the copying. A size given too small is not a fault: the
// buffer then grows as append would grow it.
class ByteWriter
{
public:
    explicit ByteWriter(qsizetype size)
        : m_out(size, Qt::Uninitialized)
    {
    }

    ByteWriter &operator<<(QByteArrayView piece)
    {
        if (piece.isEmpty())
            return *this;
        if (m_out.size() - m_used < piece.size())
            m_out.resize(std::max(m_out.size() * 2, m_used + piece.size()));
        std::memcpy(m_out.data() + m_used, piece.data(), size_t(piece.size()));
        m_used += piece.size();
        return *this;
    }
    ByteWriter &operator<<(char c) { return *this << QByteArrayView(&c, 1); }

    // What was written; the room not used is cut off.
    QByteArray take()
    {
        m_out.truncate(m_used);
        return std::move(m_out);
    }

private:
    QByteArray m_out;
    qsizetype m_used = 0;
};

} // namespace platform::http::detail
