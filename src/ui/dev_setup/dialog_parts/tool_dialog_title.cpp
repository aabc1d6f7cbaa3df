/*
 * Sets a tool's picture and its title side by side. Everything is taken from the tool status in
 * the constructor, so a later change of that status does not show in an existing title.
 */
#include "ui/dev_setup/dialog_parts/tool_dialog_title.h"

#include "ui/pictures/tool_pictures.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ui {

// Only a missing title falls back to the tool's name; an empty string that is passed in stays
// empty. The icon is made in the body because its tint needs the palette first.
ToolDialogTitle::ToolDialogTitle(const core::DeveloperToolStatus &tool, std::optional<QString> title, int iconSize,
                                 int fontSize, QWidget *parent)
    : QWidget(parent)
    , m_icon(nullptr)
    , m_title(new QLabel(title.value_or(tool.name)))
{
    setObjectName(QStringLiteral("toolDialogTitle"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The picture's tint is fixed when it is made: the theme above, or the shell's for a title
    // that is placed later.
    const AppColorPalette &colors = parent ? AppColors::of(parent) : AppColors::current();
    m_icon = new AssetOrIcon(toolAssetPath(tool), toolIcon(tool), iconSize,
                             tool.installed ? colors.success : colors.textSecondary);
    m_icon->setObjectName(QStringLiteral("toolDialogTitleIcon"));
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_title->setObjectName(QStringLiteral("toolDialogTitleText"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont font = m_title->font();
    font.setPixelSize(fontSize);
    font.setWeight(QFont::Bold);
    m_title->setFont(font);
    // The title takes all the remaining width and wraps within it, while the picture stays
    // vertically centred beside it.
    layout->addWidget(m_title, 1);
}

QString ToolDialogTitle::text() const
{
    return m_title->text();
}

} // namespace ui
