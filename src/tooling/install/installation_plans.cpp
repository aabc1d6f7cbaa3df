/*
 * Turns a tool id into the ordered list of steps that installs it. Ids found in the probed table
 * get a plan built from what is already on the computer; other ids fall back to fixed plans, which
 * are either a single winget package or a short builder. Probes and steps of other topics come in
 * through InstallPlanSources, where an unset entry counts as "no" or as no steps. An empty list
 * can mean that everything is in place or that there is no plan, and alreadySetUpText tells the
 * two apart.
 */
#include "tooling/install/installation_plans.h"

#include "platform/app_error.h"
#include "tooling/catalog/catalog_texts.h"
#include "tooling/install/install_texts.h"
#include "tooling/install/script_library.h"
#include "tooling/nvm/nvm_windows.h"

#include <QHash>

namespace tooling {

// Setting wingetId while the three flags stay false is what makes isWinget() true.
InstallStep InstallStep::winget(const QString &label, const QString &packageId, const std::optional<QString> &source,
                                bool elevated)
{
    InstallStep step;
    step.label = label;
    step.wingetId = packageId;
    step.wingetSource = source;
    step.elevated = elevated;
    return step;
}

InstallStep InstallStep::scriptStep(const QString &label, const QString &script)
{
    InstallStep step;
    step.label = label;
    // Trimming drops blank space around the text only; line breaks inside the script stay.
    step.script = script.trimmed();
    return step;
}

// The flag alone decides the kind: with ensureWsl set, isSpecial() is true and both isWinget() and
// isScript() are false.
InstallStep InstallStep::wslStep(const QString &label)
{
    InstallStep step;
    step.label = label;
    step.ensureWsl = true;
    return step;
}

InstallStep InstallStep::dockerDesktopStep(const QString &label)
{
    InstallStep step;
    step.label = label;
    step.ensureDockerDesktop = true;
    return step;
}

InstallStep InstallStep::codeServerImageStep(const QString &label)
{
    InstallStep step;
    step.label = label;
    step.pullCodeServerImage = true;
    return step;
}

// Built on first use and kept until the program ends, so pointers to its rows stay valid. A row
// added here also gets a probed plan, because probedPlanTable() loops over this list.
const QList<NpmCliToolRow> &npmCliToolTable()
{
    static const QList<NpmCliToolRow> rows{
        {QStringLiteral("claude"), QStringLiteral("Claude Code CLI"), QStringLiteral("Anthropic.ClaudeCode"),
         QStringLiteral("@anthropic-ai/claude-code")},
        {QStringLiteral("codex"), QStringLiteral("Codex CLI"), QStringLiteral("OpenAI.Codex"),
         QStringLiteral("@openai/codex")},
    };
    return rows;
}

// Returns a pointer into the static table, or null for an id without a row; the caller does not
// own it.
const NpmCliToolRow *npmCliToolRow(const QString &toolId)
{
    for (const NpmCliToolRow &row : npmCliToolTable()) {
        if (row.toolId == toolId)
            return &row;
    }
    return nullptr;
}

namespace {

// The single-winget-package tools: label and package per id.
struct WingetToolRow
{
    QString label;
    QString packageId;
    std::optional<QString> source;
};

// An id belongs here when one winget step without elevation is its whole plan. Only
// "codex-desktop" names a source, "msstore"; the other rows leave the choice to winget's defaults.
const QHash<QString, WingetToolRow> &wingetToolTable()
{
    static const QHash<QString, WingetToolRow> rows{
        {QStringLiteral("git"), {QStringLiteral("Git installieren"), QStringLiteral("Git.Git"), std::nullopt}},
        {QStringLiteral("cursor"),
         {QStringLiteral("Cursor installieren"), QStringLiteral("Anysphere.Cursor"), std::nullopt}},
        {QStringLiteral("chrome"),
         {QStringLiteral("Google Chrome installieren"), QStringLiteral("Google.Chrome"), std::nullopt}},
        {QStringLiteral("antigravity"),
         {QStringLiteral("Antigravity installieren"), QStringLiteral("Google.AntigravityIDE"), std::nullopt}},
        {QStringLiteral("code"),
         {QStringLiteral("VS Code installieren"), QStringLiteral("Microsoft.VisualStudioCode"), std::nullopt}},
        {QStringLiteral("idea"),
         {QStringLiteral("IntelliJ IDEA Ultimate Edition installieren"),
          QStringLiteral("JetBrains.IntelliJIDEA.Ultimate"), std::nullopt}},
        {QStringLiteral("claude-desktop"),
         {QStringLiteral("Claude Code Desktop installieren"), QStringLiteral("Anthropic.Claude"), std::nullopt}},
        {QStringLiteral("codex-desktop"),
         {QStringLiteral("ChatGPT Desktop installieren"), QStringLiteral("9PLM9XGG6VKS"), QStringLiteral("msstore")}},
    };
    return rows;
}

// The package comes first, since the PATH script sets up what it installed. Shared by the fixed
// "nvm" plan, the probed one and the npm tools.
QList<InstallStep> nvmFixedPlan()
{
    return {InstallationPlans::windowsWingetStep(QStringLiteral("nvm-windows installieren"), kNvmWindowsWingetId),
            InstallStep::scriptStep(QStringLiteral("nvm-windows PATH einrichten"), nvmPathScript())};
}

// Kept apart from nvmFixedPlan() so that Node.js can be added alone when nvm-windows is already
// there.
QList<InstallStep> nvmNodejsFixedPlan()
{
    return {InstallStep::scriptStep(QStringLiteral("Node.js 22.14.0 über nvm einrichten"), nodeJsInstallScript())};
}

// The fixed plans that are more than one WinGet package, one builder per tool id.
using FixedPlanBuilder = QList<InstallStep> (*)(const InstallPlanSources &sources);

// The lambdas capture nothing, which lets them convert to plain function pointers; whatever they
// need from outside must come through the sources argument.
const QHash<QString, FixedPlanBuilder> &fixedPlanTable()
{
    static const QHash<QString, FixedPlanBuilder> builders{
        {QStringLiteral("asdf"),
         [](const InstallPlanSources &) -> QList<InstallStep> {
             return {InstallStep::scriptStep(QStringLiteral("asdf installieren"), asdfInstallScript())};
         }},
        {QStringLiteral("cv"),
         [](const InstallPlanSources &sources) -> QList<InstallStep> {
             // Both entries are needed for a plan. Calling an empty std::function would throw, so
             // if either is unset the answer is an empty plan rather than half of one.
             if (!sources.windowsCvCliInstallStep || !sources.ensureCvCliShellPathStep)
                 return {};
             return {sources.windowsCvCliInstallStep(), sources.ensureCvCliShellPathStep()};
         }},
        {QStringLiteral("code-server"),
         [](const InstallPlanSources &) -> QList<InstallStep> {
             return {InstallStep::dockerDesktopStep(QStringLiteral("Docker prüfen")),
                     InstallStep::codeServerImageStep(QStringLiteral("Code-Server Docker-Image laden"))};
         }},
        {QStringLiteral("fvm"),
         [](const InstallPlanSources &) -> QList<InstallStep> {
             return {InstallationPlans::windowsWingetStep(QStringLiteral("Dart SDK installieren"),
                                                          QStringLiteral("Google.DartSDK")),
                     InstallStep::scriptStep(QStringLiteral("FVM installieren"), fvmInstallScript())};
         }},
        {QStringLiteral("nvm"), [](const InstallPlanSources &) { return nvmFixedPlan(); }},
        {QStringLiteral("nvm-nodejs"), [](const InstallPlanSources &) { return nvmNodejsFixedPlan(); }},
        {QStringLiteral("hvm"),
         [](const InstallPlanSources &) -> QList<InstallStep> {
             return {InstallStep::scriptStep(QStringLiteral("Hugo Version Manager installieren"), hvmInstallScript())};
         }},
    };
    return builders;
}

} // namespace

// Both arguments are kept as references, so they must outlive this object and any of its tasks
// still running.
InstallationPlans::InstallationPlans(NvmWindows &nvm, const InstallPlanSources &sources)
    : m_nvm(nvm)
    , m_sources(sources)
{
}

// Fixes elevation to false; a step that needs it calls InstallStep::winget directly, as the Docker
// Desktop plan does.
InstallStep InstallationPlans::windowsWingetStep(const QString &label, const QString &packageId,
                                                 const std::optional<QString> &wingetSource)
{
    return InstallStep::winget(label, packageId, wingetSource, false);
}

// Looks in the winget table first, then among the builders. "git" gives one step and "fvm" two,
// while "docker" and "claude" give none because they have only probed plans.
QList<InstallStep> InstallationPlans::windowsInstallationStepsFor(const QString &toolId) const
{
    const auto &winget = wingetToolTable();
    if (const auto row = winget.constFind(toolId); row != winget.constEnd())
        return {windowsWingetStep(row->label, row->packageId, row->source)};
    const auto &fixed = fixedPlanTable();
    if (const auto builder = fixed.constFind(toolId); builder != fixed.constEnd())
        return (*builder)(m_sources);
    return {};
}

// Pairs each id with its plan builder and, where an empty plan can mean success, the text for that
// case. "docker" and the npm tools have null there because their plans always hold at least one
// step.
const QHash<QString, InstallationPlans::ProbedPlan> &InstallationPlans::probedPlanTable()
{
    static const QHash<QString, ProbedPlan> plans = [] {
        QHash<QString, ProbedPlan> table{
            {QStringLiteral("cv"),
             {[](InstallationPlans &plans, QString) { return plans.resolveCvCliInstallationSteps(); }, nullptr}},
            {QStringLiteral("nvm"),
             {[](InstallationPlans &plans, QString) { return plans.resolveNvmInstallationSteps(); },
              [](const InstallPlanSources &) { return install_texts::nvmAlreadySetUp; }}},
            {QStringLiteral("android-sdk"),
             {[](InstallationPlans &plans, QString) { return plans.resolveAndroidSdkInstallationSteps(); },
              // Without the Android topic an empty plan is no plan at all.
              [](const InstallPlanSources &sources) {
                  return sources.androidSdkSteps ? install_texts::androidSdkAlreadySetUp : QString();
              }}},
            {QStringLiteral("docker"),
             {[](InstallationPlans &plans, QString) { return plans.resolveWindowsDockerInstallationSteps(); },
              nullptr}},
        };
        for (const NpmCliToolRow &row : npmCliToolTable()) {
            table.insert(row.toolId,
                         {[](InstallationPlans &plans, QString toolId) {
                              // The id arrives as a parameter since a function pointer cannot
                              // carry a captured row.
                              return plans.resolveWindowsNpmCliInstallationSteps(std::move(toolId));
                          },
                          nullptr});
        }
        return table;
    }();
    return plans;
}

// The probed table wins over the fixed one for ids in both, such as "cv" and "nvm". An empty
// probed plan is returned as it is, without falling back to the fixed steps. "nvm-nodejs" has no
// probed entry, so it gets its Node.js step even when Node.js is present.
QCoro::Task<QList<InstallStep>> InstallationPlans::resolveInstallationSteps(QString toolId)
{
    const auto &probed = probedPlanTable();
    if (const auto plan = probed.constFind(toolId); plan != probed.constEnd()) {
        QCoro::Task<QList<InstallStep>> resolve = plan->build(*this, toolId);
        QList<InstallStep> steps = co_await std::move(resolve);
        co_return steps;
    }
    co_return windowsInstallationStepsFor(toolId);
}

// Does not check the plan itself: "nvm" gets its text even while steps are pending, so ask only
// after the resolved plan came back empty.
std::optional<QString> InstallationPlans::alreadySetUpText(const QString &toolId) const
{
    const auto &probed = probedPlanTable();
    const auto plan = probed.constFind(toolId);
    if (plan == probed.constEnd() || !plan->alreadySetUp)
        return std::nullopt;
    const QString text = plan->alreadySetUp(m_sources);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Has three outcomes: not installed gives the full fixed plan, installed without the shell path
// gives just the path step, and both in place gives the update steps. The path probe runs only
// once the client is known to be installed.
QCoro::Task<QList<InstallStep>> InstallationPlans::resolveCvCliInstallationSteps()
{
    const bool installed = m_sources.cvCliIsInstalled ? co_await m_sources.cvCliIsInstalled() : false;
    if (!installed)
        co_return windowsInstallationStepsFor(QStringLiteral("cv"));
    const bool pathConfigured =
        m_sources.cvCliDefaultShellPathIsConfigured ? co_await m_sources.cvCliDefaultShellPathIsConfigured() : false;
    if (pathConfigured)
        co_return m_sources.cvCliUpdateSteps ? m_sources.cvCliUpdateSteps() : QList<InstallStep>{};
    if (!m_sources.ensureCvCliShellPathStep)
        co_return QList<InstallStep>{};
    co_return QList<InstallStep>{m_sources.ensureCvCliShellPathStep()};
}

// The two parts are probed separately. With nothing present the plan has three steps, with only
// Node.js missing it has one, and with both present it is empty, which leads to the
// nvmAlreadySetUp text.
QCoro::Task<QList<InstallStep>> InstallationPlans::resolveNvmInstallationSteps()
{
    QList<InstallStep> plan;
    if (!co_await m_nvm.windowsNvmIsInstalled())
        plan += nvmFixedPlan();
    if (!co_await m_nvm.hasPinnedNvmNodejs())
        plan += nvmNodejsFixedPlan();
    co_return plan;
}

QCoro::Task<QList<InstallStep>> InstallationPlans::resolveAndroidSdkInstallationSteps()
{
    if (!m_sources.androidSdkSteps)
        co_return QList<InstallStep>{};
    co_return co_await m_sources.androidSdkSteps();
}

// The dockerDesktopStep is added in either case, so the plan is never empty: one step when Docker
// Desktop is present, otherwise three, with WSL ahead of the elevated winget install.
QCoro::Task<QList<InstallStep>> InstallationPlans::resolveWindowsDockerInstallationSteps()
{
    const bool present = m_sources.windowsDockerDesktopExists ? co_await m_sources.windowsDockerDesktopExists() : false;
    QList<InstallStep> plan;
    if (!present) {
        plan << InstallStep::wslStep(QStringLiteral("WSL2-Backend vorbereiten"))
             << InstallStep::winget(QStringLiteral("Docker Desktop installieren"),
                                    QStringLiteral("Docker.DockerDesktop"), std::nullopt, true);
    }
    plan << InstallStep::dockerDesktopStep(catalog_texts::dockerStartLabel);
    co_return plan;
}

// Plans both ways of installing, winget first and npm last, with the missing parts of nvm and
// Node.js between them because the npm script needs them. With neither present that makes five
// steps, with both present two.
QCoro::Task<QList<InstallStep>> InstallationPlans::resolveWindowsNpmCliInstallationSteps(QString toolId)
{
    const NpmCliToolRow *row = npmCliToolRow(toolId);
    if (!row)
        throw platform::AppError(QStringLiteral("Unsupported executable: ") + toolId);
    // The copy lives in the coroutine's own frame, so the later steps do not depend on the table
    // pointer across the awaits.
    const NpmCliToolRow tool = *row;
    QList<InstallStep> plan{windowsWingetStep(tool.name + QStringLiteral(" installieren (winget)"), tool.wingetId)};
    if (!co_await m_nvm.windowsNvmIsInstalled())
        plan += nvmFixedPlan();
    if (!co_await m_nvm.hasPinnedNvmNodejs())
        plan += nvmNodejsFixedPlan();
    plan << InstallStep::scriptStep(tool.name + QStringLiteral(" über npm installieren"),
                                    npmInstallScript(tool.npmPackage));
    co_return plan;
}

} // namespace tooling
