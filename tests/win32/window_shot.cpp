// Looks at a Windows program's window under Wine from the X side, for the Wine tests:
//   window_shot shot <window-id> <out.png>   saves the window's picture; prints "colours <n>"
//   window_shot differ <a.png> <b.png>       prints the share of pixels that differ clearly
//   window_shot share <png> <#rrggbb>         prints the share of pixels close to that colour
//   window_shot pixel <png> <x> <y>           prints the colour at that point
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTextStream>

#include <cstdlib>

namespace {

bool clearlyDifferent(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48;
}

} // namespace

int main(int argc, char **argv)
{
    // Only the picture needs the display.
    qputenv("QT_QPA_PLATFORM", qstrcmp(argv[argc > 1 ? 1 : 0], "shot") == 0 ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc == 4 && qstrcmp(argv[1], "shot") == 0) {
        const WId window = QByteArray(argv[2]).toULongLong(nullptr, 0);
        const QImage image =
            QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
        if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[3])))
            return 1;
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                colours.insert(line[x] & 0xffffff);
        }
        out << "colours " << colours.size() << " size " << image.width() << "x" << image.height() << "\n";
        return 0;
    }
    if (argc == 4 && qstrcmp(argv[1], "differ") == 0) {
        const QImage a = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
        const QImage b = QImage(QString::fromLocal8Bit(argv[3])).convertToFormat(QImage::Format_RGB32);
        if (a.isNull() || a.size() != b.size()) {
            out << "1\n";
            return 0;
        }
        qint64 different = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                different += clearlyDifferent(a.pixel(x, y), b.pixel(x, y)) ? 1 : 0;
        out << double(different) / double(qint64(a.width()) * a.height()) << "\n";
        return 0;
    }
    if (argc == 4 && qstrcmp(argv[1], "share") == 0) {
        const QImage image = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
        const QRgb colour = QColor(QString::fromLocal8Bit(argv[3])).rgb();
        qint64 close = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                close += clearlyDifferent(image.pixel(x, y), colour) ? 0 : 1;
        out << (image.isNull() ? 0.0 : double(close) / double(qint64(image.width()) * image.height())) << "\n";
        return 0;
    }
    if (argc == 5 && qstrcmp(argv[1], "pixel") == 0) {
        const QImage image(QString::fromLocal8Bit(argv[2]));
        out << QColor(image.pixel(QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt())).name() << "\n";
        return 0;
    }
    return 2;
}
