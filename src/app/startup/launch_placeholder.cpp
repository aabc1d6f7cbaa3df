#include "app/startup/launch_placeholder.h"

#include "ui/brand/local_client_shell.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QVBoxLayout>

namespace app {

LaunchPlaceholder::LaunchPlaceholder(QWidget *parent)
    : QWidget(parent)
    , m_body(new ui::LocalClientLaunchBody)
{
    setObjectName(QStringLiteral("launch-placeholder"));
    setAccessibleName(objectName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
    m_body->setStatus(ui::AppLocalizations::of(this).local_startup_preparing());
}

void LaunchPlaceholder::paintEvent(QPaintEvent *)
{
    // Painted here too, not only by the route host, so the very first frame is never the
    // window's default grey.
    QPainter painter(this);
    painter.fillRect(rect(), ui::AppColors::of(this).background);
}

} // namespace app
