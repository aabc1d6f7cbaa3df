/*
 * Filters a fixed list of search targets as the user types and returns the chosen one to an
 * awaiting caller. The dialog keeps lower-case copies of the texts and turns each query into a
 * list of target indexes; the result list shows those rows with a small pool of reused tiles. A
 * click maps the tile's row back to a target index, which the dialog emits and the coroutine uses
 * to close the route. Two kinds of number are in play: a row counts within the filtered results,
 * an index within the full target list, and only the index leaves the list.
 */
#include "ui/main_scaffold/search/search_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_colors.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace ui {

namespace {

// Pixel sizes. The content is 560 - 2 * 24 = 512 wide, which both the column and the list's size
// hint use.
constexpr int kDialogWidth = 560;
constexpr int kCardPadding = 24;
constexpr int kListMaxHeight = 320;
constexpr int kTileGap = 8;
constexpr int kTilePaddingX = 14;
constexpr int kTilePaddingY = 10;
constexpr int kTitlePixels = 14;
constexpr int kSubtitlePixels = 12;
constexpr int kTitleGap = 2;
constexpr qreal kTileRadius = 10;
constexpr int kScrollBarGap = 6;

// Followed by the row in the filtered list, not the target index, so the first match is always the
// one ending in 0.
const QString kTilePrefix = QStringLiteral("local-search-result-");

QFont sizedFont(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The half-pixel inset puts the one-pixel outline on pixel centres. Drawn on the bare rectangle,
// half of the line would fall outside the widget and be clipped.
void paintPanel(QPainter &painter, const QRect &rect, const QColor &fill, const QColor &outline)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    painter.fillPath(box, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(box);
}

// One result: the title in bold and the subtitle small below it, both cut with an ellipsis,
// painted rather than built from labels so that binding it to another target is cheap.
class SearchResultTile : public QAbstractButton
{
public:
    explicit SearchResultTile(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // The field keeps the keyboard while the tiles come and go under it.
        setFocusPolicy(Qt::NoFocus);
    }

    // Called again whenever the tile is reused, so everything that depends on the target has to be
    // set here; a value left out would remain from the previous row.
    void bind(int row, const SearchTarget &target)
    {
        m_row = row;
        setObjectName(kTilePrefix + QString::number(row));
        setAccessibleName(target.title);
        setAccessibleDescription(target.subtitle);
        m_title = target.title;
        m_subtitle = target.subtitle;
        update();
    }
    int row() const { return m_row; }

    // Depends on the font alone, not on the target, so a tile without a subtitle is just as high.
    // The list relies on this equal height to compute rows by division.
    static int heightFor(const QFont &base)
    {
        const QFontMetrics title(sizedFont(base, kTitlePixels, QFont::Bold));
        const QFontMetrics subtitle(sizedFont(base, kSubtitlePixels, QFont::Normal));
        return 2 * kTilePaddingY + title.height() + kTitleGap + subtitle.height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppColorPalette &colors = AppColors::of(this);
        paintPanel(painter, rect(), colors.panel, underMouse() ? colors.borderStrong : colors.border);

        const QFont titleFont = sizedFont(font(), kTitlePixels, QFont::Bold);
        const QFont subtitleFont = sizedFont(font(), kSubtitlePixels, QFont::Normal);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        // Clamped because a tile narrower than its padding would give a negative width.
        const int textWidth = qMax(0, width() - 2 * kTilePaddingX);
        int y = kTilePaddingY;
        // Without a subtitle the title sits in the middle of the tile.
        if (m_subtitle.isEmpty())
            y = (height() - titleMetrics.height()) / 2;
        painter.setFont(titleFont);
        painter.setPen(colors.textPrimary);
        painter.drawText(QRect(kTilePaddingX, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
        if (m_subtitle.isEmpty())
            return;
        y += titleMetrics.height() + kTitleGap;
        painter.setFont(subtitleFont);
        painter.setPen(colors.textSecondary);
        // Paths are told apart by their end, so a long one loses its middle.
        painter.drawText(QRect(kTilePaddingX, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(m_subtitle, Qt::ElideMiddle, textWidth));
    }
    // The outline colour depends on underMouse(), so entering and leaving each have to ask for a
    // repaint.
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    int m_row = -1;
    QString m_title;
    QString m_subtitle;
};

// The box that stands in for the list when nothing matches.
class PanelBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppColorPalette &colors = AppColors::of(this);
        paintPanel(painter, rect(), colors.panel, colors.border);
    }
};

} // namespace

// The results as a list that only has tiles for the rows in view: a keystroke over a thousand
// targets binds a handful of tiles instead of building a thousand widgets.
class SearchResultList : public QAbstractScrollArea
{
public:
    explicit SearchResultList(QWidget *parent = nullptr)
        : QAbstractScrollArea(parent)
    {
        setObjectName(QStringLiteral("local-search-results"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }

    std::function<void(int row)> onActivated;

    // Keeps a pointer to the targets, not a copy: they must outlive the list and stay unchanged
    // while it is shown. Each entry of rows must be a valid index into them.
    void setRows(const QList<SearchTarget> *targets, QList<int> rows)
    {
        m_targets = targets;
        m_rows = std::move(rows);
        // Comes after the new rows are stored because moving the bar can place tiles at once
        // through scrollContentsBy(). If the bar is already at 0 nothing is triggered, hence the
        // explicit placeTiles() below.
        verticalScrollBar()->setValue(0);
        updateRange();
        placeTiles();
        // The size hint follows the number of rows, so the layout has to ask for it again.
        updateGeometry();
    }

    QSize sizeHint() const override { return {kDialogWidth - 2 * kCardPadding, listHeight()}; }
    // The same height as the hint, so that a tight layout does not squeeze the list below its
    // rows.
    QSize minimumSizeHint() const override { return {0, listHeight()}; }

protected:
    // Replaces the default scrolling of the viewport: the tiles are placed anew from the bar's
    // value, so rows that come into view get bound.
    void scrollContentsBy(int, int) override { placeTiles(); }
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        updateRange();
        placeTiles();
    }
    void changeEvent(QEvent *event) override
    {
        QAbstractScrollArea::changeEvent(event);
        // Tile height comes from the font, which changes the range, the positions and the list's
        // own height.
        if (event->type() == QEvent::FontChange) {
            updateRange();
            placeTiles();
            updateGeometry();
        }
    }

private:
    int tileHeight() const { return SearchResultTile::heightFor(font()); }
    // Gaps lie only between tiles. With tiles 53 high, 3 rows give 3 * 53 + 2 * 8 = 175, and 10
    // rows give 602, which listHeight() caps at 320.
    int contentHeight() const
    {
        const int count = static_cast<int>(m_rows.size());
        return count == 0 ? 0 : count * tileHeight() + (count - 1) * kTileGap;
    }
    int listHeight() const { return qMax(1, qMin(kListMaxHeight, contentHeight())); }

    void updateRange()
    {
        const int pitch = tileHeight() + kTileGap;
        QScrollBar *bar = verticalScrollBar();
        // The largest value brings the last tile to the bottom edge: 602 of content in a viewport
        // of 320 gives 282. Content that fits gives 0, which also hides the bar.
        bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
        bar->setPageStep(viewport()->height());
        bar->setSingleStep(pitch / 2);
    }

    // Binds tiles to the rows that touch the viewport and hides the rest of the pool. With tiles
    // 53 high the pitch is 61; at offset 100 in a viewport of 320, first is 100 / 61 = 1 and last
    // is 420 / 61 = 6, if there are that many rows. Row 1 then starts at 61 - 100 = -39, partly
    // cut off at the top.
    void placeTiles()
    {
        const int height = tileHeight();
        const int pitch = height + kTileGap;
        const int offset = verticalScrollBar()->value();
        const int first = offset / pitch;
        // With no rows this is -1, so the loop does not run and every tile ends up hidden.
        const int last = qMin(static_cast<int>(m_rows.size()) - 1, (offset + viewport()->height()) / pitch);
        // The tiles keep clear of the scroll bar when it shows.
        const int tileWidth = viewport()->width() - (verticalScrollBar()->maximum() > 0 ? kScrollBarGap : 0);
        int used = 0;
        // The targets are null until the first setRows(), and a resize can arrive before that.
        for (int row = first; m_targets && row <= last; ++row, ++used) {
            if (used == m_tiles.size()) {
                auto *tile = new SearchResultTile(viewport());
                // Connected once per tile, so the row is read at the moment of the click;
                // capturing it here would keep the first row the tile ever showed.
                connect(tile, &QAbstractButton::clicked, this, [this, tile] {
                    if (onActivated && tile->row() >= 0 && tile->row() < m_rows.size())
                        onActivated(m_rows.at(tile->row()));
                });
                m_tiles.append(tile);
            }
            SearchResultTile *tile = m_tiles.at(used);
            tile->bind(row, m_targets->at(m_rows.at(row)));
            tile->setGeometry(0, row * pitch - offset, tileWidth, height);
            tile->show();
        }
        for (int i = used; i < m_tiles.size(); ++i) {
            m_tiles.at(i)->hide();
            // A hidden tile gives up its name, so a lookup by row name cannot find a stale one.
            m_tiles.at(i)->setObjectName(QString());
        }
    }

    const QList<SearchTarget> *m_targets = nullptr;
    QList<int> m_rows;
    QList<SearchResultTile *> m_tiles;
};

// Ignores case and surrounding spaces and keeps the order of the targets: " Pro " becomes "pro"
// and matches the title "My Project". A blank query returns everything. A change to this rule has
// to be made in SearchDialog::refilter() too.
QList<SearchTarget> matchSearchTargets(const QList<SearchTarget> &targets, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return targets;
    QList<SearchTarget> kept;
    for (const SearchTarget &target : targets) {
        if (target.title.toLower().contains(needle) || target.subtitle.toLower().contains(needle))
            kept.append(target);
    }
    return kept;
}

SearchDialog::SearchDialog(QList<SearchTarget> targets, QWidget *parent)
    : QWidget(parent)
    , m_targets(std::move(targets))
    , m_field(new QLineEdit)
    , m_list(new SearchResultList)
    , m_noResults(new PanelBox)
{
    setObjectName(QStringLiteral("local-search-content"));
    // Folded once here so that a keystroke does not convert every text again. Both lists stay
    // parallel to m_targets, which is why the targets must not change afterwards.
    for (const SearchTarget &target : std::as_const(m_targets)) {
        m_foldedTitles << target.title.toLower();
        m_foldedSubtitles << target.subtitle.toLower();
    }
    const AppLocalizations &t = AppLocalizations::of(this);
    const AppColorPalette &colors = AppColors::of(this);

    auto *column = new DialogColumn(kDialogWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *title = new QLabel(t.local_search_title());
    title->setObjectName(QStringLiteral("local-search-title"));
    // Plain text shows a translation containing angle brackets as written instead of reading it as
    // markup.
    title->setTextFormat(Qt::PlainText);
    title->setFont(sizedFont(title->font(), 18, QFont::ExtraBold));
    layout->addWidget(title);
    layout->addSpacing(14);

    m_field->setObjectName(QStringLiteral("local-search-field"));
    m_field->setAccessibleName(t.local_search_hint());
    m_field->setPlaceholderText(t.local_search_hint());
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumHeight(40);
    m_field->addAction(QIcon(paintMaterialIcon(QStringLiteral("search"), 18, colors.textSecondary)),
                       QLineEdit::LeadingPosition);
    layout->addWidget(m_field);
    layout->addSpacing(14);

    m_noResults->setObjectName(QStringLiteral("local-search-no-results"));
    auto *emptyLayout = new QVBoxLayout(m_noResults);
    emptyLayout->setContentsMargins(16, 20, 16, 20);
    auto *empty = new QLabel(t.local_search_no_results());
    empty->setObjectName(QStringLiteral("local-search-no-results-text"));
    empty->setTextFormat(Qt::PlainText);
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setProperty("corvaneRole", QStringLiteral("secondary"));
    emptyLayout->addWidget(empty);
    layout->addWidget(m_noResults);
    layout->addWidget(m_list);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);

    // The list has already turned the row into a target index, so it is passed on unchanged.
    m_list->onActivated = [this](int targetIndex) { Q_EMIT chosen(targetIndex); };
    // textChanged also fires for the clear button and for text set by code, so the results follow
    // those as well.
    connect(m_field, &QLineEdit::textChanged, this, &SearchDialog::refilter);
    // Runs last because it needs the folded texts and the list; it shows all targets before
    // anything is typed.
    refilter();
}

QStringList SearchDialog::shownTitles() const
{
    QStringList titles;
    for (int index : m_shown)
        titles << m_targets.at(index).title;
    return titles;
}

bool SearchDialog::showsNoResults() const
{
    // Asks for the hidden flag because isVisible() would also be false while the dialog itself is
    // not shown.
    return !m_noResults->isHidden();
}

void SearchDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

void SearchDialog::refilter()
{
    // The same rule as matchSearchTargets, over the folded copies.
    const QString needle = m_field->text().trimmed().toLower();
    QList<int> shown;
    shown.reserve(m_targets.size());
    for (int i = 0; i < m_targets.size(); ++i) {
        if (needle.isEmpty() || m_foldedTitles.at(i).contains(needle) || m_foldedSubtitles.at(i).contains(needle))
            shown.append(i);
    }
    // Copied before the move below, which leaves shown unusable; the two emptiness checks have to
    // come before it as well.
    m_shown = shown;
    m_noResults->setHidden(!shown.isEmpty());
    m_list->setHidden(shown.isEmpty());
    m_list->setRows(&m_targets, std::move(shown));
}

// Returns nothing when the window or the navigator is missing, or when the dialog closes without a
// choice. The window is checked only on entry.
QCoro::Task<std::optional<SearchTarget>> showSearchDialog(QPointer<QWidget> window, QList<SearchTarget> targets)
{
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!window || !navigator)
        co_return std::nullopt;
    // Made under the route host, so it reads the shell's texts and colours; the card takes it.
    auto *content = new SearchDialog(targets, navigator->routeHost());
    DialogOptions options;
    options.identifier = QStringLiteral("local-search-dialog");
    DialogHandle *handle = navigator->showDialog(content, options);
    const QPointer<DialogHandle> guard(handle);
    // The handle is the connection's context, so the connection ends with it.
    QObject::connect(content, &SearchDialog::chosen, handle, [guard](int index) {
        if (guard)
            guard->close(index);
    });
    // The overlay takes the keyboard when it opens; the field is where typing goes.
    content->searchField()->setFocus(Qt::OtherFocusReason);

    // Through the relay, as every other dialog: the handle goes away right after it has answered.
    const QVariant result = co_await dialogResult(QPointer<DialogHandle>(handle));
    // Tested before the conversion because an invalid QVariant converts to 0, which would pass for
    // a choice of the first target.
    if (!result.isValid())
        co_return std::nullopt;
    const int index = result.toInt();
    if (index < 0 || index >= targets.size())
        co_return std::nullopt;
    co_return targets.at(index);
}

} // namespace ui
