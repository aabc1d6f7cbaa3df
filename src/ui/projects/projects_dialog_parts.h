#pragma once

#include <QPushButton>
#include <QString>

class QLabel;

namespace ui {

// The dialogs' bold 18 px title, wrapping.
QLabel *makeDialogTitle(const QString &text, const QString &identifier);
// A flat text button in the primary colour.
QPushButton *makeTextButton(const QString &text, const QString &identifier);
// A filled button in the primary colour with white text and an optional Material icon.
QPushButton *makeFilledButton(const QString &text, const QString &identifier, const QString &icon = {});

} // namespace ui
