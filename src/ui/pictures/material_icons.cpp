/*
 * Turns Material icon names into pixmaps by drawing one character of the icon font. Loading must
 * succeed before painting shows anything: it keeps the font's family name in one static string,
 * which the family getter and the painter read. The name lookup needs no font; it drops a style
 * suffix and searches a fixed table. Painting joins the two, and with no family or an unknown name
 * it still returns a transparent pixmap of the asked size, so a caller can draw the result
 * unchecked.
 */
#include "ui/pictures/material_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>

namespace ui {

namespace {

// The codepoints in the table lie in the Unicode private use area below U+F900, so one char16_t
// holds each and a single QChar can draw it.
struct Glyph
{
    // The base name without a style suffix: the lookup strips "_rounded", "_outlined" and "_sharp"
    // before comparing, so a row ending in one of these could not be found.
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
    {"folder_open", 0xe2c8},
    {"search", 0xe8b6},
    {"settings", 0xe8b8},
    {"close", 0xe5cd},
    {"open_in_new", 0xe89e},
    {"content_copy", 0xe14d},
    {"help_outline", 0xe8fd},
    {"check_circle", 0xe86c},
    {"error", 0xe000},
    {"add", 0xe145},
    {"add_business", 0xe729},
    {"build_circle", 0xef48},
    {"check", 0xe5ca},
    {"delete_outline", 0xe92e},
    {"download", 0xf090},
    {"folder_copy", 0xebbd},
    {"info_outline", 0xe88f},
    {"link", 0xe157},
    {"lock_outline", 0xe899},
    {"play_arrow", 0xe037},
    {"refresh", 0xe5d5},
    {"system_update_alt", 0xe8d7},
    {"unfold_more", 0xe5d7},
    {"more_horiz", 0xe5d3},
    {"more_vert", 0xe5d4},
    {"cancel", 0xe5c9},
    {"laptop", 0xe31e},
    {"lan", 0xeb2f},
    {"cloud", 0xe2bd},
    {"stop", 0xe047},
    {"stop_circle", 0xef71},
    {"open_in_browser", 0xe89d},
    {"devices", 0xe1b1},
    {"power_settings_new", 0xe8ac},
    {"task_alt", 0xe2e6},
    {"person_off", 0xe510},
    {"warning", 0xe002},
    {"warning_amber", 0xf083},
    {"support_agent", 0xf0e2},
    {"clear_all", 0xe0b8},
    {"arrow_upward", 0xe5d8},
    {"expand_less", 0xe5ce},
    {"expand_more", 0xe5cf},
    {"login", 0xea77},
    {"logout", 0xe9ba},
    {"business", 0xe0af},
    {"radio_button_unchecked", 0xe836},
    {"radio_button_checked", 0xe837},
    {"update", 0xe923},
    {"lock", 0xe897},
    {"edit", 0xe3c9},
    {"menu_book", 0xea19},
    {"description", 0xe873},
    {"schedule", 0xe8b5},
    {"hourglass_empty", 0xe88b},
    {"sync", 0xe627},
    {"chevron_right", 0xe5cc},
    {"public", 0xe80b},
    {"computer", 0xe30a},
    {"keyboard_control", 0xe5d3},
    {"fiber_manual_record", 0xe061},
    {"block", 0xe14b},
};

// Empty means that no font is loaded yet. As a function-local static the string is built on first
// use, whatever the order in which source files initialise.
QString &family()
{
    static QString value;
    return value;
}

} // namespace

// The order is the preference, since the loader stops at the first file that yields a family. Qt
// needs an application object to tell the executable's folder, so without one that entry is left
// out.
QStringList defaultMaterialIconFontPaths()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QDir(QCoreApplication::applicationDirPath())
                     .filePath(QStringLiteral("data/fonts/MaterialIcons-Regular.ttf"));
#ifndef Q_OS_WIN
    // Debian's package. On Windows such a path would name a folder on the current drive,
    // wherever the program was started from.
    paths << QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
#endif
    return paths;
}

// After a success later calls return at once, whatever candidates they pass. After a failure the
// family stays empty, so another call can try again.
bool loadMaterialIconFont(const QStringList &candidates)
{
    if (!family().isEmpty())
        return true;
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        // An id of -1 marks a file Qt could not load as a font; the list is then empty and the
        // loop goes on to the next candidate.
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

// "merge_type_rounded" loses its suffix and finds "merge_type", 0xe252. "check_circle_outline"
// ends in none of the three suffixes, so it is looked up whole and gives 0xe92d.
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
    // The buffer is counted in device pixels while the painter works in logical ones: size 24 at
    // ratio 2 makes 48 × 48 pixels, drawn with coordinates from 0 to 24.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it is cleared before the early return below can hand
    // it out.
    pixmap.fill(Qt::transparent);
    const std::optional<char16_t> codepoint = materialIconCodepoint(name);
    if (!codepoint || family().isEmpty())
        return pixmap;
    QFont font(family());
    // Pixels rather than points, so the glyph matches the box whatever the screen's DPI.
    font.setPixelSize(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(*codepoint)));
    return pixmap;
}

} // namespace ui
