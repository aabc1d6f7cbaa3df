#include "platform/http/head_check.h"

#include <cstring>

namespace platform::http {

namespace {

const char *const kBadLineEnd = "a line of the head does not end in CR LF";
const char *const kFolded = "a folded header line";
const char *const kBadVersion = "not HTTP/1.0 or HTTP/1.1";
const char *const kBadStatus = "the status is not three digits from 100 to 999";

const char *find(const char *from, const char *end, char c)
{
    return from < end ? static_cast<const char *>(std::memchr(from, c, size_t(end - from))) : nullptr;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The start line without its CR LF.
const char *startLineFlaw(const char *begin, const char *end, StartLine kind)
{
    const qsizetype length = end - begin;
    if (kind == StartLine::request) {
        // The parser has read method, target and a version of the form H????D.D at the end.
        const char *version = end - 9;
        return length >= 9 && std::memcmp(version, " HTTP/1.", 8) == 0 && (version[8] == '0' || version[8] == '1')
            ? nullptr
            : kBadVersion;
    }
    if (length < 12 || std::memcmp(begin, "HTTP/1.", 7) != 0 || (begin[7] != '0' && begin[7] != '1') || begin[8] != ' ')
        return kBadVersion;
    // A reason phrase is optional, and some servers leave out the space before it as well.
    const bool status = begin[9] >= '1' && begin[9] <= '9' && isDigit(begin[10]) && isDigit(begin[11]) &&
        (length == 12 || begin[12] == ' ');
    return status ? nullptr : kBadStatus;
}

} // namespace

const char *headFlaw(QByteArrayView head, StartLine kind)
{
    const char *p = head.data();
    const char *const end = p + head.size();
    if (head.isEmpty() || end[-1] != '\n')
        return kBadLineEnd; // the parser took another byte for the final LF
    while (end - p >= 2 && p[0] == '\r' && p[1] == '\n')
        p += 2;
    // Line by line through the LFs: each has its CR before it and no line continues the one
    // before. A head has a few dozen lines, so this is a handful of memchr calls.
    const char *lf = find(p, end, '\n');
    if (lf == nullptr || lf == p || lf[-1] != '\r')
        return kBadLineEnd;
    if (const char *flaw = startLineFlaw(p, lf - 1, kind))
        return flaw;
    for (const char *line = lf + 1; line < end; line = lf + 1) {
        lf = find(line, end, '\n');
        if (lf == line || lf[-1] != '\r')
            return kBadLineEnd;
        if (*line == ' ' || *line == '\t')
            return kFolded;
    }
    // Every LF has its CR; a CR anywhere else is a line end the parser let through.
    for (const char *cr = find(p, end, '\r'); cr != nullptr; cr = find(cr + 2, end, '\r')) {
        if (cr[1] != '\n')
            return kBadLineEnd;
    }
    return nullptr;
}

} // namespace platform::http
