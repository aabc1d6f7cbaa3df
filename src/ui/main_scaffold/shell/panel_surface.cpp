/*
 * Wraps one optional child in a layout without margins or spacing, so the child gets the full
 * width.
 */
#include "ui/main_scaffold/shell/panel_surface.h"

#include <QVBoxLayout>

namespace ui {

PanelSurface::PanelSurface(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("panelSurface"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Passes on the child's height-for-width flag as it stands now; a null child gives false.
    policy.setHeightForWidth(child && child->sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

} // namespace ui
