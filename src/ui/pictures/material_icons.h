#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ui {

// Where the Material icon font is looked for: beside the executable first, then the Debian
// package's folder.
QStringList defaultMaterialIconFontPaths();

// Loads the font once; true when it is (or already was) available.
bool loadMaterialIconFont(const QStringList &candidates = defaultMaterialIconFontPaths());
QString materialIconFontFamily();

// The glyph of a Material icon name as the screens use it ("merge_type_rounded",
// "check_circle_outline"). The installed font has one style, so the rounded and outlined names
// show their base glyph. Empty for a name the table does not know.
std::optional<char16_t> materialIconCodepoint(const QString &name);

// The icon at size × size in one colour; a transparent pixmap when the font or name is missing.
QPixmap paintMaterialIcon(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace ui
