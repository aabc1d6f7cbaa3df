/*
 * Stacks a title, a text and a reveal button in a column over a tinted box. The constructor builds
 * everything once and the widget keeps no state of its own. The colour is looked up at each paint,
 * so a repaint after a theme change uses the new one.
 */
#include "ui/dev_setup/dialog_parts/docker_desktop_waiting_banner.h"
#include "ui/dev_setup/dialog_parts/tinted_box.h"

#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

DockerDesktopWaitingBanner::DockerDesktopWaitingBanner(const AppLocalizations &t, DockerDesktopRevealer reveal,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-docker-desktop-waiting"));
    auto *layout = new QVBoxLayout(this);
    // Keeps the children clear of the outline and rounded corners, which paintEvent draws along
    // the edge of the whole widget.
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    auto *title = new QLabel(t.local_docker_desktop_confirm_title());
    title->setObjectName(QStringLiteral("local-docker-desktop-waiting-title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    layout->addWidget(title);
    auto *body = new QLabel(t.local_docker_desktop_confirm_body());
    body->setObjectName(QStringLiteral("local-docker-desktop-waiting-body"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(4);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(makeOpenDockerDesktopButton(t, std::move(reveal)));
    // The stretch takes the spare width, so the button keeps its natural width at the start of the
    // row.
    row->addStretch(1);
    layout->addLayout(row);
}

void DockerDesktopWaitingBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTintedBox(painter, rect(), AppColors::of(this).primary, 0.10, 0.35, 10);
}

} // namespace ui
