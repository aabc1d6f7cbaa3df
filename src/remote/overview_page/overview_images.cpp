/*
 * Paints a page icon and three operating-system badges, encodes them as PNG data URIs, and
 * assembles button icons from SVG text. The draw functions start from canvas(), and their images
 * pass through dataUri(). The finished strings sit in function-local statics, so painting and
 * encoding happen on the first request and later calls reuse the result.
 */
#include "remote/overview_page/overview_images.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace remote::overview {

namespace {

QString dataUri(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format must be named, as a buffer has no file extension to infer it from. The buffer
    // writes straight into the byte array, which holds the whole PNG once this returns.
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this fill, the areas no shape covers would
    // show leftover memory.
    image.fill(Qt::transparent);
    return image;
}

QImage drawPageIcon()
{
    QImage image = canvas(160);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 160, 160);
    gradient.setColorAt(0, QColor(0x7c, 0x3a, 0xed));
    gradient.setColorAt(1, QColor(0x4f, 0x46, 0xe5));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(4, 4, 152, 152), 36, 36);
    // The mark: an open ring, like a "C", with a dot in its opening.
    QPen ring(Qt::white, 18, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc runs from 40° to 320°, leaving an 80° opening centred on the right, where the dot goes.
    p.drawArc(QRectF(38, 38, 84, 84), 40 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(116, 80), 9, 9);
    return image;
}

QImage drawWindowsBadge()
{
    QImage image = canvas(96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x78, 0xd4));
    // Four 34-pixel squares with a 4-pixel gap: the first ends at 46, the next starts at 50 and
    // ends at 84, leaving a margin of 12 on both sides.
    p.drawRect(QRectF(12, 12, 34, 34));
    p.drawRect(QRectF(50, 12, 34, 34));
    p.drawRect(QRectF(12, 50, 34, 34));
    p.drawRect(QRectF(50, 50, 34, 34));
    return image;
}

QImage drawUbuntuBadge()
{
    QImage image = canvas(96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe9, 0x54, 0x20));
    p.drawEllipse(QRectF(4, 4, 88, 88));
    p.setPen(QPen(Qt::white, 8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(26, 26, 44, 44));
    // The outline repeats the background orange, so each white disc looks cut off from the ring.
    // The discs lie about 28 pixels from the centre (48, 48), 120° apart; for example, 48 + 14 and
    // 48 - 24 give (62, 24).
    p.setPen(QPen(QColor(0xe9, 0x54, 0x20), 6));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(20, 48), 10, 10);
    p.drawEllipse(QPointF(62, 24), 10, 10);
    p.drawEllipse(QPointF(62, 72), 10, 10);
    return image;
}

QImage drawAppleBadge()
{
    QImage image = canvas(96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x55, 0x5f));
    QPainterPath body;
    body.addEllipse(QRectF(16, 30, 36, 54));
    body.addEllipse(QRectF(44, 30, 36, 54));
    p.drawPath(body.simplified());
    // The bite.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // In Clear mode the disc erases to transparent whatever the brush colour. It spans x from 70
    // to 94 and so cuts into the body, whose right edge is at 80.
    p.drawEllipse(QPointF(82, 48), 12, 12);
    // Without this reset the leaf would erase pixels instead of painting them.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath leaf;
    leaf.moveTo(48, 28);
    leaf.quadTo(50, 10, 66, 8);
    leaf.quadTo(64, 26, 48, 28);
    p.drawPath(leaf);
    return image;
}

} // namespace

QString pageIconDataUri()
{
    static const QString uri = dataUri(drawPageIcon());
    return uri;
}

QString osBadgeDataUri(const QString &osKey)
{
    // The first call draws all three badges, whichever key it asks for. Keys match exactly, letter
    // case included, and an unknown one yields an empty string.
    static const QHash<QString, QString> badges = {
        {QStringLiteral("windows"), dataUri(drawWindowsBadge())},
        {QStringLiteral("linux"), dataUri(drawUbuntuBadge())},
        {QStringLiteral("macos"), dataUri(drawAppleBadge())},
    };
    return badges.value(osKey);
}

QString buttonIconSvg(const QString &name)
{
    static const QString head = QStringLiteral(
        "<svg class=\"icon\" viewBox=\"0 0 24 24\" width=\"18\" height=\"18\" aria-hidden=\"true\" fill=\"none\" "
        "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">");
    // The shared head switches filling off, so the solid shapes in "stop" and "play" set their own
    // fill.
    static const QHash<QString, QString> bodies = {
        {QStringLiteral("stop"),
         QStringLiteral("<rect x=\"6\" y=\"6\" width=\"12\" height=\"12\" rx=\"2.5\" "
                        "fill=\"currentColor\"/>")},
        {QStringLiteral("open"),
         QStringLiteral("<path d=\"M14 4h6v6\"/><path d=\"M20 4l-9 9\"/>"
                        "<path d=\"M18 14v4a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8a2 2 0 0 1 "
                        "2-2h4\"/>")},
        {QStringLiteral("clone"),
         QStringLiteral("<path d=\"M12 3v11\"/><path d=\"M7.5 9.5 12 14l4.5-4.5\"/>"
                        "<path d=\"M4 14v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4\"/>")},
        {QStringLiteral("play"), QStringLiteral("<path d=\"M8 5.5v13l10.5-6.5z\" fill=\"currentColor\"/>")},
    };
    // An unknown name must leave before the parts are joined, or the caller would get an svg
    // element with nothing in it.
    const auto body = bodies.constFind(name);
    if (body == bodies.constEnd())
        return {};
    return head + *body + QStringLiteral("</svg>");
}

} // namespace remote::overview
