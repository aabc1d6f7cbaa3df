/*
 * Builds parentless push buttons that differ in a dynamic property naming their look and in an
 * optional icon; the caller takes ownership, usually by adding them to a widget's layout.
 */
#include "ui/projects/projects_dialog_parts.h"

#include "ui/pictures/material_icons.h"

namespace ui {

QPushButton *makeTextButton(const QString &text, const QString &identifier)
{
    auto *button = new QPushButton(text);
    button->setObjectName(identifier);
    // Set once from the text: a later setText leaves this name as it was.
    button->setAccessibleName(text);
    button->setProperty("corvaneButton", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    return button;
}

QPushButton *makeFilledButton(const QString &text, const QString &identifier, const QString &icon)
{
    auto *button = new QPushButton(text);
    button->setObjectName(identifier);
    button->setAccessibleName(text);
    button->setProperty("corvaneButton", QStringLiteral("filled"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    if (!icon.isEmpty()) {
        button->setIcon(QIcon(paintMaterialIcon(icon, 18, Qt::white, 2.0)));
        // Same as the painted size, since a smaller default from the style would shrink the
        // picture.
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

} // namespace ui
