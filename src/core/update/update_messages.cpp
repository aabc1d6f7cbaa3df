/*
 * Joins the status code or the two checksums with fixed text pieces, which must bring their own
 * spaces and punctuation because none are added here.
 */
#include "core/update/update_messages.h"

#include "core/update/update_texts.h"

namespace core {

QString updateDownloadFailedText(int status)
{
    return update_texts::downloadFailedBefore + QString::number(status) + update_texts::downloadFailedAfter;
}

QString updateChecksumMismatchText(const QString &expected, const QString &actual)
{
    return update_texts::checksumMismatchBefore + expected + update_texts::checksumMismatchMiddle + actual +
        update_texts::checksumMismatchAfter;
}

} // namespace core
