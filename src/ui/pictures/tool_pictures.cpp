/*
 * Maps developer tools to icon names and asset paths, and turns an asset path into a pixmap. Two
 * tables keyed by tool id give the names; a third, keyed by asset path, describes a badge to draw
 * when no image file can be read. The widget at the end takes an optional path and an icon name,
 * and paints either the asset or the font icon. Paths are plain strings shared between the tables,
 * so a path changed in one has to change in the other.
 */
#include "ui/pictures/tool_pictures.h"

#include "ui/pictures/brand_pictures.h"
#include "ui/pictures/material_icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

// Both id tables use this shape so that one search function serves them.
struct IdRow
{
    const char *id;
    const char *value;
};

// The values are icon names as the screens use them; their style suffixes are dropped when the
// codepoint is looked up. An id without a row, such as "nginx", gets an icon by its installed
// state instead.
const IdRow kToolIcons[] = {
    {"git", "merge_type_rounded"},
    {"brew", "local_cafe_outlined"},
    {"gitlab-token", "hub_outlined"},
    {"docker", "inventory_2_outlined"},
    {"asdf", "layers_outlined"},
    {"fvm", "flutter_dash"},
    {"nvm", "javascript_outlined"},
    {"hvm", "web_outlined"},
    {"claude", "chat_bubble_outline_rounded"},
    {"claude-desktop", "chat_bubble_outline_rounded"},
    {"codex", "auto_awesome_outlined"},
    {"codex-desktop", "auto_awesome_outlined"},
    {"cursor", "ads_click_outlined"},
    {"antigravity", "rocket_launch_outlined"},
    {"code", "code_outlined"},
    {"code-server", "code_outlined"},
    {"idea", "developer_mode_rounded"},
    {"android-sdk", "android_outlined"},
    {"xcode-clt", "phone_iphone_outlined"},
    {"xcode", "phone_iphone_outlined"},
    {"pod", "inventory_outlined"},
    {"application-corvane-extension", "extension_outlined"},
    {"cv", "terminal_rounded"},
};

// Several ids may share one picture. Every path here also has a row in kBadges, so each listed
// tool has a drawing to fall back on; a new path needs a badge as well to keep that.
const IdRow kToolAssets[] = {
    {"git", "assets/tech-icons/git.png"},
    {"bash", "assets/tech-icons/git.png"},
    {"brew", "assets/tech-icons/homebrew.png"},
    {"gitlab-token", "assets/tech-icons/gitlab.png"},
    {"docker", "assets/tech-icons/docker.png"},
    {"chrome", "assets/tech-icons/chrome.png"},
    {"nginx", "assets/tech-icons/nginx.png"},
    {"claude", "assets/tech-icons/claude-code.png"},
    {"claude-desktop", "assets/tech-icons/claude-code.png"},
    {"codex", "assets/tech-icons/codex.png"},
    {"codex-desktop", "assets/tech-icons/codex.png"},
    {"cursor", "assets/tech-icons/cursor.png"},
    {"antigravity", "assets/tech-icons/antigravity.png"},
    {"code", "assets/tech-icons/vscode.png"},
    {"code-server", "assets/tech-icons/vscode.png"},
    {"application-corvane-extension", "assets/tech-icons/vscode.png"},
    {"idea", "assets/tech-icons/intellij-idea.png"},
    {"fvm", "assets/tech-icons/flutter.png"},
    {"asdf-plugin-flutter", "assets/tech-icons/flutter.png"},
    {"nvm", "assets/tech-icons/nodejs.png"},
    {"asdf-plugin-nodejs", "assets/tech-icons/nodejs.png"},
    {"asdf-plugin-python", "assets/tech-icons/nodejs.png"},
    {"asdf-plugin-php", "assets/tech-icons/nodejs.png"},
    {"hvm", "assets/tech-icons/hugo.png"},
    {"asdf-plugin-hugo", "assets/tech-icons/hugo.png"},
    {"asdf-plugin-java", "assets/tech-icons/java.png"},
    {"asdf-plugin-ruby", "assets/tech-icons/ruby.png"},
    {"cv", "assets/tech-icons/cv-cli.png"},
    {"asdf", "assets/tech-icons/asdf.png"},
    {"pod", "assets/tech-icons/cocoapods.png"},
    {"xcode", "assets/tech-icons/xcode.png"},
    {"xcode-clt", "assets/tech-icons/xcode.png"},
};

