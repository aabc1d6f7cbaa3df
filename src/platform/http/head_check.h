#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace platform::http {

// libhttp-parser as Debian builds it is the lenient one: it takes a bare LF or CR for a line
// end, folded lines, any four bytes after the version's "H", and one- or two-digit statuses.
// A peer that reads such a head otherwise than we do is how requests are smuggled and pooled
// connections poisoned, so the parsers refuse a head unless these hold as well.
enum class StartLine { request, response };

// Why a complete head (start line to the empty line that ends it) is not one to act on, or null
// when it is sound: every line ends in CR LF and none is folded; the start line names exactly
// HTTP/1.0 or HTTP/1.1, and an answer's a three-digit status of 100 to 999. Empty lines before
// the start line are allowed, as they are between pipelined requests.
const char *headFlaw(QByteArrayView head, StartLine kind);

// The bytes of a head that arrives in more than one read, kept until it is whole. A head that
// comes in one read is checked where it lies and never copied.
class HeadBytes
{
public:
    // Takes one read's bytes of the head; `ended` when the head ends with them. Why the head is
    // unsound once it is whole, or null.
    const char *take(QByteArrayView bytes, bool ended, StartLine kind)
    {
        if (!ended) {
            m_partial.append(bytes.data(), bytes.size());
            return nullptr;
        }
        if (m_partial.isEmpty())
            return headFlaw(bytes, kind);
        m_partial.append(bytes.data(), bytes.size());
        const char *flaw = headFlaw(m_partial, kind);
        m_partial.clear();
        return flaw;
    }

    void reset() { m_partial.clear(); }

private:
    QByteArray m_partial;
};

} // namespace platform::http
