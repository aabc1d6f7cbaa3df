#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace core {

// Reads an ISO-8601 date with optional time, fraction and zone ("2024-03-01",
// "2024-03-01T12:30", "2024-03-01 12:30:15.250+02:00", "20240301T123015Z"). A text with "Z" or
// an offset gives a UTC date-time, one without a local date-time. Fractions beyond
// milliseconds are cut off. None when the text is no such date or names an impossible one
// (month 13, 30 February, hour 24).
std::optional<QDateTime> parseIsoDateTime(const QString &text);

} // namespace core
