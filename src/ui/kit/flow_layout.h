#pragma once

#include <QLayout>
#include <QList>

namespace ui {

// Items side by side in reading order, wrapping into a new row when the next one would not
// fit; each row as high as its tallest item. A row holds at least one item, however wide.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(int horizontalSpacing = 12, int verticalSpacing = 12, QWidget *parent = nullptr);
    ~FlowLayout() override;

    int horizontalSpacing() const { return m_hSpacing; }
    int verticalSpacing() const { return m_vSpacing; }
    void setSpacings(int horizontal, int vertical);
    // Where the items of a row sit when they leave room: left (default), right or centre.
    void setRowAlignment(Qt::Alignment alignment);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in the rectangle (only measures when apply is false); returns the
    // height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
    Qt::Alignment m_rowAlignment = Qt::AlignLeft;
};

} // namespace ui
