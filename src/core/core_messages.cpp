/*
 * Builds two messages by putting a value between fixed halves from core_texts; status 503 gives
 * "Backend request failed with status 503."
 */
#include "core/core_messages.h"

#include "core/core_texts.h"

namespace core {

QString connectionFailedText(const QString &backendUrl)
{
    return core_texts::connectionFailedBefore + backendUrl + core_texts::connectionFailedAfter;
}

QString backendStatusText(int status)
{
    return core_texts::backendStatusBefore + QString::number(status) + core_texts::backendStatusAfter;
}

} // namespace core
