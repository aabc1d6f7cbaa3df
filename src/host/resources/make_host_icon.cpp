// Draws the program's icon and writes it as a Windows icon file: 16 x 16 with a 256-colour
// palette and once more as a 32-bit bitmap (Windows takes the deepest image of a size the
// display shows, so the small icon keeps its smooth edge; the palette image serves displays of
// 256 colours), 32 x 32 and 48 x 48 as 32-bit bitmaps, 256 x 256 as PNG (as Windows expects for
// that size). Usage: make_host_icon <output.ico>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage drawBadge(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = size / 16.0;
    const QRectF badge(inset, inset, size - 2 * inset, size - 2 * inset);
    QLinearGradient fill(badge.topLeft(), badge.bottomRight());
    fill.setColorAt(0, QColor(0x14, 0xb8, 0xa6));
    fill.setColorAt(1, QColor(0x0f, 0x4c, 0x81));
    QPainterPath path;
    path.addRoundedRect(badge, size / 5.0, size / 5.0);
    painter.fillPath(path, fill);
    // A "C" drawn as an open ring, so the mark needs no font.
    QPen pen(Qt::white, size / 7.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const qreal ring = size * 0.26;
    painter.drawArc(QRectF(size / 2.0 - ring, size / 2.0 - ring, 2 * ring, 2 * ring), 45 * 16, 270 * 16);
    return image;
}

void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff)).append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// The AND mask: one bit per pixel, set where the pixel is transparent, rows to four bytes.
QByteArray andMask(const QImage &image)
{
    const int rowBytes = ((image.width() + 31) / 32) * 4;
    QByteArray mask;
    for (int y = image.height() - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        mask.append(row);
    }
    return mask;
}

QByteArray bitmapHeader(int size, int bitCount, quint32 imageBytes, quint32 colours)
{
    QByteArray header;
    put32(header, 40);
    put32(header, quint32(size));
    put32(header, quint32(size * 2)); // the colour bitmap and its mask, stacked
    put16(header, 1);
    put16(header, quint16(bitCount));
    put32(header, 0);
    put32(header, imageBytes);
    put32(header, 0);
    put32(header, 0);
    put32(header, colours);
    put32(header, 0);
    return header;
}

QByteArray paletteBitmap(const QImage &source)
{
    const QImage indexed = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const int size = indexed.width();
    const int rowBytes = ((size + 3) / 4) * 4;
    QByteArray pixels;
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        const uchar *line = indexed.constScanLine(y);
        for (int x = 0; x < size; ++x)
            row[x] = char(line[x]);
        pixels.append(row);
    }
    const QByteArray mask = andMask(source);
    QByteArray out = bitmapHeader(size, 8, quint32(pixels.size() + mask.size()), 256);
    const QVector<QRgb> table = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour))).append('\0');
    }
    return out + pixels + mask;
}

QByteArray trueColourBitmap(const QImage &image)
{
    const int size = image.width();
    QByteArray pixels;
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            pixels.append(char(qBlue(pixel)))
                .append(char(qGreen(pixel)))
                .append(char(qRed(pixel)))
                .append(char(qAlpha(pixel)));
        }
    const QByteArray mask = andMask(image);
    return bitmapHeader(size, 32, quint32(pixels.size() + mask.size()), 0) + pixels + mask;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_host_icon <output.ico>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    struct Entry
    {
        int size;
        int bitCount;
        QByteArray data;
    };
    const QList<Entry> entries{{16, 8, paletteBitmap(drawBadge(16))},
                               {16, 32, trueColourBitmap(drawBadge(16))},
                               {32, 32, trueColourBitmap(drawBadge(32))},
                               {48, 32, trueColourBitmap(drawBadge(48))},
                               {256, 32, png(drawBadge(256))}};

    QByteArray icon;
    put16(icon, 0);
    put16(icon, 1);
    put16(icon, quint16(entries.size()));
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const Entry &entry : entries) {
        icon.append(char(entry.size >= 256 ? 0 : entry.size));
        icon.append(char(entry.size >= 256 ? 0 : entry.size));
        icon.append('\0'); // 0: 256 colours or more
        icon.append('\0');
        put16(icon, 1);
        put16(icon, quint16(entry.bitCount));
        put32(icon, quint32(entry.data.size()));
        put32(icon, offset);
        offset += quint32(entry.data.size());
    }
    for (const Entry &entry : entries)
        icon.append(entry.data);

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(icon) != icon.size()) {
        std::fprintf(stderr, "make_host_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
