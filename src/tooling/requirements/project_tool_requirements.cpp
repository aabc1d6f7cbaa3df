/*
 * Works out which tool ids a project needs and compares them with the tool statuses of a workspace
 * snapshot. Each component is reduced to a tech stack, the stack is mapped to tool ids, and the
 * ids are collected in a list without duplicates. The status functions then look up each id, drop
 * repeats and sort the result by name. Remote development adds two more ids, and these are
 * reported as missing even when the snapshot has no status for them.
 */
#include "tooling/requirements/project_tool_requirements.h"

#include "tooling/catalog/catalog_texts.h"

#include <algorithm>

namespace tooling {

namespace t = catalog_texts;
using core::DeveloperToolStatus;

namespace {

// Linear search, which suits these short lists; unlike a hash set it keeps the order in which the
// ids were added.
void addOnce(QStringList &set, const QString &id)
{
    if (!set.contains(id))
        set.append(id);
}

void addAll(QStringList &set, const QStringList &ids)
{
    for (const QString &id : ids)
        addOnce(set, id);
}

// Uppercase ASCII sorts before lowercase, so "Zsh" comes before "curl". Equal names keep their
// earlier relative order.
void sortByName(QList<DeveloperToolStatus> &statuses)
{
    // QString's operator< compares UTF-16 code units.
    std::stable_sort(statuses.begin(), statuses.end(),
                     [](const DeveloperToolStatus &a, const DeveloperToolStatus &b) { return a.name < b.name; });
}

// Stands in for a tool that the snapshot does not list. It is marked as not installed but with
// installing enabled, so it can be shown beside real missing tools.
DeveloperToolStatus placeholder(const QString &toolId, const QString &name, const QString &installLabel,
                                const QString &hint)
{
    DeveloperToolStatus status;
    status.name = name;
    status.executable = toolId;
    status.category = core::DeveloperToolCategory::ide;
    status.installLabel = installLabel;
    status.installed = false;
    status.versionLabel = t::notChecked;
    status.installHint = hint;
    status.required = false;
    status.installEnabled = true;
    return status;
}

} // namespace

// The result is never empty. An explicit stack wins after trimming, then the component type
// decides, and anything else counts as flutter. A component with a blank stack and type "backend"
// gives "nestjs".
QString ProjectToolRequirements::resolveTechStack(const core::ProjectComponentDescriptor &component)
{
    const QString stack = component.techStack.value_or(QString()).trimmed();
    if (!stack.isEmpty())
        return stack;
    const QString type = component.componentType.value_or(QString()).trimmed();
    if (type == QLatin1String("homepage"))
        return QStringLiteral("hugo");
    if (type == QLatin1String("backend"))
        return QStringLiteral("nestjs");
    if (type == QLatin1String("package"))
        return QStringLiteral("dart-package");
    return QStringLiteral("flutter");
}

// The stack is matched first and the component type matters only for a stack not listed here. For
// type "backend", "nestjs" needs Node.js alone, while an unlisted stack such as "django" needs
// Node.js and docker.
QStringList ProjectToolRequirements::windowsStackExecutables(const QString &techStack, const QString &componentType)
{
    // Exact, case-sensitive comparison: "Flutter" would not match "flutter" and would fall through
    // to the component type.
    auto is = [&techStack](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(),
                           [&techStack](const char *name) { return techStack == QLatin1String(name); });
    };
    if (is({"flutter", "dart-package"}))
        return {QStringLiteral("fvm"), nodejsRequirement};
    if (is({"react-native-expo", "nextjs", "astro", "nestjs", "npm"}))
        return {nodejsRequirement};
    if (is({"hugo"}))
        return {QStringLiteral("hvm")};
    if (is({"docker-image", "laravel", "fastapi"}))
        return {QStringLiteral("docker")};
    if (componentType == QLatin1String("backend"))
        return {nodejsRequirement, QStringLiteral("docker")};
    if (componentType == QLatin1String("homepage"))
        return {QStringLiteral("hvm")};
    return {nodejsRequirement};
}