// The app's own badges for the assets: a rounded tile in the tool's colour with a short mark,
// or with a glyph of the icon font where one says it better (the mark stands in while the font
// is missing).
struct Badge
{
    // Compared with the requested path character by character, case included.
    const char *asset;
    const char *mark;
    // Written as 0xRRGGBB with an alpha byte of zero. QColor::fromRgb ignores that byte and gives
    // an opaque colour; fromRgba would make it fully transparent.
    QRgb background;
    QRgb foreground;
    // Null for rows that end after the foreground colour; those show their mark.
    const char *glyph = nullptr;
};

const Badge kBadges[] = {
    {"assets/tech-icons/git.png", "git", 0xF05032, 0xFFFFFF},
    {"assets/tech-icons/homebrew.png", "brew", 0xFBB040, 0x2E2A24},
    {"assets/tech-icons/gitlab.png", "GL", 0xFC6D26, 0xFFFFFF},
    {"assets/tech-icons/docker.png", "D", 0x1D63ED, 0xFFFFFF},
    {"assets/tech-icons/chrome.png", "C", 0x4285F4, 0xFFFFFF},
    {"assets/tech-icons/nginx.png", "N", 0x009639, 0xFFFFFF},
    {"assets/tech-icons/claude-code.png", "C", 0xD97757, 0xFFFFFF},
    {"assets/tech-icons/codex.png", "Cx", 0x111111, 0xFFFFFF},
    {"assets/tech-icons/cursor.png", "Cu", 0x1F1F1F, 0xFFFFFF},
    {"assets/tech-icons/antigravity.png", "AG", 0x3B82F6, 0xFFFFFF},
    {"assets/tech-icons/vscode.png", "VS", 0x007ACC, 0xFFFFFF},
    {"assets/tech-icons/intellij-idea.png", "IJ", 0x000000, 0xFFFFFF},
    {"assets/tech-icons/flutter.png", "F", 0x02569B, 0xFFFFFF},
    {"assets/tech-icons/nodejs.png", "JS", 0x5FA04E, 0xFFFFFF},
    {"assets/tech-icons/hugo.png", "H", 0xFF4088, 0xFFFFFF},
    {"assets/tech-icons/java.png", "J", 0xE76F00, 0xFFFFFF},
    {"assets/tech-icons/ruby.png", "R", 0xCC342D, 0xFFFFFF},
    {"assets/tech-icons/cv-cli.png", "cv", 0x6366F1, 0xFFFFFF},
    {"assets/tech-icons/asdf.png", "asdf", 0x7C3AED, 0xFFFFFF},
    {"assets/tech-icons/cocoapods.png", "P", 0xEE3322, 0xFFFFFF},
    {"assets/tech-icons/xcode.png", "X", 0x147EFB, 0xFFFFFF},
    // The file manager, the terminal and the documentation, in the app's own palette: the
    // warning amber, the light theme's heading ink with the success green, and the primary.
    {"assets/tech-icons/explorer.png", "F", 0xF59E0B, 0xFFFFFF, "folder_open"},
    {"assets/tech-icons/terminal.png", ">_", 0x171923, 0x10B981},
    {"assets/tech-icons/documentation.png", "D", 0x6366F1, 0xFFFFFF, "menu_book"},
};

// Ids must match exactly, case included. The result points into the static table, so it stays
// valid and must not be freed; null means there is no such row.
const char *findById(const IdRow *begin, const IdRow *end, const QString &id)
{
    for (const IdRow *row = begin; row != end; ++row) {
        if (id == QLatin1String(row->id))
            return row->value;
    }
    return nullptr;
}

// Fills a rounded tile first and then puts one thing on it, the glyph or the mark. The corner
// radius grows with the size, so a badge keeps its shape: 0.22 of 50 is 11.
QPixmap drawBadge(const Badge &badge, int size, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    painter.fillPath(tile, QColor::fromRgb(badge.background));
    // Checked beforehand because paintMaterialIcon answers an unknown name or a missing font with
    // a transparent pixmap, which would leave the tile empty instead of showing the mark.
    if (badge.glyph && materialIconCodepoint(QString::fromLatin1(badge.glyph)) && !materialIconFontFamily().isEmpty()) {
        // At size 48 the glyph gets 30 pixels (29.76 rounded) and starts 9 pixels in from the left
        // and the top.
        const int glyph = qRound(size * 0.62);
        painter.drawPixmap(QPointF((size - glyph) / 2.0, (size - glyph) / 2.0),
                           paintMaterialIcon(QString::fromLatin1(badge.glyph), glyph, QColor::fromRgb(badge.foreground),
                                             devicePixelRatio));
        return pixmap;
    }
    const QString mark = QString::fromLatin1(badge.mark);
    QFont font = painter.font();
    font.setBold(true);
    // Applies to the terminal's ">_", the one mark in the table that starts with this character.
    if (mark.startsWith(QLatin1Char('>')))
        font.setFamily(QStringLiteral("monospace"));
    // Marks of three or more characters get a smaller font so that they fit the tile: at size 48
    // "git" is set in 14 pixels and "VS" in 20. Very small badges stop at 6.
    font.setPixelSize(qMax(6, static_cast<int>(size * (mark.size() > 2 ? 0.3 : 0.42))));
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(badge.foreground));
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, mark);
    return pixmap;
}

} // namespace

