/*
 * Turns a stream of tool check events into a card of rows and hands the final statuses to a
 * callback once. Each event replaces the whole item list, and applyRows then redraws header, bar
 * and rows from that list and the done flag, so no widget holds state of its own that could drift.
 * The final event and the end of the stream both lead to scheduleCompletion, which lets just the
 * first of them start the timer. Colours are mostly kept as palette members and looked up at paint
 * time, which lets a theme change reach them without rebuilding the rows.
 */
#include "ui/main_scaffold/tool_check/tool_check_view.h"

#include "tooling/developer_workspace_service.h"
#include "ui/kit/centered_column.h"
#include "ui/kit/circular_spinner.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/theme/app_colors.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kCardMaxWidth = 560;
constexpr int kTopGap = 32;
constexpr int kCardPadding = 24;
constexpr int kHeaderIconSize = 28;
constexpr int kToolIconSize = 28;
// The slot at the right end of a row. Spinner and icons of different sizes share it, so a row does
// not shift when its status changes.
constexpr int kIndicatorSize = 20;
constexpr int kPendingIconSize = 16;
constexpr int kSpinnerSize = 18;
constexpr qreal kPendingOpacity = 0.55;

using ColorRole = QColor AppColorPalette::*;

// Pending and checking are the two states still open. A missing tool counts as finished, since its
// check has given an answer, so the bar can fill even when tools are absent.
bool isFinished(tooling::ToolCheckItemStatus status)
{
    using tooling::ToolCheckItemStatus;
    return status == ToolCheckItemStatus::installed || status == ToolCheckItemStatus::updateAvailable ||
        status == ToolCheckItemStatus::missing;
}

// How one status appears in a row. The colour is a pointer to a palette member instead of a
// QColor, so the painting widget reads the current theme each time.
struct StatusLook
{
    QString text;
    ColorRole color;
    QString icon; // empty: the spinning ring
    int iconSize;
    // The glyph cut out of a filled circle, as the filled check and cancel circles are.
    bool onDisc = false;
};

// Maps a status to its text, colour and icon. Leaving onDisc out of the braces keeps its default
// of false; the update arrow is the one case that sets it.
StatusLook lookFor(tooling::ToolCheckItemStatus status, const AppLocalizations &t)
{
    using tooling::ToolCheckItemStatus;
    switch (status) {
    case ToolCheckItemStatus::pending:
        return {t.local_tool_check_status_pending(), &AppColorPalette::textSecondary,
                QStringLiteral("radio_button_unchecked"), kPendingIconSize};
    case ToolCheckItemStatus::checking:
        return {t.local_tool_check_status_checking(), &AppColorPalette::primary, QString(), kSpinnerSize};
    case ToolCheckItemStatus::installed:
        return {t.local_tool_check_status_installed(), &AppColorPalette::success, QStringLiteral("check_circle"),
                kIndicatorSize};
    case ToolCheckItemStatus::updateAvailable:
        return {t.local_tool_check_status_update_available(), &AppColorPalette::warning, QStringLiteral("arrow_upward"),
                kIndicatorSize, true};
    // Leaves the switch for the return below it, which also gives the function a result for a
    // value outside the listed ones.
    case ToolCheckItemStatus::missing:
        break;
    }
    return {t.local_tool_check_status_missing(), &AppColorPalette::warning, QStringLiteral("cancel"), kIndicatorSize};
}

