#include "ui/pictures/material_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>

namespace ui {

namespace {

struct Glyph
{
    const char *name;
    char16_t codepoint;
};

// The codepoints of the icons the screens name, from the font's own codepoint list.
const Glyph kGlyphs[] = {
    {"merge_type", 0xe252},
    {"local_cafe", 0xe541},
    {"hub", 0xe9f4},
    {"inventory_2", 0xe1a1},
    {"layers", 0xe53b},
    {"flutter_dash", 0xe00b},
    {"javascript", 0xeb7c},
    {"web", 0xe051},
    {"chat_bubble_outline", 0xe0cb},
    {"auto_awesome", 0xe65f},
    {"ads_click", 0xe762},
    {"rocket_launch", 0xeb9b},
    {"code", 0xe86f},
    {"developer_mode", 0xe1b0},
    {"android", 0xe859},
    {"phone_iphone", 0xe325},
    {"inventory", 0xe179},
    {"extension", 0xe87b},
    {"terminal", 0xeb8e},
    {"check_circle_outline", 0xe92d},
    {"error_outline", 0xe001},
    {"folder", 0xe2c7},
    {"search", 0xe8b6},
    {"settings", 0xe8b8},
    {"close", 0xe5cd},
    {"open_in_new", 0xe89e},
    {"content_copy", 0xe14d},
    {"help_outline", 0xe8fd},
    {"check_circle", 0xe86c},
    {"error", 0xe000},
};

QString &family()
{
    static QString value;
    return value;
}

} // namespace

QStringList defaultMaterialIconFontPaths()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QDir(QCoreApplication::applicationDirPath())
                     .filePath(QStringLiteral("data/fonts/MaterialIcons-Regular.ttf"));
    paths << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    return paths;
}

bool loadMaterialIconFont(const QStringList &candidates)
{
    if (!family().isEmpty())
        return true;
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            family() = families.constFirst();
            return true;
        }
    }
    return false;
}

QString materialIconFontFamily()
{
    return family();
}

std::optional<char16_t> materialIconCodepoint(const QString &name)
{
    QString base = name;
    for (const QLatin1String suffix :
         {QLatin1String("_rounded"), QLatin1String("_outlined"), QLatin1String("_sharp")}) {
        if (base.endsWith(suffix)) {
            base.chop(suffix.size());
            break;
        }
    }
    for (const Glyph &glyph : kGlyphs) {
        if (base == QLatin1String(glyph.name))
            return glyph.codepoint;
    }
    return std::nullopt;
}

QPixmap paintMaterialIcon(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    const std::optional<char16_t> codepoint = materialIconCodepoint(name);
    if (!codepoint || family().isEmpty())
        return pixmap;
    QFont font(family());
    font.setPixelSize(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(*codepoint)));
    return pixmap;
}

} // namespace ui
