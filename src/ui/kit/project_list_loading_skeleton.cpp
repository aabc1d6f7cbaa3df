/*
 * Builds placeholder cards and arranges them in a grid that follows the available width. The cards
 * sit in a ShimmerScope whose layout takes the column count and the card width from the static
 * functions of ProjectListLoadingSkeleton. One routine, arrange(), serves both the height query
 * and the actual placement, so the height promised to the parent layout matches the rows that are
 * laid out. The cards paint only their own background and border; the grey shapes inside are
 * ShimmerBox children.
 */
#include "ui/kit/project_list_loading_skeleton.h"

#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kCardPadding = 18;
constexpr int kIconBox = 44;

// Equal columns for the width, the cards placed row by row: the wrapping row of cards of one
// width, recomputed whenever the width changes.
class CardGridLayout : public QLayout
{
public:
    explicit CardGridLayout(QWidget *parent)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // A QLayout subclass owns its items and has to delete them itself. The card widgets belong to
    // their parent widget.
    ~CardGridLayout() override { qDeleteAll(m_items); }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    // value() yields null for an index past the end, which is how Qt's walks over a layout learn
    // where to stop.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // The caller takes over the item; a bad index gives null instead of an assertion.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    int count() const override { return static_cast<int>(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The hint assumes a width of 640 px, where the grid has just reached two columns.
    QSize sizeHint() const override { return {640, heightForWidth(640)}; }
    // No minimum, so the placeholder does not keep the window from shrinking.
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Walks the items row by row and returns the total height for the width of rect. Items are
    // moved only when apply is set, so heightForWidth() can call this without side effects.
    int arrange(const QRect &rect, bool apply) const
    {
        if (m_items.isEmpty())
            return 0;
        const int columns = ProjectListLoadingSkeleton::columnsForWidth(rect.width());
        const qreal cardWidth = ProjectListLoadingSkeleton::cardWidthFor(rect.width());
        const qreal step = cardWidth + ProjectListLoadingSkeleton::gap;
        int y = rect.y();
        int rowHeight = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            const int column = i % columns;
            if (column == 0 && i > 0) {
                // The tallest card of the finished row decides where the next one starts.
                y += rowHeight + ProjectListLoadingSkeleton::gap;
                rowHeight = 0;
            }
            // Rounded edges from the exact positions, so the gaps stay 12 px and the last
            // column ends at the right edge.
            const int left = rect.x() + qRound(column * step);
            const int right = rect.x() + qRound(column * step + cardWidth);
            QLayoutItem *item = m_items[i];
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(right - left) : item->sizeHint().height();
            if (apply)
                item->setGeometry(QRect(left, y, right - left, height));
            rowHeight = qMax(rowHeight, height);
        }
        // The last row adds no gap, and taking off rect.y() turns the position into a height.
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
};

// A project card's outline: an icon box beside two text lines, above two button boxes.
class ProjectCardSkeleton : public QWidget
{
public:
    explicit ProjectCardSkeleton(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("projectCardSkeleton"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
        column->setSpacing(18);
        auto *head = new QHBoxLayout;
        head->setSpacing(14);
        head->addWidget(new ShimmerBox(kIconBox, kIconBox, 12), 0, Qt::AlignVCenter);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(8);
        auto *first = new QHBoxLayout;
        // Stretch 3 against 2 makes this line three fifths of the width; the second line gets two
        // fifths.
        first->addWidget(new ShimmerBox(std::nullopt, 14), 3);
        first->addStretch(2);
        auto *second = new QHBoxLayout;
        second->addWidget(new ShimmerBox(std::nullopt, 12), 2);
        second->addStretch(3);
        lines->addLayout(first);
        lines->addLayout(second);
        head->addLayout(lines, 1);
        column->addLayout(head);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addWidget(new ShimmerBox(std::nullopt, 34, 8), 1);
        buttons->addWidget(new ShimmerBox(std::nullopt, 34, 8), 1);
        column->addLayout(buttons);
        // The grid alone decides the width, so the card's own horizontal hint is ignored.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Taken once all rows are in the column, because the hint covers only what has been added
        // so far.
        setFixedHeight(column->sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColorPalette &colors = AppColors::of(this);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(card, colors.surface);
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(card);
    }
};

} // namespace

ProjectListLoadingSkeleton::ProjectListLoadingSkeleton(int cards, ShimmerScope::Options options, QWidget *parent)
    : QWidget(parent)
    , m_scope(new ShimmerScope(options, this))
{
    setObjectName(QStringLiteral("projectListLoadingSkeleton"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on the width, since fewer columns mean more rows; the scope gets the same
    // policy.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_scope->setSizePolicy(policy);
    auto *grid = new CardGridLayout(m_scope);
    for (int i = 0; i < cards; ++i) {
        auto *card = new ProjectCardSkeleton(m_scope);
        grid->addWidget(card);
        // Borrowed pointers: the scope is the parent of the cards and deletes them.
        m_cards.append(card);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scope);
}

int ProjectListLoadingSkeleton::columnsForWidth(int width)
{
    if (width >= 1000)
        return 3;
    if (width >= 640)
        return 2;
    return 1;
}

qreal ProjectListLoadingSkeleton::cardWidthFor(int width)
{
    const int columns = columnsForWidth(width);
    // The gaps come off before the division: 640 px gives (640 - 12) / 2 = 314. The result may be
    // a fraction, which arrange() rounds for each edge, and it is never negative.
    return qMax<qreal>(0, (width - (columns - 1) * gap) / qreal(columns));
}

} // namespace ui
