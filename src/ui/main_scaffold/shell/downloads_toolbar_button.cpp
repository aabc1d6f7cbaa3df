/*
 * Draws a toolbar button and keeps the badge over its corner in step with the queue. setQueueState
 * stores the count and the failure flag; refreshBadge turns them into the text, colour and
 * position of a child pill. Resizing and palette or style changes run refreshBadge again from the
 * stored values. The button's body is painted separately, underneath the pill.
 */
#include "ui/main_scaffold/shell/downloads_toolbar_button.h"

#include "ui/kit/focus_ring.h"
#include "ui/kit/pill.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/theme/app_colors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

const QString kIdentifier = QStringLiteral("nav-tool-download");

constexpr int kBodySide = 40;
// Room around the body for the badge to stand out over its corner.
constexpr int kBadgeRoom = 4;
constexpr int kIconSize = 20;

} // namespace

// Active tasks win over a failure: (3, true) gives "3" without the warning colour, (0, true) gives
// "!" and (0, false) gives no badge.
std::optional<DownloadsBadge> downloadsBadge(int activeCount, bool anyFailed)
{
    if (activeCount > 0)
        return DownloadsBadge{QString::number(activeCount), false};
    if (anyFailed)
        return DownloadsBadge{QStringLiteral("!"), true};
    return std::nullopt;
}

DownloadsToolbarButton::DownloadsToolbarButton(std::function<void()> onTap, int activeCount, bool anyFailed,
                                               QString tooltip, QWidget *parent)
    : QAbstractButton(parent)
    , m_pill(new Pill(QString(), PillColors::solid(AppColors::current().primary), this))
{
    setObjectName(kIdentifier);
    setAccessibleName(tooltip);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    m_pill->setObjectName(QStringLiteral("downloadsBadge"));
    // Lets a click on the badge reach the button below it.
    m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pill->setPadding(5, 1);
    m_pill->setTextStyle(10, QFont::Bold);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    // Comes last, since the pill's padding and text style must be set before refreshBadge measures
    // it.
    setQueueState(activeCount, anyFailed);
}

void DownloadsToolbarButton::setQueueState(int activeCount, bool anyFailed)
{
    m_activeCount = activeCount;
    m_anyFailed = anyFailed;
    refreshBadge();
}

void DownloadsToolbarButton::refreshBadge()
{
    m_badge = downloadsBadge(m_activeCount, m_anyFailed);
    m_pill->setVisible(m_badge.has_value());
    // The hidden pill keeps its old text and place; both are set again before a badge is next
    // used.
    if (!m_badge)
        return;
    const AppColorPalette &colors = AppColors::current();
    m_pill->setText(m_badge->text);
    m_pill->setColors(PillColors::solid(m_badge->warning ? colors.warning : colors.primary));
    // At least round: a single digit sits in a circle, longer counts stretch it.
    const QSize hint = m_pill->sizeHint();
    // A hint of 12 by 16 becomes 16 by 16, while 24 by 16 stays as it is.
    const QSize size(qMax(hint.width(), hint.height()), hint.height());
    // Flush with the top right corner: in a 48 px wide button a 16 px pill starts at x = 32 and
    // overlaps the body, which ends at 44.
    m_pill->setGeometry(width() - size.width(), 0, size.width(), size.height());
}

QRectF DownloadsToolbarButton::bodyRect() const
{
    return QRectF(kBadgeRoom, kBadgeRoom, kBodySide, kBodySide);
}

// The body plus room on both sides: 40 + 2 * 4 = 48 px square. The constructor fixes the button to
// this size.
QSize DownloadsToolbarButton::sizeHint() const
{
    return {kBodySide + 2 * kBadgeRoom, kBodySide + 2 * kBadgeRoom};
}

void DownloadsToolbarButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The pill is placed from the right edge, so a new width moves it.
    refreshBadge();
}

void DownloadsToolbarButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The pill was handed its colours earlier, unlike the body, which looks them up at each paint,
    // so it needs them again here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshBadge();
}

void DownloadsToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    const QRectF body = bodyRect();
    QPainterPath box;
    // The half-pixel inset centres the 1 px border on 4.5, so it fills the pixel from 4 to 5 and
    // stays sharp inside the body.
    box.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(box, colors.surface);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(box);
    const QPointF centre = body.center();
    drawShellIcon(painter, this, QStringLiteral("download_rounded"),
                  QRectF(centre.x() - kIconSize / 2.0, centre.y() - kIconSize / 2.0, kIconSize, kIconSize),
                  colors.textSecondary);
    // Painted last so that the body does not cover it, with the same corner radius of 10.
    paintFocusRing(painter, this, body, 10);
}

} // namespace ui
