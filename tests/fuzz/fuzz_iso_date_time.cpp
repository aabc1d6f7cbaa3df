// Date texts from backend answers and cached records. A date that reads is a real moment, and
// the app's own ways of writing it read back to the same moment and the same kind (UTC or
// local).
#include "core/models/iso_date_time.h"
#include "fuzz_check.h"

#include <QTimeZone>

#include <cstdint>
#include <cstdlib>

using namespace core;

namespace {

QString described(const QDateTime &value)
{
    // The ISO form is empty outside the four-digit years, so the instant is shown as well.
    return QStringLiteral("%1 (%2, %3 ms after the epoch)")
        .arg(value.toString(Qt::ISODateWithMs),
             value.timeSpec() == Qt::UTC ? QStringLiteral("UTC") : QStringLiteral("local"))
        .arg(value.toMSecsSinceEpoch());
}

void checkReadsBack(const QString &original, const QDateTime &parsed, const QString &written)
{
    const std::optional<QDateTime> again = parseIsoDateTime(written);
    FUZZ_CHECK(again.has_value(),
               QStringLiteral("\"%1\" read as %2, written as \"%3\", which does not read")
                   .arg(original, described(parsed), written));
    FUZZ_CHECK(*again == parsed && again->timeSpec() == parsed.timeSpec(),
               QStringLiteral("\"%1\" read as %2, written as \"%3\", read back as %4")
                   .arg(original, described(parsed), written, described(*again)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A zone with daylight saving, so that local times in its gaps and overlaps come up.
    setenv("TZ", "Europe/Berlin", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzInput(data, size));
    const std::optional<QDateTime> parsed = parseIsoDateTime(text);
    if (!parsed)
        return 0;

    FUZZ_CHECK(parsed->isValid(), QStringLiteral("\"%1\" reads as an invalid date").arg(text));
    FUZZ_CHECK(parsed->timeSpec() == Qt::UTC || parsed->timeSpec() == Qt::LocalTime,
               QStringLiteral("\"%1\" reads with another time spec").arg(text));
    // Only ASCII digits carry a value; another script's digits must not read as some number.
    for (const QChar c : text)
        FUZZ_CHECK(!c.isDigit() || (c >= u'0' && c <= u'9'),
                   QStringLiteral("\"%1\" reads with a non-ASCII digit").arg(text));

    checkReadsBack(text, *parsed, parsed->toString(Qt::ISODateWithMs));
    if (parsed->time().msec() == 0)
        checkReadsBack(text, *parsed, parsed->toString(Qt::ISODate));
    if (parsed->timeSpec() == Qt::UTC) {
        // The same moment in the basic form, and written at an offset east and west of UTC.
        checkReadsBack(text, *parsed, parsed->toString(QStringLiteral("yyyyMMddTHHmmss.zzz")) + u'Z');
        for (const int offset : {5 * 3600 + 30 * 60, -(9 * 3600 + 45 * 60)}) {
            const QDateTime shifted = parsed->toOffsetFromUtc(offset);
            // At the ends of the four-digit years a moment may have no such spelling.
            if (shifted.date().year() >= 1 && shifted.date().year() <= 9999)
                checkReadsBack(text, *parsed, shifted.toString(Qt::ISODateWithMs));
        }
    } else {
        // A local time also reads back from the space-separated form.
        checkReadsBack(text, *parsed, parsed->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    return 0;
}
