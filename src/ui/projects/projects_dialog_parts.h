#pragma once

#include <QPushButton>
#include <QString>

namespace ui {

// A flat text button in the primary colour.
QPushButton *makeTextButton(const QString &text, const QString &identifier);
// A filled button in the primary colour with white text and an optional Material icon.
QPushButton *makeFilledButton(const QString &text, const QString &identifier, const QString &icon = {});

} // namespace ui
