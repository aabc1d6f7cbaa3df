/*
 * Shows one section of tools as a heading over a grid of fixed-height cards. Both heightForWidth
 * and setGeometry take the column count and card width from DevSetupToolGridMetrics::forWidth, so
 * the height asked for a width matches the rows placed in it. setCards refills the grid in list
 * order. The layout owns its layout items, while the cards themselves are children of the grid
 * widget.
 */
#include "ui/dev_setup/tab/tool_category_section.h"

#include "ui/kit/heading_label.h"

#include "ui/dev_setup/tab/setup_tool_card.h"
#include "ui/l10n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

constexpr int kSpaceAbove = 24;
constexpr int kHeadingGap = 12;

struct Placement
{
    int x = 0;
    int width = 0;
};

// Column edges rounded from the exact widths, so rounding never adds up across a row.
Placement placementFor(int column, const DevSetupToolGridMetrics &metrics)
{
    // With cards 200.4 wide and 12 between them, a slot is 212.4: column 1 runs from 212 to 413
    // (201 wide) and column 2 from 425 to 625 (200 wide).
    const double slot = metrics.cardWidth + DevSetupToolGridMetrics::kSpacing;
    const int left = static_cast<int>(std::lround(column * slot));
    const int right = static_cast<int>(std::lround(column * slot + metrics.cardWidth));
    return {left, std::max(0, right - left)};
}

// Rounds up, so 7 cards in 3 columns take 3 rows. The column count must not be zero once there are
// cards.
int rowsFor(int count, int columns)
{
    return count == 0 ? 0 : (count + columns - 1) / columns;
}

} // namespace

ToolGridLayout::ToolGridLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

ToolGridLayout::~ToolGridLayout()
{
    qDeleteAll(m_items);
}

void ToolGridLayout::addItem(QLayoutItem *item)
{
    m_items << item;
    invalidate();
}

QLayoutItem *ToolGridLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *ToolGridLayout::takeAt(int index)
{
    // Ownership of the item passes to the caller. The null for a bad index is what ends the
    // emptying loop in setCards.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int ToolGridLayout::heightForWidth(int width) const
{
    const DevSetupToolGridMetrics metrics = DevSetupToolGridMetrics::forWidth(width);
    const int rows = rowsFor(count(), metrics.columns);
    return rows == 0 ? 0
                     : rows * SetupToolCard::kHeight + (rows - 1) * static_cast<int>(DevSetupToolGridMetrics::kSpacing);
}

QSize ToolGridLayout::minimumSize() const
{
    // One row, the least the grid ever needs. The height for the narrowest width (a column of
    // every card) would hold a scrolling page to that height at any width, blank below the cards.
    return {0, m_items.isEmpty() ? 0 : SetupToolCard::kHeight};
}

QSize ToolGridLayout::sizeHint() const
{
    return {600, heightForWidth(600)};
}

void ToolGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const DevSetupToolGridMetrics metrics = DevSetupToolGridMetrics::forWidth(rect.width());
    // Cards fill row by row: in 3 columns, card 5 goes to column 2 of row 1, one rowStep below the
    // top.
    const int rowStep = SetupToolCard::kHeight + static_cast<int>(DevSetupToolGridMetrics::kSpacing);
    for (int i = 0; i < m_items.size(); ++i) {
        const Placement place = placementFor(i % metrics.columns, metrics);
        m_items[i]->setGeometry(
            QRect(rect.x() + place.x, rect.y() + (i / metrics.columns) * rowStep, place.width, SetupToolCard::kHeight));
    }
}

ToolCategorySection::ToolCategorySection(const DevSetupSection &section, bool spaceAbove, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, spaceAbove ? kSpaceAbove : 0, 0, 0);
    column->setSpacing(kHeadingGap);
    m_heading = new HeadingLabel(this);
    m_heading->setObjectName(section.identifier);
    QFont font = m_heading->font();
    font.setPixelSize(16);
    font.setWeight(QFont::ExtraBold);
    m_heading->setFont(font);
    column->addWidget(m_heading);
    m_grid = new QWidget(this);
    m_layout = new ToolGridLayout(m_grid);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_grid->setSizePolicy(policy);
    column->addWidget(m_grid);
    retranslate();
}

void ToolCategorySection::retranslate()
{
    m_heading->setText(m_section.heading(AppLocalizations::of(this)));
}

bool ToolCategorySection::setCards(const QList<SetupToolCard *> &cards)
{
    if (cards == m_cards)
        return false;
    // Deleting a layout item leaves its card alive, so the same card can be added again below.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    for (SetupToolCard *card : cards) {
        // A card already in this grid is not reparented, because setParent hides a widget. For a
        // card that comes from elsewhere, the show() below makes it visible again.
        if (card->parentWidget() != m_grid)
            card->setParent(m_grid);
        m_layout->addWidget(card);
        card->show();
    }
    m_cards = cards;
    return true;
}

} // namespace ui
