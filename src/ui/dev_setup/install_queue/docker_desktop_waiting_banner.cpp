/*
 * Builds and paints a tinted notice box with a title, an explanation and one button. The
 * constructor lays out the widgets and paintEvent draws the rounded background under them. A press
 * on the button starts a coroutine that asks the workspace service to bring Docker Desktop to the
 * front. Nothing comes back to the banner from that call: a failure goes to the log only, and
 * whoever owns the banner decides when to show or hide it.
 */
#include "ui/dev_setup/install_queue/docker_desktop_waiting_banner.h"

#include "core/di.h"
#include "core/logger.h"
#include "tooling/developer_workspace_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

const QString kRevealFailedLog = QStringLiteral("[InstallQueue] Docker Desktop could not be brought to the front");

// Nobody waits for Docker Desktop to come up: the installation goes on by itself once the user
// has confirmed there.
QCoro::Task<void> revealDockerDesktop()
{
    // The click handler drops the returned task, so an exception leaving this coroutine would
    // reach nobody. It is caught and logged here instead.
    try {
        // Without a registered service the press does nothing and logs nothing.
        if (core::di.isRegistered<tooling::DeveloperWorkspaceService>())
            co_await core::di.get<tooling::DeveloperWorkspaceService>().revealDockerDesktopOnWindows();
    } catch (...) {
        core::BvLogger::error(kRevealFailedLog, std::current_exception());
    }
}

} // namespace

DockerDesktopWaitingBanner::DockerDesktopWaitingBanner(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("dockerDesktopWaitingBanner"));
    const AppLocalizations &t = AppLocalizations::of(parent ? parent : this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    auto *title = new QLabel(t.local_docker_desktop_confirm_title());
    title->setObjectName(QStringLiteral("dockerDesktopWaitingTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto *body = new QLabel(t.local_docker_desktop_confirm_body());
    body->setObjectName(QStringLiteral("dockerDesktopWaitingBody"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    auto *open = new QPushButton(t.local_docker_desktop_confirm_open());
    open->setObjectName(QStringLiteral("dockerDesktopWaitingOpen"));
    open->setAccessibleName(open->text());
    open->setProperty("corvaneButton", QStringLiteral("filled"));
    open->setCursor(Qt::PointingHandCursor);
    open->setIcon(QIcon(paintMaterialIcon(QStringLiteral("open_in_new"), 16, Qt::white)));
    open->setIconSize(QSize(16, 16));
    layout->addSpacing(4);
    layout->addWidget(open, 0, Qt::AlignLeft);
    // The lambda captures neither the banner nor the button, so the call may go on after the
    // banner is gone.
    connect(open, &QPushButton::clicked, this, [] { revealDockerDesktop(); });
}

void DockerDesktopWaitingBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = AppColors::of(this).primary;
    QColor fill = primary;
    fill.setAlphaF(0.10);
    QColor outline = primary;
    outline.setAlphaF(0.35);
    QPainterPath box;
    // The half pixel inset puts the 1 px outline on whole pixels: at a width of 100 the path runs
    // from 0.5 to 99.5 and the stroke stays inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(box, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(box);
}

} // namespace ui
