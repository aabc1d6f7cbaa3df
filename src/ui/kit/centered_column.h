#pragma once

#include <QLayout>
#include <QWidget>

namespace ui {

// A layout of one widget that takes the available width up to a maximum, centred
// horizontally, with side margins that stay when the space is narrow. Its height follows the
// content's height for that width, so it sits in a vertically scrolling area as is.
class CenteredColumnLayout : public QLayout
{
public:
    explicit CenteredColumnLayout(int maxWidth, QWidget *parent = nullptr);
    ~CenteredColumnLayout() override;

    void setMaxWidth(int maxWidth);
    int maxWidth() const { return m_maxWidth; }

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return m_item ? 1 : 0; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int contentWidth(int outerWidth) const;

    int m_maxWidth;
    QLayoutItem *m_item = nullptr;
};

// A widget holding content in a centred column of at most maxWidth logical pixels
// (contents margins around it: sides, top and bottom).
class CenteredColumn : public QWidget
{
    Q_OBJECT

public:
    CenteredColumn(QWidget *content, int maxWidth, const QMargins &margins = {}, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

} // namespace ui
