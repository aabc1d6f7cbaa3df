#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace ui {

struct PillColors
{
    QColor fill;
    // Transparent: no outline.
    QColor outline = Qt::transparent;
    QColor text;

    // The status pill: the status colour at 14 % on the fill, the text in the colour itself.
    static PillColors tinted(const QColor &status);
    // A badge: white text on a solid fill.
    static PillColors solid(const QColor &fill);
};

// A fully rounded box around one line of plain text, with an optional leading Material icon;
// a maximum text width cuts the text with an ellipsis (the full text becomes the tooltip).
class Pill : public QWidget
{
    Q_OBJECT

public:
    Pill(QString text, PillColors colors, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColors(const PillColors &colors);
    const PillColors &colors() const { return m_colors; }
    // An icon name of the glyph table, drawn in the text colour; empty for none.
    void setIcon(const QString &icon);
    void setPadding(int horizontal, int vertical);
    // 0: no limit.
    void setMaxTextWidth(int width);
    // Corner radius; negative: half the height (fully rounded).
    void setRadius(qreal radius);
    void setTextStyle(int pixelSize, int weight);

    bool isElided() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    int iconSize() const;
    void refresh();

    QString m_text;
    PillColors m_colors;
    QString m_icon;
    int m_paddingH = 10;
    int m_paddingV = 4;
    int m_maxTextWidth = 0;
    qreal m_radius = -1;
    int m_pixelSize = 12;
    int m_weight = QFont::Bold;
};

} // namespace ui
