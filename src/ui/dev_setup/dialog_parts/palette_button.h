#pragma once

#include "ui/theme/app_colors.h"

#include <QPushButton>
#include <QString>

namespace ui {

// A palette colour by name, read when painted so that it follows the theme.
using PaletteColorRole = QColor AppColorPalette::*;

// A push button drawn in one palette colour, for the looks the style sheet has no rule for:
// a text button in that colour (Cancel in danger) or a button filled with it and white text
// (the red confirm). An optional Material icon stands before the text.
class PaletteButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Look { text, filled };

    PaletteButton(const QString &text, Look look, PaletteColorRole color, QString iconName = {},
                  QWidget *parent = nullptr);

    Look look() const { return m_look; }
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Look m_look;
    PaletteColorRole m_color;
    QString m_iconName;
};

} // namespace ui
