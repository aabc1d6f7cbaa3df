/*
 * Delivers the brand mark and its lockups as pixmaps for a requested box, from an image file where
 * one can be read and otherwise drawn with QPainter. The asset path is the key throughout: it is
 * matched against the logo constant and a small table of lockups, which supply the text and the
 * palette. brandPicture() gets the aspect first, fits the picture into the box and then draws the
 * file, the lockup or the bare mark. The fonts used for measuring and for painting come from the
 * same helpers, so the proportions agree.
 */
#include "ui/pictures/brand_pictures.h"

#include "ui/pictures/tool_pictures.h"
#include "ui/theme/app_colors.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

struct Lockup
{
    // Points at the shared constant, so the table keeps no copy and the path is read only when
    // lockupOf() compares it.
    const QString *asset;
    // The line under the name, in the lockup's language.
    const char *descriptor;
    // Picks the palette of the texts alone; the mark looks the same on both backgrounds.
    bool onDark;
};

const Lockup kLockups[] = {
    {&kBrandLockupEnAsset, "Web development platform", false},
    {&kBrandLockupDeAsset, "Plattform f\u00fcr Webentwicklung", false},
    {&kBrandLockupEnOnDarkAsset, "Web development platform", true},
    {&kBrandLockupDeOnDarkAsset, "Plattform f\u00fcr Webentwicklung", true},
};

const QString kName = QStringLiteral("Application Corvane");

// Null means the path is no lockup, which callers use both as a test and to fall back to the mark.
const Lockup *lockupOf(const QString &assetPath)
{
    for (const Lockup &lockup : kLockups) {
        if (assetPath == *lockup.asset)
            return &lockup;
    }
    return nullptr;
}

// The lockup's text sizes as shares of its height.
constexpr qreal kNameShare = 0.34;
constexpr qreal kDescriptorShare = 0.2;
// The space between mark and texts, again as a share of the height; lockupAspect() and
// paintLockup() must use the same value or the texts miss their room.
constexpr qreal kGapShare = 0.26;

QFont nameFont(qreal height)
{
    QFont font;
    // A font's pixel size must be above zero, so tiny heights are held at 1. A height of 20 gives
    // 6.8, rounded to 7.
    font.setPixelSize(qMax(1, qRound(height * kNameShare)));
    font.setWeight(QFont::ExtraBold);
    return font;
}

QFont descriptorFont(qreal height)
{
    QFont font;
    font.setPixelSize(qMax(1, qRound(height * kDescriptorShare)));
    font.setWeight(QFont::Medium);
    return font;
}

qreal lockupAspect(const Lockup &lockup)
{
    // Measured at a large reference height, so the ratio hardly depends on rounding.
    constexpr qreal kReference = 200;
    const qreal text =
        qMax(QFontMetricsF(nameFont(kReference)).horizontalAdvance(kName),
             QFontMetricsF(descriptorFont(kReference)).horizontalAdvance(QString::fromUtf8(lockup.descriptor)));
    // Width over height: the square mark, the gap and the wider of the two texts. If that text
    // measures 800 at the reference height, the ratio is (252 + 800) / 200 = 5.26.
    return (kReference * (1 + kGapShare) + text) / kReference;
}

