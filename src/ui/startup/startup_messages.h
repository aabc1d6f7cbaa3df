#pragma once

#include <QString>

namespace ui {

// "Prüfe <name>…"
QString checkingToolText(const QString &name);

} // namespace ui
