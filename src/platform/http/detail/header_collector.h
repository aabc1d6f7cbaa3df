#pragma once

#include "platform/http/detail/common_fields.h"
#include "platform/http/http_message.h"

#include <cstddef>
#include <cstring>

namespace platform::http::detail {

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
        // The lenient parser lets a space through in a name, which is how "Transfer-Encoding :"
        // became framing to it and an unknown field to everyone reading the name; it refuses
        // every other byte that is not a token's.
        if (std::memchr(at, ' ', length) != nullptr)
            m_flaw = "a field name that is not a token";
        // Room for a browser's usual fields at once, rather than the list growing field by field.
        if (into.isEmpty() && m_field.isEmpty())
            into.reserve(16);
        appendPiece(m_field, at, length);
    }

    void value(const char *at, size_t length)
    {
        // The parser checks a value's bytes after the first one only.
        if (!m_inValue && length > 0 && isControl(at[0]))
            m_flaw = "a field value with a control byte";
        m_inValue = true;
        appendPiece(m_value, at, length);
    }

    // The head has ended (or a new message begins): the last field joins the headers.
    void flush(Headers &into)
    {
        if (!m_field.isEmpty())
            into.append(std::exchange(m_field, {}), std::exchange(m_value, {}));
        m_field.clear();
        m_value.clear();
        m_inValue = false;
    }

    void reset()
    {
        m_field.clear();
        m_value.clear();
        m_inValue = false;
        m_flaw = nullptr;
    }

    // Why a field of the head so far must not be acted on, or null.
    const char *flaw() const { return m_flaw; }

    static bool isControl(char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; }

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
    const char *m_flaw = nullptr;
};

} // namespace platform::http::detail
