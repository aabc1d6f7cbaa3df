#pragma once

#include "platform/http/common_fields.h"
#include "platform/http/http_message.h"

#include <cstddef>

namespace platform::http {

// Gathers header fields from libhttp-parser's field and value callbacks, which may cut a name
// or a value into several pieces when it spans two reads. A field joins the headers once the
// next field begins or the head ends.
class HeaderCollector
{
public:
    void field(Headers &into, const char *at, size_t length)
    {
        if (m_inValue)
            flush(into);
        // Room for a browser's usual fields at once, rather than the list growing field by field.
        if (into.isEmpty() && m_field.isEmpty())
            into.reserve(16);
        appendPiece(m_field, at, length);
    }

    void value(const char *at, size_t length)
    {
        m_inValue = true;
        appendPiece(m_value, at, length);
    }

    // The head has ended (or a new message begins): the last field joins the headers.
    void flush(Headers &into)
    {
        if (!m_field.isEmpty())
            into.append(std::exchange(m_field, {}), std::exchange(m_value, {}));
        reset();
    }

    void reset()
    {
        m_field.clear();
        m_value.clear();
        m_inValue = false;
    }

    // A name or value almost always comes in one piece: made at its size, it skips append's
    // checks and growth, and a common one is shared from static storage instead. Should a second
    // piece follow, append copies the shared text first.
    static void appendPiece(QByteArray &into, const char *at, size_t length)
    {
        if (!into.isEmpty()) {
            into.append(at, qsizetype(length));
            return;
        }
        into = commonFieldText(QByteArrayView(at, qsizetype(length)));
        if (into.isNull())
            into = QByteArray(at, qsizetype(length));
    }

private:
    QByteArray m_field;
    QByteArray m_value;
    bool m_inValue = false;
};

} // namespace platform::http
