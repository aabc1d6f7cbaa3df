/*
 * Lays out one horizontal row of search trigger, downloads button and help button, and paints the
 * strip behind it. The three callbacks are moved into the child that fires each, so the bar keeps
 * none of them. Queue changes come in from outside and are passed straight to the downloads
 * button.
 */
#include "ui/main_scaffold/shell/top_bar.h"

#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/downloads_toolbar_button.h"
#include "ui/main_scaffold/shell/shell_search_trigger.h"
#include "ui/main_scaffold/shell/shell_utility_button.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ui {

TopBar::TopBar(std::function<void()> onSearch, std::function<void()> onHelp, std::function<void()> onDownloads,
               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shellTopBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Looked up from this widget, so the parent passed to the constructor must already give access
    // to the localizations.
    const AppLocalizations &t = AppLocalizations::of(this);
    m_search = new ShellSearchTrigger(std::move(onSearch), this);
    m_downloads = new DownloadsToolbarButton(std::move(onDownloads), 0, false, t.local_install_queue_tooltip(), this);
    m_help =
        new ShellUtilityButton(QStringLiteral("help_outline_rounded"), t.corvane_nav_help(), std::move(onHelp), this);
    m_help->setObjectName(QStringLiteral("shell-help-button"));
    auto *row = new QHBoxLayout(this);
    // The downloads button keeps room around its body for the badge: 4 px less on that side.
    row->setContentsMargins(20, 10, 20, 11);
    row->setSpacing(8);
    row->addWidget(m_search, 1, Qt::AlignVCenter);
    row->addWidget(m_downloads, 0, Qt::AlignVCenter);
    row->addWidget(m_help, 0, Qt::AlignVCenter);
}

void TopBar::setQueueState(int activeCount, bool anyFailed)
{
    m_downloads->setQueueState(activeCount, anyFailed);
}

void TopBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColorPalette &colors = AppColors::of(this);
    painter.fillRect(rect(), colors.shellSurface);
    // The line takes the lowest pixel row. The bottom margin is 11 against 10 at the top, so the
    // buttons stay clear of it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.border);
}

} // namespace ui
