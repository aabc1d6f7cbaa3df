#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace platform {
class OrderedJson;
}

namespace core {

struct ProjectCloneRepository;

// How the developer tooling sees this computer. Plain structs that nobody changes after they
// are built; share them as const.

enum class WorkspaceHealth { ready, needsClone, needsBootstrap };

// The order is part of the contract: reading a cached category picks the first value whose
// name matches.
enum class DeveloperToolCategory {
    system,
    remoteDevelopment,
    asdfPlugin,
    versionManager,
    mobile,
    aiApp,
    aiTerminal,
    ide,
};

enum class DeveloperToolInstallState { running, success, failure, cancelled };

// Value names ("versionManager") are what files and messages store; the text form
// ("DeveloperToolCategory.versionManager") is what logs and reports show.
QString valueName(WorkspaceHealth value);
QString valueName(DeveloperToolCategory value);
QString valueName(DeveloperToolInstallState value);
QString enumText(WorkspaceHealth value);
QString enumText(DeveloperToolCategory value);
QString enumText(DeveloperToolInstallState value);

// Exact, case-sensitive matches of a value name; none for anything else.
std::optional<WorkspaceHealth> workspaceHealthFromName(const QString &name);
std::optional<DeveloperToolCategory> developerToolCategoryFromName(const QString &name);
std::optional<DeveloperToolInstallState> developerToolInstallStateFromName(const QString &name);

const QList<DeveloperToolCategory> &allDeveloperToolCategories();

struct DeveloperToolStatus
{
    QString name;
    QString executable; // the tool id
    DeveloperToolCategory category = DeveloperToolCategory::system;
    QString installLabel;
    bool installed = false;
    QString versionLabel;
    QString installHint;
    bool required = false;
    bool installEnabled = true;
    std::optional<QString> executablePath;
    std::optional<QString> infoText;
    bool needsAttention = false;
    QMap<QString, QString> metadata;

    bool hasUpdateAvailable() const;

    // The record of the tool status cache, keys in their fixed order.
    platform::OrderedJson toOrderedJson() const;
    // The same keys; QJsonObject sorts them, so use toOrderedJson where order matters.
    QJsonObject toJson() const;
    // Reads what toOrderedJson writes. Only wrong JSON types fail (JsonTypeError), a record
    // that is not an object included; a missing key gets its default and an unknown category
    // reads as system.
    static DeveloperToolStatus fromJson(const platform::OrderedJson &json);

    bool operator==(const DeveloperToolStatus &) const = default;
};

struct WorkspaceRepository
{
    QString name;
    QString path;
    bool isGitRepository = false;

    bool operator==(const WorkspaceRepository &) const = default;
};

struct ProjectComponentDescriptor
{
    QString name;
    std::optional<QString> componentType;
    std::optional<QString> techStack;

    static ProjectComponentDescriptor fromCloneRepository(const ProjectCloneRepository &repository);

    bool operator==(const ProjectComponentDescriptor &) const = default;
};

struct WorkspaceProject
{
    QString id;
    QString name;
    QString slug;
    QString organizationSlug;
    QString localPath;
    WorkspaceHealth health = WorkspaceHealth::needsClone;
    QString description;
    std::optional<QString> accessLevel;
    QDateTime createdAt;
    std::optional<QDateTime> lastOpenedAt;
    QString gitlabGroupPath;
    QList<WorkspaceRepository> repositories;
    QList<ProjectComponentDescriptor> components;

    // Links built from a web origin that may carry blanks and trailing "/"; none when a part
    // they need is blank.
    std::optional<QString> applicationCorvaneDashboardUrl(const QString &webOrigin) const;
    std::optional<QString> gitlabOrganizationDashboardUrl(const QString &webOrigin) const;
    std::optional<QString> gitlabRepositoryBrowserUrl(const QString &webOrigin, const QString &repositoryPath) const;
};

struct DeveloperWorkspaceSnapshot
{
    QString workspaceRoot;
    QList<DeveloperToolStatus> tools;
    QList<WorkspaceProject> projects;

    std::optional<DeveloperToolStatus> toolByExecutable(const QString &executable) const;
};

struct GitIdentity
{
    QString name;
    QString email;

    bool isConfigured() const;

    bool operator==(const GitIdentity &) const = default;
};

struct ProjectLaunchToolOption
{
    QString label;
    QString executable;
    QString iconAssetPath;

    bool operator==(const ProjectLaunchToolOption &) const = default;
};

} // namespace core
