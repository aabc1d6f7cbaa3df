#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace ui {

// Plain text over at most a number of lines, wrapped at words (or anywhere in a word longer
// than a line), the last line cut with an ellipsis when the text does not fit; the full text
// is then the tooltip. Text from outside is never read as markup.
class ElidingLabel : public QWidget
{
    Q_OBJECT

public:
    explicit ElidingLabel(QString text = {}, int maxLines = 2, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setMaxLines(int maxLines);
    int maxLines() const { return m_maxLines; }
    void setAlignment(Qt::Alignment alignment);
    // None: the palette's window text colour (the style sheet's label colour).
    void setColor(std::optional<QColor> color);
    void setTextStyle(int pixelSize, int weight);

    // The lines as drawn at a width; the last one ends with "…" when the text was cut.
    QStringList linesForWidth(int width) const;
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout
    {
        QStringList lines;
        bool elided = false;
    };
    // Layouts ask for the height of the same width many times in one pass: the last answer is
    // kept until the text, the font or the line count change.
    const Layout &layoutFor(int width) const;
    Layout computeLayout(int width) const;
    void refresh();

    mutable int m_cachedWidth = -1;
    mutable Layout m_cached;

    QString m_text;
    int m_maxLines;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<QColor> m_color;
};

} // namespace ui