// A Material icon in a palette colour, read when painted so that it follows the theme.
class PaletteIcon : public QWidget
{
public:
    // The box is fixed while the icon size may vary per call, so a smaller icon is centred and the
    // layout around it stays put.
    PaletteIcon(int box, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(box, box);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Called again on each progress event, mostly with the same values; the comparison avoids a
    // repaint for those.
    void setIcon(const QString &name, int size, ColorRole color, bool onDisc = false)
    {
        if (name == m_name && size == m_size && color == m_color && onDisc == m_onDisc)
            return;
        m_name = name;
        m_size = size;
        m_color = color;
        m_onDisc = onDisc;
        update();
    }
    QString iconName() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Until setIcon has run there is no glyph to look up.
        if (m_name.isEmpty())
            return;
        QPainter painter(this);
        const AppColorPalette &colors = AppColors::of(this);
        if (!m_onDisc) {
            const QPixmap pixmap = paintMaterialIcon(m_name, m_size, colors.*m_color, devicePixelRatioF());
            // Centres the icon in its box: the 16 px pending ring in the 20 px box starts at (20 -
            // 16) / 2 = 2.
            painter.drawPixmap((width() - m_size) / 2, (height() - m_size) / 2, pixmap);
            return;
        }
        // The filled circle icons draw their circle at 20 of 24 units.
        painter.setRenderHint(QPainter::Antialiasing);
        // For an icon size of 20 the disc is about 16.7 px wide and the glyph on it rounds to 13
        // px. The disc therefore matches the size of the circle in the neighbouring rows' icons.
        const qreal diameter = m_size * 20.0 / 24.0;
        const QPointF centre(width() / 2.0, height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.*m_color);
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
        const int glyph = qRound(diameter * 0.75);
        // Drawn in the card's surface colour, which makes the glyph look like a hole in the disc.
        const QPixmap pixmap = paintMaterialIcon(m_name, glyph, colors.surface, devicePixelRatioF());
        painter.drawPixmap(QPointF(centre.x() - glyph / 2.0, centre.y() - glyph / 2.0), pixmap);
    }

private:
    QString m_name;
    int m_size = 0;
    ColorRole m_color = &AppColorPalette::textSecondary;
    bool m_onDisc = false;
};

// One line of text in a palette colour.
class PaletteText : public QWidget
{
public:
    explicit PaletteText(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // A fixed horizontal policy gives the text exactly its hinted width; the spare width of
        // the row goes to the tool's name.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setText(const QString &text, ColorRole color)
    {
        // New text can change the width, so the layout has to ask for the size hint again. A new
        // colour needs just the repaint.
        const bool resized = text != m_text;
        m_text = text;
        m_color = color;
        if (resized)
            updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        // Measured with the widget's current font, so the font should be set before the layout
        // relies on the hint. The extra pixel leaves a little room beyond the measured advance.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
    }
    // The same as the hint, so a narrow window shortens the elided name and not the status.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(AppColors::of(this).*m_color);
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    ColorRole m_color = &AppColorPalette::textSecondary;
};

// A white card with the border of the theme.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColorPalette &colors = AppColors::of(this);
        QPainterPath box;
        // A 1 px pen is centred on its path. Moving the path in by half a pixel puts the whole
        // stroke inside the widget and on full pixels, so the straight edges stay sharp.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(box, colors.surface);
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(box);
    }
};

