/*
 * Draws the brand as a square mark with an optional glow, or as a lockup picture chosen by
 * language and theme. CorvaneBrandLockup builds its child widgets once in its constructor;
 * refreshPicture then picks the asset and passes it to LockupPicture, which fetches the pixmap
 * when it paints. Palette, style and parent changes run refreshPicture again, so the picture
 * follows the place of the widget in the tree. The colours and the language are looked up from a
 * widget, and that lookup can fail until the widget sits below a shell.
 */
#include "ui/brand/corvane_brand.h"

#include "platform/app_error.h"
#include "ui/brand/brand_texts.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/brand_pictures.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui {

namespace {

// The lockup picture at its height, as wide as the picture's proportions make it.
class LockupPicture : public QWidget
{
public:
    LockupPicture(qreal height, bool centered, QWidget *parent)
        : QWidget(parent)
        , m_height(height)
        , m_centered(centered)
    {
        setMinimumHeight(qCeil(height));
        // The height is fixed but the width may shrink below the hint, which is why paintEvent
        // limits the box to the real size.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setAsset(const QString &asset)
    {
        m_asset = asset;
        // A new asset may have other proportions, so the layout has to read sizeHint again;
        // update() alone would repaint within the old width.
        updateGeometry();
        update();
    }

    // The width follows from the height: at height 52 and an aspect of 3.5 the hint is 182 × 52.
    // Fractions round up so that the picture is not cut.
    QSize sizeHint() const override { return QSize(qCeil(m_height * brandPictureAspect(m_asset)), qCeil(m_height)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // boundedTo limits width and height separately, so a narrow widget gives a box that no
        // longer has the picture's proportions.
        const QSize box = sizeHint().boundedTo(size());
        const QPixmap picture = brandPicture(m_asset, box, devicePixelRatioF());
        if (picture.isNull())
            return;
        // In a widget 300 wide, a box 182 wide starts at 59 when centred, otherwise at 0.
        const int left = m_centered ? (width() - box.width()) / 2 : 0;
        QPainter(this).drawPixmap(QPoint(left, (height() - box.height()) / 2), picture);
    }

private:
    qreal m_height;
    bool m_centered;
    QString m_asset;
};

// The mark's glow: a soft shadow in the primary colour at 18 %, blur radius 0.45 × size,
// spread −0.12 × size (it starts inside the square), drawn in rings of falling opacity.
class LogoGlowEffect : public QGraphicsEffect
{
public:
    explicit LogoGlowEffect(CorvaneLogoMark *mark)
        : QGraphicsEffect(mark)
        , m_mark(mark)
    {
    }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        // Room for the outermost ring: at size 120 the core lies 14.4 inside the square and the
        // ring reaches 54 beyond the core, so 39.6 beyond the square, within the 54 allowed here.
        // A ring outside this rectangle could be cut off or leave traces on repaint.
        const qreal reach = m_mark->markSize() * 0.45;
        return rect.adjusted(-reach, -reach, reach, reach);
    }

protected:
    void draw(QPainter *painter) override
    {
        const qreal size = m_mark->markSize();
        const qreal spread = size * 0.12;
        const qreal blur = size * 0.45;
        const QRectF square = sourceBoundingRect(Qt::LogicalCoordinates);
        const QRectF core = square.adjusted(spread, spread, -spread, -spread);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        const int rings = 24;
        // From the largest ring to the smallest, each painted over the ones before, so the opacity
        // adds up towards the core. The ring at i = 24 has t = 0 and is invisible; i = 12 has
        // alpha 0.0075 and i = 1 about 0.028.
        for (int i = rings; i >= 1; --i) {
            const qreal reach = blur * i / rings;
            const qreal t = 1.0 - qreal(i) / rings;
            QColor color = AppColors::of(m_mark).primary;
            color.setAlphaF(float(0.18 * t * t * 4 / rings));
            painter->setBrush(color);
            // The corner radius grows with the reach, which keeps the rounded corners of all rings
            // concentric.
            painter->drawRoundedRect(core.adjusted(-reach, -reach, reach, reach), size * 0.24 + reach,
                                     size * 0.24 + reach);
        }
        painter->restore();
        // The mark comes last so that it covers the glow; an effect that leaves out drawSource
        // would make the mark itself disappear.
        drawSource(painter);
    }

private:
    CorvaneLogoMark *m_mark;
};

} // namespace

QString corvaneBrandFullName()
{
    return brand_texts::fullName;
}

QString corvaneBrandLockupAsset(const QString &languageCode, Brightness brightness)
{
    // An exact match: "de_AT" or "DE" would get the English picture.
    const bool german = languageCode == QLatin1String("de");
    if (brightness == Brightness::dark)
        return german ? kBrandLockupDeOnDarkAsset : kBrandLockupEnOnDarkAsset;
    return german ? kBrandLockupDeAsset : kBrandLockupEnAsset;
}

Brightness brightnessOf(const QWidget *context)
{
    // Compares addresses, not colours: a copy of the dark palette would count as light.
    return &AppColors::of(context) == &AppColorPalette::dark() ? Brightness::dark : Brightness::light;
}

QString corvaneBrandLockupAsset(const QWidget *context)
{
    // Throws platform::AppError while the widget has no shell above it; refreshPicture relies on
    // that to try again later.
    const QString language = AppLocalizations::of(context).localeName();
    return corvaneBrandLockupAsset(language, brightnessOf(context));
}

QColor localClientShellHeadingColor(const QWidget *context)
{
    // Read at the moment of the call, so a caller that keeps the colour must ask again after a
    // theme change. The muted colour below works the same way.
    return AppColors::of(context).textPrimary;
}

QColor localClientShellMutedColor(const QWidget *context)
{
    return AppColors::of(context).textSecondary;
}

CorvaneLogoMark::CorvaneLogoMark(qreal size, bool glow, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_glow(glow)
{
    // The mark is pure painting, so this name is what a screen reader has to go by.
    setAccessibleName(brand_texts::fullName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The glow lies around the mark, over its surroundings, as a shadow does: the mark keeps
    // its own size in the layout.
    if (m_glow)
        setGraphicsEffect(new LogoGlowEffect(this));
}

QSize CorvaneLogoMark::sizeHint() const
{
    const int side = qCeil(m_size);
    return {side, side};
}

void CorvaneLogoMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centres the exact size in a widget whose side was rounded up: a mark of 35.2 gets a side of
    // 36 and starts at 0.4.
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    painter.drawPixmap(square.topLeft(), brandPicture(kBrandLogoAsset, square.size().toSize(), devicePixelRatioF()));
}

CorvaneBrandLockup::CorvaneBrandLockup(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    const qreal height = effectiveHeight();
    // The inline form returns early and makes no lockup picture: m_picture stays null and
    // lockupAsset() stays empty.
    if (m_options.isInline) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new CorvaneLogoMark(height, false, this), 0, Qt::AlignVCenter);
        auto *caption = new QLabel(brand_texts::caption, this);
        caption->setObjectName(QStringLiteral("corvaneBrandCaption"));
        caption->setTextFormat(Qt::PlainText);
        caption->setWordWrap(true);
        QFont inlineFont = caption->font();
        inlineFont.setWeight(QFont::ExtraBold);
        // Set before the height limit below, because fontMetrics() measures the label's current
        // font.
        caption->setFont(inlineFont);
        caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Two lines at most: the caption is short, the width is what may be small.
        caption->setMaximumHeight(caption->fontMetrics().lineSpacing() * 2);
        // The stretch of 1 gives spare width to the caption; the mark keeps its square.
        row->addWidget(caption, 1, Qt::AlignVCenter);
        return;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *picture = new LockupPicture(height, m_options.centered, this);
    picture->setObjectName(QStringLiteral("corvaneBrandLockupPicture"));
    picture->setAccessibleName(corvaneBrandFullName());
    // Kept as a plain QWidget because LockupPicture is local to this source. refreshPicture casts
    // it back unchecked, so no other type may be stored here.
    m_picture = picture;
    column->addWidget(picture);
    if (m_options.showCaption) {
        auto *caption = new QLabel(brand_texts::caption, this);
        caption->setObjectName(QStringLiteral("corvaneBrandCaption"));
        caption->setTextFormat(Qt::PlainText);
        caption->setProperty("corvaneRole", QStringLiteral("brandCaption"));
        // Small, widely spaced letters.
        QFont captionFont = caption->font();
        captionFont.setPixelSize(12);
        captionFont.setWeight(QFont::DemiBold);
        captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
        caption->setFont(captionFont);
        caption->setAlignment(m_options.centered ? Qt::AlignHCenter : Qt::AlignLeft);
        column->addWidget(caption);
    }
    // Must come after m_picture is set: otherwise the asset would be remembered without reaching a
    // picture, and later calls would skip it as unchanged.
    refreshPicture();
}

qreal CorvaneBrandLockup::effectiveHeight() const
{
    // A given height wins as it stands, even 0; the defaults below apply when none was set.
    if (m_options.height)
        return *m_options.height;
    return m_options.isInline ? 36 : 52;
}

void CorvaneBrandLockup::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change of brightness reaches every widget as a new palette and style sheet.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        refreshPicture();
}

void CorvaneBrandLockup::refreshPicture()
{
    if (m_options.isInline)
        return;
    QString asset;
    try {
        asset = corvaneBrandLockupAsset(this);
    } catch (const platform::AppError &) {
        // Not (yet) below a shell: the picture is chosen once it is.
        return;
    }
    // Palette and style events often leave the asset as it was; stopping here spares a new layout
    // and repaint.
    if (asset == m_asset)
        return;
    m_asset = asset;
    if (m_picture)
        static_cast<LockupPicture *>(m_picture)->setAsset(asset);
}

} // namespace ui
