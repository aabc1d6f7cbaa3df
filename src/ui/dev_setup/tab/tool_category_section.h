#pragma once

#include "ui/dev_setup/tab/dev_setup_model.h"

#include <QLayout>
#include <QList>
#include <QWidget>

class QLabel;

namespace ui {

class SetupToolCard;

// The cards of a section in rows: as many columns as the grid metrics give for the width, each
// card that wide, 12 px between cards and rows.
class ToolGridLayout : public QLayout
{
public:
    explicit ToolGridLayout(QWidget *parent = nullptr);
    ~ToolGridLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> m_items;
};

// One section of the tab: its heading (a header with the section's identifier) over its grid.
class ToolCategorySection : public QWidget
{
    Q_OBJECT

public:
    ToolCategorySection(const DevSetupSection &section, bool spaceAbove, QWidget *parent = nullptr);

    const DevSetupSection &section() const { return m_section; }
    // Puts these cards into the grid in this order; cards no longer listed leave it (they are
    // not deleted). Returns false when nothing changed.
    bool setCards(const QList<SetupToolCard *> &cards);
    const QList<SetupToolCard *> &cards() const { return m_cards; }
    QWidget *grid() const { return m_grid; }
    void retranslate();

private:
    DevSetupSection m_section;
    QLabel *m_heading;
    QWidget *m_grid;
    ToolGridLayout *m_layout;
    QList<SetupToolCard *> m_cards;
};

} // namespace ui
