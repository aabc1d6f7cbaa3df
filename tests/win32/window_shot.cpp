// Looks at a Windows program's window under Wine from the X side, for the Wine tests:
//   window_shot shot <window-id> <out.png>   saves the window's picture; prints "colours <n>"
//   window_shot differ <a.png> <b.png> [x y w h]
//                                            prints the share of pixels that differ clearly (in
//                                            that region only, when one is given)
//   window_shot share <png> <#rrggbb>         prints the share of pixels close to that colour
//   window_shot pixel <png> <x> <y>           prints the colour at that point
//   window_shot watch <window-id> <dir> <seconds> <#rrggbb>
//       samples the window every few milliseconds until it settles on a screen that shows the
//       colour in a clear share (the sign-in button); saves first.png (the first picture with
//       content), startup.png (the last picture with content before the sign-in screen that
//       does not show the colour so, if any) and sign-in.png; prints "first", "startup" and
//       "signin" lines with "yes" or "no". One process samples far faster than a program per
//       picture, so a screen shown for a fraction of a second is still caught. A window id of
//       "-" is read from standard input, so that the watcher can be started, and ready, before
//       the program it watches.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTextStream>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>

namespace {

bool clearlyDifferent(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48;
}

int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            colours.insert(line[x] & 0xffffff);
    }
    return int(colours.size());
}

double differingShare(const QImage &a, const QImage &b)
{
    if (a.isNull() || a.size() != b.size())
        return 1.0;
    qint64 different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            different += clearlyDifferent(a.pixel(x, y), b.pixel(x, y)) ? 1 : 0;
    return double(different) / double(qint64(a.width()) * a.height());
}

double colourShare(const QImage &image, QRgb colour)
{
    if (image.isNull())
        return 0.0;
    qint64 close = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            close += clearlyDifferent(image.pixel(x, y), colour) ? 0 : 1;
    return double(close) / double(qint64(image.width()) * image.height());
}

QImage grab(WId window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
}

int watch(WId window, const QString &dir, int seconds, QRgb brand, QTextStream &out)
{
    // A screen counts as the sign-in screen once two pictures in a row show the colour in a
    // clear share and hardly differ; the start-up screen shows it only in its small logo.
    constexpr int kContentColours = 16;
    constexpr double kButtonShare = 0.015;
    constexpr double kStill = 0.002;
    QImage first;
    QImage startup;
    QImage previous;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(seconds) * 1000) {
        const QImage image = grab(window);
        // Judged on every fourth pixel, so that a sample takes milliseconds even in a sanitized
        // build; the pictures are saved whole.
        const QImage sample =
            image.isNull() ? image : image.scaled(image.size() / 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!sample.isNull() && colourCount(sample) >= kContentColours) {
            if (first.isNull())
                first = image;
            const bool showsButton = colourShare(sample, brand) > kButtonShare;
            if (!showsButton)
                startup = image;
            else if (!previous.isNull() && differingShare(previous, sample) < kStill) {
                first.save(dir + QStringLiteral("/first.png"));
                if (!startup.isNull())
                    startup.save(dir + QStringLiteral("/startup.png"));
                image.save(dir + QStringLiteral("/sign-in.png"));
                out << "first yes\nstartup " << (startup.isNull() ? "no" : "yes") << "\nsignin yes\n";
                return 0;
            }
            previous = sample;
        }
        QThread::msleep(10);
    }
    if (!first.isNull())
        first.save(dir + QStringLiteral("/first.png"));
    if (!startup.isNull())
        startup.save(dir + QStringLiteral("/startup.png"));
    out << "first " << (first.isNull() ? "no" : "yes") << "\nstartup " << (startup.isNull() ? "no" : "yes")
        << "\nsignin no\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Only the picture needs the display.
    const bool onDisplay = argc > 1 && (qstrcmp(argv[1], "shot") == 0 || qstrcmp(argv[1], "watch") == 0);
    qputenv("QT_QPA_PLATFORM", onDisplay ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc == 4 && qstrcmp(argv[1], "shot") == 0) {
        const QImage image = grab(QByteArray(argv[2]).toULongLong(nullptr, 0));
        if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[3])))
            return 1;
        out << "colours " << colourCount(image) << " size " << image.width() << "x" << image.height() << "\n";
        return 0;
    }
    if (argc == 6 && qstrcmp(argv[1], "watch") == 0) {
        QDir().mkpath(QString::fromLocal8Bit(argv[3]));
        QByteArray id(argv[2]);
        if (id == "-")
            id = QTextStream(stdin).readLine().trimmed().toLatin1();
        if (id.isEmpty())
            return 1;
        return watch(id.toULongLong(nullptr, 0), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt(),
                     QColor(QString::fromLocal8Bit(argv[5])).rgb(), out);
    }
    if ((argc == 4 || argc == 8) && qstrcmp(argv[1], "differ") == 0) {
        QImage a = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
        QImage b = QImage(QString::fromLocal8Bit(argv[3])).convertToFormat(QImage::Format_RGB32);
        if (argc == 8) {
            const QRect region(QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt(), QByteArray(argv[6]).toInt(),
                               QByteArray(argv[7]).toInt());
            a = a.copy(region);
            b = b.copy(region);
        }
        out << differingShare(a, b) << "\n";
        return 0;
    }
    if (argc == 4 && qstrcmp(argv[1], "share") == 0) {
        const QImage image = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
        out << colourShare(image, QColor(QString::fromLocal8Bit(argv[3])).rgb()) << "\n";
        return 0;
    }
    if (argc == 5 && qstrcmp(argv[1], "pixel") == 0) {
        const QImage image(QString::fromLocal8Bit(argv[2]));
        out << QColor(image.pixel(QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt())).name() << "\n";
        return 0;
    }
    return 2;
}