// The mark in a square: a rounded tile in a diagonal sweep of the two primaries, an open white
// ring (the C of the name) and a green node where the ring opens.
void paintLogo(QPainter &painter, const QRectF &square)
{
    // Both palettes are read whatever the theme, so the mark keeps its colours everywhere.
    const AppColorPalette &light = AppColorPalette::light();
    const AppColorPalette &dark = AppColorPalette::dark();
    const qreal s = square.width();
    QPainterPath tile;
    tile.addRoundedRect(square, s * 0.26, s * 0.26);
    QLinearGradient sweep(square.topLeft(), square.bottomRight());
    sweep.setColorAt(0, dark.primary);
    sweep.setColorAt(1, light.primary);
    painter.fillPath(tile, sweep);

    const QPointF centre = square.center();
    const qreal radius = s * 0.24;
    QPen ring(Qt::white, s * 0.12, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // From 40 degrees above the right-hand side, around the left, to 40 below it.
    painter.drawArc(circle, 40 * 16, 280 * 16);
    // The pen is dropped so the node gets no outline. It sits on the ring's radius at 0 degrees,
    // the middle of the 80 degree opening.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark.accent);
    const qreal node = s * 0.085;
    painter.drawEllipse(QPointF(centre.x() + radius, centre.y()), node, node);
}

void paintLockup(QPainter &painter, const QRectF &box, const Lockup &lockup)
{
    const AppColorPalette &colors = lockup.onDark ? AppColorPalette::dark() : AppColorPalette::light();
    const qreal h = box.height();
    paintLogo(painter, QRectF(box.left(), box.top(), h, h));
    const qreal x = box.left() + h * (1 + kGapShare);
    // At a small height the rounded pixel sizes run wider than the measured proportions: the
    // texts shrink to the room the box leaves them rather than being cut at its edge.
    const qreal room = box.right() - x;
    QFont name = nameFont(h);
    QFont descriptor = descriptorFont(h);
    for (QFont *font : {&name, &descriptor}) {
        const QString text = font == &name ? kName : QString::fromUtf8(lockup.descriptor);
        const qreal width = QFontMetricsF(*font).horizontalAdvance(text);
        // Each text shrinks on its own, and the result is cut down to a whole pixel so it doesn't
        // round up past the edge: 20 px at width 110 in a room of 100 becomes 18.
        if (width > room && width > 0)
            font->setPixelSize(qMax(1, int(font->pixelSize() * room / width)));
    }
    // Measured after the shrinking, so the vertical centring below uses the final sizes.
    const QFontMetricsF nameMetrics(name);
    const QFontMetricsF descriptorMetrics(descriptor);
    const qreal gap = h * 0.06;
    const qreal block = nameMetrics.height() + gap + descriptorMetrics.height();
    const qreal top = box.top() + (h - block) / 2;
    painter.setPen(colors.textPrimary);
    painter.setFont(name);
    // drawText() takes the baseline, hence the ascent added to the top of the line.
    painter.drawText(QPointF(x, top + nameMetrics.ascent()), kName);
    painter.setPen(colors.textSecondary);
    painter.setFont(descriptor);
    painter.drawText(QPointF(x, top + nameMetrics.height() + gap + descriptorMetrics.ascent()),
                     QString::fromUtf8(lockup.descriptor));
}

} // namespace

bool isBrandAsset(const QString &assetPath)
{
    return assetPath == kBrandLogoAsset || lockupOf(assetPath);
}

qreal brandPictureAspect(const QString &assetPath)
{
    if (assetPath == kBrandLogoAsset)
        return 1.0;
    if (const Lockup *lockup = lockupOf(assetPath))
        return lockupAspect(*lockup);
    // Zero marks an unknown path, and brandPicture() answers it with a null pixmap.
    return 0.0;
}

QPixmap brandPicture(const QString &assetPath, const QSize &box, qreal devicePixelRatio)
{
    const qreal aspect = brandPictureAspect(assetPath);
    if (aspect <= 0 || box.isEmpty())
        return {};
    // Allocated in device pixels but painted in logical ones: a 100x40 box at ratio 2 holds 200x80
    // pixels, while the code below still works in 100x40.
    QPixmap pixmap(box * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QString root = assetsRoot();
    // A missing assets root and an unreadable file both leave a null image, which selects the
    // drawn version.
    const QImage file = root.isEmpty() ? QImage() : QImageReader(QDir(root).filePath(assetPath)).read();
    const QSizeF natural = file.isNull() ? QSizeF(aspect, 1.0) : QSizeF(file.size());
    // The picture keeps its proportions and is centred: an aspect of 5 in a 200x100 box becomes
    // 200x40, placed at y = 30.
    const QSizeF fitted = natural.scaled(QSizeF(box), Qt::KeepAspectRatio);
    const QRectF target(QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted);
    if (!file.isNull())
        painter.drawImage(target, file);
    else if (const Lockup *lockup = lockupOf(assetPath))
        paintLockup(painter, target, *lockup);
    else
        paintLogo(painter, target);
    return pixmap;
}

} // namespace ui
