/*
 * Turns the state of an install task into what the user sees: a label, a colour and a pill that
 * combines both. The label depends on the task's status and, while it runs, also on its kind and
 * its tool; the colour depends on the status alone. Creating a pill goes through the same update
 * function that later refreshes it, so a new pill and a refreshed one cannot differ in text or
 * colour.
 */
#include "ui/dev_setup/install_queue/install_task_status.h"

#include "ui/kit/pill.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/theme/app_colors.h"

namespace ui {

using tooling::ToolInstallTaskStatus;

QString installTaskRunningLabel(const AppLocalizations &localizations, const core::DeveloperToolStatus &tool,
                                tooling::ToolInstallTaskKind kind)
{
    // A removal is never a start, whatever the tool's install action says.
    if (kind == tooling::ToolInstallTaskKind::uninstall)
        return localizations.local_install_queue_status_uninstalling();
    // Reached only by tasks that are not removals, so the tool's own action decides between the
    // two remaining texts.
    return LocalClientMessages::toolIsStartAction(localizations, tool)
        ? localizations.local_install_queue_status_starting()
        : localizations.local_install_queue_status_running();
}

QString installTaskStatusLabel(const AppLocalizations &localizations, const tooling::ToolInstallTask &task)
{
    switch (task.status()) {
    case ToolInstallTaskStatus::queued:
        return localizations.local_install_queue_status_queued();
    case ToolInstallTaskStatus::running:
        return installTaskRunningLabel(localizations, task.tool(), task.kind());
    case ToolInstallTaskStatus::success:
        return localizations.local_install_queue_status_success();
    case ToolInstallTaskStatus::failure:
        return localizations.local_install_queue_status_failure();
    case ToolInstallTaskStatus::cancelled:
        return localizations.local_install_queue_status_cancelled();
    }
    // Every listed status returns above, so only a value outside the enum gets here; it reads as
    // queued.
    return localizations.local_install_queue_status_queued();
}

// Queued and cancelled share the secondary text colour, so only the label tells them apart.
QColor installTaskStatusColor(const AppColorPalette &colors, ToolInstallTaskStatus status)
{
    switch (status) {
    case ToolInstallTaskStatus::running:
        return colors.primary;
    case ToolInstallTaskStatus::success:
        return colors.success;
    case ToolInstallTaskStatus::failure:
        return colors.warning;
    case ToolInstallTaskStatus::queued:
    case ToolInstallTaskStatus::cancelled:
        break;
    }
    return colors.textSecondary;
}

Pill *makeInstallTaskStatusPill(const AppLocalizations &localizations, const AppColorPalette &colors,
                                const tooling::ToolInstallTask &task, QWidget *parent)
{
    // The empty text and the neutral colour last only until the update call below. Text style and
    // padding are set here once, and the update leaves them alone.
    auto *pill = new Pill(QString(), PillColors::tinted(colors.textSecondary), parent);
    pill->setObjectName(QStringLiteral("installTaskStatus"));
    pill->setTextStyle(11, QFont::Bold);
    pill->setPadding(9, 3);
    updateInstallTaskStatusPill(pill, localizations, colors, task);
    return pill;
}

void updateInstallTaskStatusPill(Pill *pill, const AppLocalizations &localizations, const AppColorPalette &colors,
                                 const tooling::ToolInstallTask &task)
{
    pill->setText(installTaskStatusLabel(localizations, task));
    pill->setColors(PillColors::tinted(installTaskStatusColor(colors, task.status())));
    // Has to come after setText, because it copies the text the pill now holds.
    pill->setAccessibleName(pill->text());
}

} // namespace ui