// Plain text format shows characters such as < as they are instead of reading them as markup. The
// label has no parent yet; the layout it is added to gives it one, and with it an owner.
QLabel *plainLabel(const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// A named class outside the anonymous namespace because the header declares it for a member
// pointer, while PaletteIcon stays local to this file.
class ToolCheckHeaderIcon : public PaletteIcon
{
public:
    using PaletteIcon::PaletteIcon;
};

// One tool of the check. Its children stay; a new status only repaints them.
class ToolCheckRow : public QWidget
{
public:
    // Builds the children once and leaves everything that depends on the status to setItem. The
    // executable is the row's identity and does not change afterwards; applyRows compares it to
    // decide whether rows can be kept. Children made without a parent get one from the layout or
    // from setParent.
    ToolCheckRow(const tooling::ToolCheckItem &item, const ToolCheckViewOptions &options, QWidget *parent)
        : QWidget(parent)
        , m_executable(item.executable)
        , m_name(new ElidingLabel(item.name, 1))
        , m_status(new PaletteText)
        , m_indicator(new QWidget)
        , m_icon(new PaletteIcon(kIndicatorSize))
        , m_spinner(new CircularSpinner(kSpinnerSize, std::nullopt, spinnerOptions(options)))
        , m_fade(new QGraphicsOpacityEffect(this))
    {
        setObjectName(QStringLiteral("local-tool-check-row-") + item.executable);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(12);
        layout->addWidget(new AssetOrIcon(toolAssetPathForExecutable(item.executable),
                                          toolIconForExecutable(item.executable), kToolIconSize,
                                          AppColors::of(parent).primary));
        m_name->setObjectName(QStringLiteral("local-tool-check-row-name"));
        m_name->setTextStyle(14, QFont::Bold);
        layout->addWidget(m_name, 1, Qt::AlignVCenter);
        m_status->setObjectName(QStringLiteral("local-tool-check-row-status"));
        QFont small = m_status->font();
        small.setPixelSize(12);
        m_status->setFont(small);
        layout->addWidget(m_status);

        m_indicator->setFixedSize(kIndicatorSize, kIndicatorSize);
        m_icon->setParent(m_indicator);
        m_spinner->setParent(m_indicator);
        // (20 - 18) / 2 = 1, which centres the spinner in the slot. Icon and spinner lie on top of
        // each other there, and setItem shows one of them at a time.
        const int inset = (kIndicatorSize - kSpinnerSize) / 2;
        m_spinner->move(inset, inset);
        layout->addWidget(m_indicator);

        // The opacity is set once; setItem then just switches the effect on or off.
        m_fade->setOpacity(kPendingOpacity);
        setGraphicsEffect(m_fade);
        // The first call passes the early return since no status has been shown yet. The divider
        // is a placeholder: applyRows sets the real one when it knows the row's place in the list.
        setItem(item, false);
    }

    // Brings the row to the given item. The caller must pass the item of the same executable, as
    // neither the tool's icon nor the row's object name is updated here.
    void setItem(const tooling::ToolCheckItem &item, bool divider)
    {
        const bool first = m_shownStatus == std::nullopt;
        // Most events change one tool, so the other rows leave here untouched. All three inputs
        // are compared, the divider included, because a row's place can matter even when its
        // status is the same.
        if (!first && item.name == m_name->text() && m_shownStatus == item.status && divider == m_divider)
            return;
        m_name->setText(item.name);
        m_divider = divider;
        m_shownStatus = item.status;
        const StatusLook look = lookFor(item.status, AppLocalizations::of(this));
        m_status->setText(look.text, look.color);
        setAccessibleName(item.name);
        // The status is otherwise painted text or an icon, so it is also given to assistive
        // technology as the description.
        setAccessibleDescription(look.text);
        const bool spinning = look.icon.isEmpty();
        m_spinner->setVisible(spinning);
        m_icon->setVisible(!spinning);
        // While the spinner runs the icon keeps its former glyph, which is out of sight and
        // replaced before it is shown again.
        if (!spinning)
            m_icon->setIcon(look.icon, look.iconSize, look.color, look.onDisc);
        // Dims the whole row while it waits. Once disabled, the effect no longer takes part in
        // painting and the row is drawn at full strength.
        m_fade->setEnabled(item.status == tooling::ToolCheckItemStatus::pending);
        update();
    }

    QString executable() const { return m_executable; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_divider)
            return;
        QPainter painter(this);
        // Lies in the row's 10 px bottom margin, so it does not touch the children.
        painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::of(this).border);
    }

private:
    static CircularSpinnerOptions spinnerOptions(const ToolCheckViewOptions &options)
    {
        CircularSpinnerOptions spinner;
        spinner.reducedMotion = options.reducedMotion;
        return spinner;
    }

    QString m_executable;
    ElidingLabel *m_name;
    PaletteText *m_status;
    QWidget *m_indicator;
    PaletteIcon *m_icon;
    CircularSpinner *m_spinner;
    QGraphicsOpacityEffect *m_fade;
    std::optional<tooling::ToolCheckItemStatus> m_shownStatus;
    bool m_divider = false;
};

// The request to the service runs before any member of this view exists; the stream it returns
// then goes the same way as one that was already running.
ToolCheckView::ToolCheckView(tooling::DeveloperWorkspaceService &service, std::optional<core::GitIdentity> identity,
                             Completion onComplete, Options options, QWidget *parent)
    : ToolCheckView(service.inspectToolsWithProgress(std::move(identity)), std::move(onComplete), options, parent)
{
}

