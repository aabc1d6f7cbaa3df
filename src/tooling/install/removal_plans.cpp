/*
 * Maps a tool id to the ordered steps that remove it, and tells whether a removal is on offer at
 * all. An id starting with "asdf-plugin-" gets a script built for that plug-in. Other ids are
 * looked up among the single WinGet packages, then the npm command-line tools, then the script
 * builders, and the first match wins. An id found nowhere yields an empty plan, which callers read
 * as "cannot be removed". The tables are built on first use and shared from then on, while the
 * step lists are put together anew on each call.
 */
#include "tooling/install/removal_plans.h"

#include "tooling/install/installation_plans.h"
#include "tooling/install/script_library.h"

#include <QHash>
#include <QSet>

namespace tooling {

namespace {

// The table below fills these fields by position, so their order has to match the initialisers
// there.
struct WingetRemovalRow
{
    QString label;
    QString packageId;
    // Set for codex-desktop alone, to "msstore"; the other rows leave it empty.
    std::optional<QString> source;
    // True for Docker Desktop alone; its step then takes the elevated WinGet run in ToolInstaller.
    bool elevated = false;
};

const QHash<QString, WingetRemovalRow> &wingetRemovalTable()
{
    static const QHash<QString, WingetRemovalRow> rows{
        {QStringLiteral("git"), {QStringLiteral("Git deinstallieren"), QStringLiteral("Git.Git"), std::nullopt, false}},
        {QStringLiteral("nvm"),
         {QStringLiteral("nvm-windows deinstallieren"), kNvmWindowsWingetId, std::nullopt, false}},
        {QStringLiteral("docker"),
         {QStringLiteral("Docker Desktop deinstallieren"), QStringLiteral("Docker.DockerDesktop"), std::nullopt, true}},
        {QStringLiteral("cursor"),
         {QStringLiteral("Cursor deinstallieren"), QStringLiteral("Anysphere.Cursor"), std::nullopt, false}},
        {QStringLiteral("chrome"),
         {QStringLiteral("Google Chrome deinstallieren"), QStringLiteral("Google.Chrome"), std::nullopt, false}},
        {QStringLiteral("antigravity"),
         {QStringLiteral("Antigravity deinstallieren"), QStringLiteral("Google.AntigravityIDE"), std::nullopt, false}},
        {QStringLiteral("code"),
         {QStringLiteral("VS Code deinstallieren"), QStringLiteral("Microsoft.VisualStudioCode"), std::nullopt, false}},
        {QStringLiteral("idea"),
         {QStringLiteral("IntelliJ IDEA Ultimate Edition deinstallieren"),
          QStringLiteral("JetBrains.IntelliJIDEA.Ultimate"), std::nullopt, false}},
        {QStringLiteral("claude-desktop"),
         {QStringLiteral("Claude Code Desktop deinstallieren"), QStringLiteral("Anthropic.Claude"), std::nullopt,
          false}},
        {QStringLiteral("codex-desktop"),
         {QStringLiteral("Codex Desktop deinstallieren"), QStringLiteral("9PLM9XGG6VKS"), QStringLiteral("msstore"),
          false}},
        {QStringLiteral("android-sdk"),
         {QStringLiteral("Android Studio deinstallieren"), QStringLiteral("Google.AndroidStudio"), std::nullopt,
          false}},
    };
    return rows;
}

// The removals that are more than one WinGet package, one builder per tool id.
using RemovalPlanBuilder = QList<InstallStep> (*)();

// Holds functions instead of finished steps, so a script is read from the library when its plan is
// asked for, not when the table is built.
const QHash<QString, RemovalPlanBuilder> &removalPlanTable()
{
    static const QHash<QString, RemovalPlanBuilder> builders{
        {QStringLiteral("asdf"),
         []() -> QList<InstallStep> {
             return {InstallStep::scriptStep(QStringLiteral("asdf deinstallieren"), asdfRemovalScript())};
         }},
        {QStringLiteral("cv"),
         []() -> QList<InstallStep> {
             return {InstallStep::scriptStep(
                 QStringLiteral("cv CLI entfernen"),
                 folderRemovalScript(QStringLiteral("CV_DIR"), QStringLiteral("cv-cli"), QStringLiteral("cv CLI")))};
         }},
        {QStringLiteral("fvm"),
         []() -> QList<InstallStep> {
             return {InstallStep::scriptStep(QStringLiteral("FVM deaktivieren"), fvmRemovalScript())};
         }},
        {QStringLiteral("hvm"),
         []() -> QList<InstallStep> {
             return {InstallStep::scriptStep(
                 QStringLiteral("HVM entfernen"),
                 folderRemovalScript(QStringLiteral("HVM_DIR"), QStringLiteral("hvm"), QStringLiteral("HVM")))};
         }},
        {QStringLiteral("code-server"),
         []() -> QList<InstallStep> {
             return {InstallStep::scriptStep(QStringLiteral("Code-Server Docker-Image entfernen"),
                                             codeServerImageRemovalScript())};
         }},
    };
    return builders;
}

// Tools of the developer setup that the app never removes, whatever plan they might get.
const QSet<QString> &neverRemovedTools()
{
    static const QSet<QString> ids{QStringLiteral("brew"), QStringLiteral("gitlab-token"), QStringLiteral("xcode-clt")};
    return ids;
}

const QString kAsdfPluginPrefix = QStringLiteral("asdf-plugin-");

} // namespace

// Builds the whole plan just to see whether it is empty. For script tools this reads the library,
// so it can throw what scriptLibraryFunction throws.
bool supportsToolUninstall(const QString &toolId)
{
    if (neverRemovedTools().contains(toolId))
        return false;
    // Neither table here has this id. ToolInstaller::uninstallTool passes it to the extension
    // handler, if one is set, before any plan is looked up.
    if (toolId == QLatin1String("application-corvane-extension"))
        return true;
    return !resolveUninstallationSteps(toolId).isEmpty();
}

QList<InstallStep> resolveUninstallationSteps(const QString &toolId)
{
    if (toolId.startsWith(kAsdfPluginPrefix)) {
        // "asdf-plugin-nodejs" loses the 12 characters of the prefix and leaves "nodejs". The rest
        // is not checked against a list, so whatever follows the prefix yields a plan.
        const QString plugin = toolId.mid(kAsdfPluginPrefix.size());
        InstallStep step;
        step.label = QStringLiteral("asdf Plugin ") + plugin + QStringLiteral(" entfernen");
        // With a script and no WinGet id, runRemovalSteps sends the step to Git Bash.
        step.script = asdfPluginRemovalScript(plugin);
        return {step};
    }
    return windowsUninstallationStepsFor(toolId);
}

QList<InstallStep> windowsUninstallationStepsFor(const QString &toolId)
{
    const auto &winget = wingetRemovalTable();
    if (const auto row = winget.constFind(toolId); row != winget.constEnd())
        return {InstallStep::winget(row->label, row->packageId, row->source, row->elevated)};
    if (const NpmCliToolRow *npm = npmCliToolRow(toolId)) {
        // The steps run in this order. If WinGet reports the package as absent, runWinget turns
        // that into code 0 and the npm removal still gets its turn; another WinGet failure ends
        // the plan before it.
        return {InstallStep::winget(npm->name + QStringLiteral(" deinstallieren (winget)"), npm->wingetId),
                InstallStep::scriptStep(npm->name + QStringLiteral(" über npm entfernen"),
                                        npmRemovalScript(npm->npmPackage))};
    }
    const auto &builders = removalPlanTable();
    if (const auto builder = builders.constFind(toolId); builder != builders.constEnd())
        return (*builder)();
    return {};
}

} // namespace tooling
