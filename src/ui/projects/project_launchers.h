#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ui {

enum class ProjectToolCategory { ide, aiApp, aiTerminal };

// One entry of the fixed launcher table. The short code is kept with its entry but shown
// nowhere.
struct LauncherDefinition
{
    QString label;
    QString shortCode;
    // The tool id whose picture is shown.
    QString executable;
    // The id handed to the launcher service.
    QString launchId;
    ProjectToolCategory category;
};

// One launcher as the details dialog lists it: every launcher is offered whether its tool is
// installed or not; the check happens when it is pressed.
struct ProjectToolState
{
    QString label;
    QString launchId;
    std::optional<QString> assetPath;

    bool operator==(const ProjectToolState &) const = default;
};

// The eight launchers in declaration order.
const QList<LauncherDefinition> &launcherDefinitions();

// The launchers of one category in declaration order.
QList<ProjectToolState> projectTools(ProjectToolCategory category);

// Every launcher in the dialog's order: ide, then aiApp, then aiTerminal.
QList<ProjectToolState> projectToolsInDialogOrder();

std::optional<QString> launcherAssetPath(const QString &toolId);

} // namespace ui
