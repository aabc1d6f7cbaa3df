/*
 * Shows an organization's picture in a rounded square and paints a drawn placeholder until one has
 * arrived. The constructor starts the load, and its callbacks store the image and report the
 * outcome through imageResolved; paintEvent only looks at whether an image is held.
 */
#include "ui/organization/organization_logo.h"

#include "core/session/auth_session_service.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/media_url.h"
#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

OrganizationLogo::OrganizationLogo(const core::AuthSessionService &session, const core::UserOrganization &organization,
                                   int size, QWidget *parent, NetworkImageLoader *loader)
    : QWidget(parent)
    , m_size(size)
    , m_url(session.resolveBackendMediaUrl(organization.logoUrl))
{
    setFixedSize(size, size);
    setAccessibleName(organization.name);
    loadMediaImage(
        m_url, size, this,
        [this](const QImage &image) {
            m_image = image;
            update();
            // Reports what is really on screen: a null image counts as a failure here, since
            // paintEvent would keep the placeholder.
            Q_EMIT imageResolved(showsImage());
        },
        [this] { Q_EMIT imageResolved(false); }, loader);
}

void OrganizationLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = m_size * 0.22;
    // Inset by half a pixel so the 1 px border stays inside the widget: at size 40 the box runs
    // from 0.5 to 39.5 and its stroke from 0 to 40.
    const QRectF box(0.5, 0.5, m_size - 1.0, m_size - 1.0);
    QPainterPath square;
    square.addRoundedRect(box, radius, radius);
    if (!m_image.isNull()) {
        painter.setClipPath(square);
        // Cover: fill the square, cropping the longer side.
        const QSize scaled = m_image.size().scaled(m_size, m_size, Qt::KeepAspectRatioByExpanding);
        // The offset of the longer side is negative, which centres the crop: a 200x100 picture at
        // size 40 scales to 80x40 and is drawn from x = -20.
        painter.drawImage(QRect(QPoint((m_size - scaled.width()) / 2, (m_size - scaled.height()) / 2), scaled),
                          m_image);
        return;
    }
    const AppColorPalette &colors = AppColors::of(this);
    painter.fillPath(square, colors.primarySoft);
    painter.setPen(QPen(colors.border, 1));
    painter.drawPath(square);
    const int icon = qRound(m_size * 0.52);
    painter.drawPixmap((m_size - icon) / 2, (m_size - icon) / 2,
                       paintMaterialIcon(QStringLiteral("business"), icon, colors.primary, devicePixelRatioF()));
}

} // namespace ui
