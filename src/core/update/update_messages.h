#pragma once

#include <QString>

namespace core {

// "Download failed with HTTP <status>."
QString updateDownloadFailedText(int status);
// "Checksum mismatch: expected <expected>, got <actual>."
QString updateChecksumMismatchText(const QString &expected, const QString &actual);

} // namespace core
