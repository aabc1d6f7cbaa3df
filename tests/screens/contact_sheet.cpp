/*
 * Lays a list of named pictures out on one dark sheet, row by row from the top left, each scaled
 * into an equal cell with its name beneath. The finished sheet goes back to the caller as an
 * image; nothing is written to disk here.
 */
#include "screen_shots.h"

#include <QFont>
#include <QPainter>

QImage composeContactSheet(const QList<ScreenShot> &shots, int columns, int thumbnailWidth)
{
    // The null image tells the caller that there is nothing to save.
    if (shots.isEmpty())
        return {};
    const int gap = 16;
    const int caption = 22;
    // Every picture fits the same 16:9 box; a narrow one stands in its middle.
    const int cellHeight = thumbnailWidth * 9 / 16;
    // Rounds up so that a last, partly filled row gets its space: 9 shots in 4 columns give (9 +
    // 3) / 4 = 3 rows. `columns` must be at least 1.
    const int rows = (int(shots.size()) + columns - 1) / columns;
    QImage sheet(gap + columns * (thumbnailWidth + gap), gap + rows * (cellHeight + caption + gap),
                 QImage::Format_RGB32);
    sheet.fill(QColor(0x2B, 0x2D, 0x33));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    for (int i = 0; i < shots.size(); ++i) {
        const ScreenShot &shot = shots.at(i);
        const int x = gap + (i % columns) * (thumbnailWidth + gap);
        const int y = gap + (i / columns) * (cellHeight + caption + gap);
        const QImage thumbnail =
            shot.image.scaled(thumbnailWidth, cellHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPoint at(x + (thumbnailWidth - thumbnail.width()) / 2, y);
        painter.drawImage(at, thumbnail);
        painter.setPen(QColor(0x5A, 0x5D, 0x66));
        painter.drawRect(QRect(at, thumbnail.size() - QSize(1, 1)));
        painter.setPen(QColor(0xE8, 0xE8, 0xEE));
        painter.drawText(QRect(x, y + cellHeight + 2, thumbnailWidth, caption), Qt::AlignLeft | Qt::AlignVCenter,
                         shot.name);
    }
    return sheet;
}
