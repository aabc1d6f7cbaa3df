#pragma once

#include "ui/theme/app_colors.h"

#include <QPalette>
#include <QString>

class QApplication;

namespace ui {

// The QPalette of one brightness for the Fusion style.
QPalette corvanePalette(Brightness brightness);

// The style sheet of one brightness: buttons, dialogs' cards, snack bars, switches and
// navigation, by the object names and dynamic properties the shell's widgets carry.
QString corvaneStyleSheet(Brightness brightness);

// Applies palette and style sheet of one brightness to the whole application (Fusion style)
// and records it as the last known brightness.
void applyCorvaneTheme(QApplication *application, Brightness brightness);

} // namespace ui
