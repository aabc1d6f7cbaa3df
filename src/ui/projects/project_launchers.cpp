/*
 * Holds the fixed table of launchers and turns its entries into what the details dialog lists.
 * projectTools filters the table by category and looks up each picture with launcherAssetPath, and
 * projectToolsInDialogOrder joins three such lists. Both tables are function-local statics, built
 * on first use and not changed afterwards.
 */
#include "ui/projects/project_launchers.h"

#include <QHash>

namespace ui {

// The reference stays valid for the rest of the program. The order of entries matters, as it is
// the order within each category on screen.
const QList<LauncherDefinition> &launcherDefinitions()
{
    using C = ProjectToolCategory;
    // Cursor and Antigravity count as AI apps, not as IDEs.
    static const QList<LauncherDefinition> table{
        {QStringLiteral("Claude Code Desktop"), QStringLiteral("CD"), QStringLiteral("claude-desktop"),
         QStringLiteral("claude-desktop"), C::aiApp},
        {QStringLiteral("ChatGPT Desktop"), QStringLiteral("DX"), QStringLiteral("codex-desktop"),
         QStringLiteral("codex-desktop"), C::aiApp},
        {QStringLiteral("Claude Code CLI"), QStringLiteral("CC"), QStringLiteral("claude"), QStringLiteral("claude"),
         C::aiTerminal},
        {QStringLiteral("Codex CLI"), QStringLiteral("CX"), QStringLiteral("codex"), QStringLiteral("codex"),
         C::aiTerminal},
        {QStringLiteral("IntelliJ IDEA Ultimate Edition"), QStringLiteral("IJ"), QStringLiteral("idea"),
         QStringLiteral("idea"), C::ide},
        {QStringLiteral("VS Code"), QStringLiteral("VS"), QStringLiteral("code"), QStringLiteral("code"), C::ide},
        {QStringLiteral("Cursor"), QStringLiteral("CU"), QStringLiteral("cursor"), QStringLiteral("cursor"), C::aiApp},
        {QStringLiteral("Antigravity"), QStringLiteral("AG"), QStringLiteral("antigravity"),
         QStringLiteral("antigravity"), C::aiApp},
    };
    return table;
}

// The picture is looked up by executable, while launchId is passed on for starting the tool. A
// category without entries gives an empty list.
QList<ProjectToolState> projectTools(ProjectToolCategory category)
{
    QList<ProjectToolState> tools;
    for (const LauncherDefinition &launcher : launcherDefinitions()) {
        if (launcher.category == category)
            tools << ProjectToolState{launcher.label, launcher.launchId, launcherAssetPath(launcher.executable)};
    }
    return tools;
}

// Gives IntelliJ, VS Code, then Claude Code Desktop, ChatGPT Desktop, Cursor, Antigravity, then
// the two CLIs. A category added to the enum stays out of the dialog until it is joined here.
QList<ProjectToolState> projectToolsInDialogOrder()
{
    return projectTools(ProjectToolCategory::ide) + projectTools(ProjectToolCategory::aiApp) +
        projectTools(ProjectToolCategory::aiTerminal);
}

// Desktop and command line tools of one family share a picture: "codex" and "codex-desktop" give
// the same path. The match is exact and case-sensitive.
std::optional<QString> launcherAssetPath(const QString &toolId)
{
    static const QHash<QString, QString> assets{
        {QStringLiteral("claude"), QStringLiteral("assets/tech-icons/claude-code.png")},
        {QStringLiteral("claude-desktop"), QStringLiteral("assets/tech-icons/claude-code.png")},
        {QStringLiteral("codex"), QStringLiteral("assets/tech-icons/codex.png")},
        {QStringLiteral("codex-desktop"), QStringLiteral("assets/tech-icons/codex.png")},
        {QStringLiteral("cursor"), QStringLiteral("assets/tech-icons/cursor.png")},
        {QStringLiteral("antigravity"), QStringLiteral("assets/tech-icons/antigravity.png")},
        {QStringLiteral("code"), QStringLiteral("assets/tech-icons/vscode.png")},
        {QStringLiteral("idea"), QStringLiteral("assets/tech-icons/intellij-idea.png")},
    };
    const auto found = assets.constFind(toolId);
    // An unknown id is no error: the launcher is still listed, and its button falls back to a
    // Material icon.
    if (found == assets.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace ui