// Builds the whole widget tree first and listens last, since handleProgress writes to the bar, the
// count and the rows. A null stream is accepted and treated as a check that has already ended.
ToolCheckView::ToolCheckView(std::shared_ptr<tooling::ToolCheckStream> stream, Completion onComplete, Options options,
                             QWidget *parent)
    : QWidget(parent)
    , m_stream(std::move(stream))
    , m_onComplete(std::move(onComplete))
    , m_options(options)
    , m_headerIcon(new ToolCheckHeaderIcon(kHeaderIconSize))
    , m_progressLine(new QWidget)
    , m_bar(nullptr)
    , m_countText(plainLabel(QStringLiteral("local-tool-check-count"), QString()))
    , m_rowsLayout(nullptr)
    , m_completionTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("workspace_tool_check"));
    const AppLocalizations &t = AppLocalizations::of(this);

    auto *card = new Card;
    card->setObjectName(QStringLiteral("local-tool-check-card"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_headerIcon->setObjectName(QStringLiteral("local-tool-check-icon"));
    header->addWidget(m_headerIcon, 0, Qt::AlignTop);
    QLabel *title = plainLabel(QStringLiteral("local-tool-check-title"), t.local_tool_check_title());
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    // At least as tall as the icon beside it, so a one-line title is centred against the icon
    // while a longer one grows downwards from the top.
    title->setMinimumHeight(kHeaderIconSize);
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addSpacing(10);

    QLabel *subtitle = plainLabel(QStringLiteral("local-tool-check-subtitle"), t.local_tool_check_subtitle());
    subtitle->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(subtitle);

    m_progressLine->setObjectName(QStringLiteral("local-tool-check-progress"));
    auto *progress = new QHBoxLayout(m_progressLine);
    progress->setContentsMargins(0, 20, 0, 8);
    progress->setSpacing(12);
    RoundedProgressBarOptions barOptions;
    barOptions.height = 6;
    barOptions.reducedMotion = m_options.reducedMotion;
    m_bar = new RoundedProgressBar(barOptions);
    m_bar->setObjectName(QStringLiteral("local-tool-check-bar"));
    progress->addWidget(m_bar, 1, Qt::AlignVCenter);
    // The count stays on one line and takes the width it needs; the bar, with the stretch, gets
    // the rest.
    m_countText->setWordWrap(false);
    m_countText->setProperty("corvaneRole", QStringLiteral("secondary"));
    progress->addWidget(m_countText, 0, Qt::AlignVCenter);
    // With no tools known yet there is nothing to count. applyRows shows the line when the first
    // items arrive.
    m_progressLine->hide();
    layout->addWidget(m_progressLine);

    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("local-tool-check-rows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    layout->addWidget(rows);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("workspace_tool_check_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the viewport's width, which together with the hidden horizontal bar
    // leaves vertical scrolling only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card keeps its own height at the top when the window is taller than the list.
    auto *top = new QWidget;
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(card);
    topLayout->addStretch(1);
    auto *column = new CenteredColumn(top, kCardMaxWidth, QMargins(0, kTopGap, 0, kTopGap));
    column->setObjectName(QStringLiteral("local-tool-check-column"));
    scroll->setWidget(column);
    // The window's background shows around the card.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    m_completionTimer->setSingleShot(true);
    m_completionTimer->setInterval(m_options.completionDelay);
    // Gives the header its working icon and the bar its zero value before the first event.
    applyRows();

    if (m_stream) {
        m_stream->listen(
            this, [this](const tooling::ToolCheckProgress &progress) { handleProgress(progress); },
            [this](const std::optional<QString> &) { handleEnd(); });
    } else {
        // The callback then gets an empty list after the usual delay, not from inside the
        // constructor.
        handleEnd();
    }
}

ToolCheckView::~ToolCheckView()
{
    // The check itself goes on and stores what it finds; only this view stops listening.
    if (m_stream)
        m_stream->cancelSubscription();
}

// Counted afresh from the items on each call, so it cannot disagree with the rows.
int ToolCheckView::finishedCount() const
{
    int finished = 0;
    for (const tooling::ToolCheckItem &item : m_items) {
        if (isFinished(item.status))
            ++finished;
    }
    return finished;
}

void ToolCheckView::handleProgress(const tooling::ToolCheckProgress &progress)
{
    // An event carries the full list, not a difference. It is also kept whole so that handleEnd
    // can still ask it for the completed tools.
    m_items = progress.items;
    m_lastProgress = progress;
    // True for the first done event alone. The done flag is never taken back, even if a later
    // event should arrive without it.
    const bool becameDone = progress.done && !m_done;
    m_done = m_done || progress.done;
    applyRows();
    // After applyRows, so the finished list is what the user sees during the delay.
    if (becameDone)
        scheduleCompletion(progress.completedTools());
}

void ToolCheckView::handleEnd()
{
    // A check that stopped short (its store failed, it broke off) still lets the window go on,
    // with what it found so far.
    if (m_completionScheduled)
        return;
    // With no event received the list is empty. The done flag is left alone here, so a check that
    // broke off keeps the working icon in the header.
    scheduleCompletion(m_lastProgress ? m_lastProgress->completedTools() : QList<core::DeveloperToolStatus>());
}

void ToolCheckView::scheduleCompletion(QList<core::DeveloperToolStatus> statuses)
{
    // After a normal check the stream's end follows the final event; this keeps it from connecting
    // a second handler or restarting the timer.
    if (m_completionScheduled)
        return;
    m_completionScheduled = true;
    // The timer is the view's child: a view removed within the delay never completes.
    connect(m_completionTimer, &QTimer::timeout, this, [this, statuses = std::move(statuses)] {
        // Moved to a local before the call, so the function object survives a callback that
        // deletes this view. Nothing after the call touches a member.
        Completion onComplete = std::move(m_onComplete);
        m_onComplete = nullptr;
        if (onComplete)
            onComplete(statuses);
    });
    m_completionTimer->start();
}

void ToolCheckView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The bar's done colour is a fixed colour: a change of theme picks it again.
    if (event->type() == QEvent::StyleChange)
        applyRows();
}

// Brings the widgets in line with the items and the done flag. It can be called at any time after
// construction of the widgets and changes nothing when the state is the same.
void ToolCheckView::applyRows()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    const AppColorPalette &colors = AppColors::of(this);
    if (m_done)
        m_headerIcon->setIcon(QStringLiteral("task_alt"), kHeaderIconSize, &AppColorPalette::success);
    else
        m_headerIcon->setIcon(QStringLiteral("build_circle"), kHeaderIconSize, &AppColorPalette::primary);

    const int total = totalCount();
    const int finished = finishedCount();
    m_progressLine->setVisible(total > 0);
    // Three finished tools of eight give 0.375. The test for zero avoids a division by zero before
    // the first event.
    m_bar->setValue(total > 0 ? qreal(finished) / total : 0.0);
    // Without a value the bar is given no colour of its own to use.
    m_bar->setFillColor(m_done ? std::optional<QColor>(colors.success) : std::nullopt);
    m_countText->setText(t.local_tool_check_progress(finished, total));

    // The same tools in the same order keep their rows; anything else builds them anew.
    bool sameTools = m_rows.size() == m_items.size();
    // The sizes are compared first, which makes the index valid in both lists. The loop stops at
    // the first difference, so a changed order counts as a different set.
    for (int i = 0; sameTools && i < m_items.size(); ++i)
        sameTools = m_rows.at(i)->executable() == m_items.at(i).executable;
    if (!sameTools) {
        // Deleting a widget also takes it out of its parent and its layout, so the pointer list is
        // all that remains to be cleared.
        for (ToolCheckRow *row : std::as_const(m_rows))
            delete row;
        m_rows.clear();
        QWidget *container = m_rowsLayout->parentWidget();
        for (const tooling::ToolCheckItem &item : std::as_const(m_items)) {
            auto *row = new ToolCheckRow(item, m_options, container);
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    // Also reaches rows made just above, which get their divider here. Of three rows the first two
    // draw one and the last does not, as 2 + 1 < 3 is false.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setItem(m_items.at(i), i + 1 < m_rows.size());
}

} // namespace ui