// The table comes before the flag: "git" gives "merge_type_rounded" whether or not it is
// installed. The flag only chooses the icon of an id without a row.
QString toolIconForExecutable(const QString &id, bool installedFallback)
{
    if (const char *icon = findById(std::begin(kToolIcons), std::end(kToolIcons), id))
        return QString::fromLatin1(icon);
    return installedFallback ? QStringLiteral("check_circle_outline") : QStringLiteral("error_outline");
}

// No value means the tool has no picture; AssetOrIcon takes the result as it is and then paints
// its icon.
std::optional<QString> toolAssetPathForExecutable(const QString &id)
{
    if (const char *asset = findById(std::begin(kToolAssets), std::end(kToolAssets), id))
        return QString::fromLatin1(asset);
    return std::nullopt;
}

QString toolIcon(const core::DeveloperToolStatus &status)
{
    return toolIconForExecutable(status.executable, status.installed);
}

std::optional<QString> toolAssetPath(const core::DeveloperToolStatus &status)
{
    return toolAssetPathForExecutable(status.executable);
}

// Asset paths already begin with "assets/", so the root is the executable's own folder. It is
// empty without an application object, and assetPicture then skips the image files and goes
// straight to the drawings.
QString assetsRoot()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Tries three sources in turn: the image file under the root, the badge with that path, then the
// brand picture. A file placed in the assets folder therefore replaces a drawing without a code
// change. A path that none of them knows gives a null pixmap.
QPixmap assetPicture(const QString &assetPath, int size, qreal devicePixelRatio)
{
    // Only the app's own relative asset paths; nothing that climbs out of the assets folder.
    if (!assetPath.startsWith(QLatin1String("assets/")) || assetPath.contains(QLatin1String("..")))
        return {};
    const QString root = assetsRoot();
    if (!root.isEmpty()) {
        QImageReader reader(QDir(root).filePath(assetPath));
        // Given in device pixels, so the result needs no further scaling on screen: size 32 at
        // ratio 1.5 asks for 48 × 48.
        reader.setScaledSize(QSize(size, size) * devicePixelRatio);
        const QImage image = reader.read();
        // A missing file and one that cannot be decoded both give a null image and fall through to
        // the drawings.
        if (!image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(image);
            // Without the ratio the pixmap would be painted at its device size, twice as large as
            // asked on a screen of ratio 2.
            pixmap.setDevicePixelRatio(devicePixelRatio);
            return pixmap;
        }
    }
    for (const Badge &badge : kBadges) {
        if (assetPath == QLatin1String(badge.asset))
            return drawBadge(badge, size, devicePixelRatio);
    }
    // The box is square, so a wide lockup is fitted to its width, with transparent space above and
    // below.
    if (isBrandAsset(assetPath))
        return brandPicture(assetPath, QSize(size, size), devicePixelRatio);
    return {};
}

AssetOrIcon::AssetOrIcon(std::optional<QString> assetPath, QString icon, int size, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_assetPath(std::move(assetPath))
    , m_icon(std::move(icon))
    , m_size(size)
    , m_color(std::move(color))
{
    setFixedSize(size, size);
}

// Tells whether a path was given, not whether a picture could be made for it.
bool AssetOrIcon::showsAsset() const
{
    return m_assetPath.has_value();
}

// The pixmap is made anew at each paint, with the ratio the widget has at that moment, so it stays
// sharp after a move to a screen with another ratio. The cost is that an asset's file is read
// again each time.
void AssetOrIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // An asset is never tinted: the colour applies to the icon only.
    const QPixmap pixmap =
        m_assetPath ? assetPicture(*m_assetPath, m_size, ratio) : paintMaterialIcon(m_icon, m_size, m_color, ratio);
    painter.drawPixmap(0, 0, pixmap);
}

} // namespace ui
