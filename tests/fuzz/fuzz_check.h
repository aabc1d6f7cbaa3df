#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding just like a crash: say which one and what the values were,
// then abort so that libFuzzer keeps the input as a crash file.
[[noreturn]] inline void fuzzInvariantBroken(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n%s\n", file, line, condition, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            fuzzInvariantBroken(#condition, __FILE__, __LINE__, (detail));                                             \
    } while (false)

// Text that survives UTF-8 unchanged: one without an unpaired surrogate. JSON's escapes can
// carry one, which no UTF-8 file can hold, so a value holding one cannot be expected to read
// back. (A round trip through QString::fromUtf8 is no test of that: it drops a leading byte
// order mark, which UTF-8 holds like any other character.)
inline bool isEncodable(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return false;
    }
    return true;
}

inline QByteArray fuzzInput(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
