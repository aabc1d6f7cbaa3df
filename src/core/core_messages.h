#pragma once

#include <QString>

namespace core {

// "Die Verbindung zum Backend unter <url> konnte nicht hergestellt werden."
QString connectionFailedText(const QString &backendUrl);
// "Backend request failed with status <status>."
QString backendStatusText(int status);

} // namespace core