QStringList ProjectToolRequirements::executablesForProject(const core::WorkspaceProject &project,
                                                           bool includeRecommended)
{
    QStringList set{QStringLiteral("git"), QStringLiteral("cv")};
    if (project.components.isEmpty()) {
        // A project without components is treated as a Flutter app, giving git, cv, fvm and
        // nvm-nodejs, followed by the two recommended ids when they are asked for.
        addAll(set, windowsStackExecutables(QStringLiteral("flutter"), QStringLiteral("app")));
        if (includeRecommended)
            addAll(set, {QStringLiteral("chrome"), QStringLiteral("application-corvane-extension")});
        return set;
    }
    bool hasApp = false;
    for (const core::ProjectComponentDescriptor &component : project.components) {
        const QString type = component.componentType.value_or(QString()).trimmed();
        // Remembered across the loop because a single app component is enough to recommend the
        // Android SDK for the whole project.
        hasApp = hasApp || type == QLatin1String("app");
        // Stacks overlap, so ids are merged: a flutter and a nextjs component together give git,
        // cv, fvm and nvm-nodejs, with nvm-nodejs listed once.
        addAll(set, windowsStackExecutables(resolveTechStack(component), type));
    }
    if (includeRecommended) {
        addAll(set, {QStringLiteral("chrome"), QStringLiteral("application-corvane-extension")});
        if (hasApp)
            addOnce(set, QStringLiteral("android-sdk"));
    }
    return set;
}

QStringList ProjectToolRequirements::remoteDevelopmentExecutablesForProject(const core::WorkspaceProject &project)
{
    // The two remote ids lead the list, followed by the project's required tools without the
    // recommended ones.
    QStringList set{QStringLiteral("code-server"), QStringLiteral("application-corvane-extension")};
    addAll(set, executablesForProject(project, false));
    return set;
}

bool ProjectToolRequirements::isMissing(const DeveloperToolStatus &status)
{
    // A status that reports an available update does not count as missing, even if its installed
    // flag is false.
    return !status.installed && !status.hasUpdateAvailable();
}

std::optional<DeveloperToolStatus> ProjectToolRequirements::statusFor(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                                      const QString &toolId)
{
    // The requirement id and the catalog id differ for Node.js, so "nvm-nodejs" is looked up as
    // "nvm". The returned status therefore carries "nvm" as its executable, which callers must use
    // when they check for duplicates.
    const QString id = toolId == nodejsRequirement ? QStringLiteral("nvm") : toolId;
    for (const DeveloperToolStatus &status : snapshot.tools) {
        if (status.executable == id)
            return status;
    }
    return std::nullopt;
}

QList<DeveloperToolStatus> ProjectToolRequirements::toolsForProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                                    const core::WorkspaceProject &project)
{
    QList<DeveloperToolStatus> tools;
    QStringList seen;
    for (const QString &id : executablesForProject(project, false)) {
        // An id without a status in the snapshot is left out of the result.
        std::optional<DeveloperToolStatus> status = statusFor(snapshot, id);
        // "nvm" may already stand for the Node.js requirement.
        if (status && !seen.contains(status->executable)) {
            seen.append(status->executable);
            tools.append(*status);
        }
    }
    sortByName(tools);
    return tools;
}

QList<DeveloperToolStatus>
ProjectToolRequirements::missingToolsForProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                const core::WorkspaceProject &project)
{
    QList<DeveloperToolStatus> missing;
    for (const DeveloperToolStatus &status : toolsForProject(snapshot, project)) {
        if (isMissing(status))
            missing.append(status);
    }
    return missing;
}

QList<DeveloperToolStatus>
ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                                 const core::WorkspaceProject &project)
{
    QList<DeveloperToolStatus> missing;
    QStringList seen;
    // Unlike toolsForProject(), this loop separates a tool that has a status from one the snapshot
    // does not list. Only code-server and the extension get a placeholder in the second case;
    // other unlisted ids are skipped.
    for (const QString &id : remoteDevelopmentExecutablesForProject(project)) {
        const std::optional<DeveloperToolStatus> status = statusFor(snapshot, id);
        if (status) {
            // Duplicates are tracked by the status's executable rather than the id, since two ids
            // can lead to the same status.
            if (isMissing(*status) && !seen.contains(status->executable)) {
                seen.append(status->executable);
                missing.append(*status);
            }
        } else if (id == QLatin1String("code-server")) {
            missing.append(placeholder(id, QStringLiteral("Code-Server"), t::codeServerInstallLabel,
                                       t::codeServerPlaceholderHint));
        } else if (id == QLatin1String("application-corvane-extension")) {
            missing.append(placeholder(id, t::extensionName, t::extensionInstallLabel, t::extensionPlaceholderHint));
        }
    }
    // Sorted last, so placeholders take their place by name among the real statuses.
    sortByName(missing);
    return missing;
}

} // namespace tooling
