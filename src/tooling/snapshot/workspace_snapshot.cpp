/*
 * Builds the picture of a developer's workspace: tool statuses plus, for each project of an
 * organization, its folder, repositories, health, components and last opening. Control runs
 * through loadSnapshot, which settles the tools first, then does the disk work project by project,
 * and only then asks for components and sorts. Everything outside the file system comes through
 * the ports given to the constructor, several of which may be left empty. Opening times travel
 * through the key-value store: markProjectOpened writes them and a later loadSnapshot reads them
 * back under the same key prefix.
 */
#include "tooling/snapshot/workspace_snapshot.h"

#include "core/models/iso_date_time.h"
#include "platform/app_error.h"
#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "tooling/catalog/catalog_texts.h"
#include "tooling/catalog/tool_check.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tooling {

using core::DeveloperToolStatus;
using core::WorkspaceProject;

namespace {

bool hasGitFolder(const QString &folder)
{
    return QFileInfo(platform::joinPath(folder, QStringLiteral(".git"))).isDir();
}

QString lastSegment(const QString &path)
{
    // Both separators are accepted and trailing ones ignored: "C:\work\app\" gives "app". A lone
    // "/" gives an empty text, which visit skips.
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    while (normalized.endsWith(u'/') && normalized.size() > 1)
        normalized.chop(1);
    return normalized.section(u'/', -1);
}

bool anySegmentIsPackages(const QString &path)
{
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    return normalized.split(u'/').contains(QStringLiteral("packages"));
}

// Outside "packages" a folder is taken as it is and not entered. Inside it, a folder counts only
// when it holds .git; otherwise the walk goes one level deeper. So packages/group/web is found if
// web has .git and neither packages nor group has one, while a branch without any .git adds
// nothing.
void visit(const QString &folder, QStringList &found)
{
    QDir dir(folder);
    // An unreadable folder ends the whole walk with an error. Skipping it would give a shorter
    // list, which healthOf could take for a project that still needs bootstrap.
    if (!dir.isReadable())
        throw platform::AppError(QStringLiteral("The folder %1 cannot be listed.").arg(folder));
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Links are never followed: a link out of the project must not add someone else's tree.
        if (entry.isSymLink() || entry.isJunction() || !entry.isDir())
            continue;
        const QString path = entry.filePath();
        const QString name = lastSegment(path);
        if (name.isEmpty() || name.startsWith(u'.'))
            continue;
        // Taken without looking for .git, even below "packages". inspectRepositories still records
        // whether .git is there, so one without it keeps the project at needsBootstrap.
        if (name == QLatin1String("local-configuration")) {
            found.append(path);
            continue;
        }
        const bool insidePackages = name == QLatin1String("packages") || anySegmentIsPackages(path);
        if (!insidePackages) {
            found.append(path);
            continue;
        }
        if (hasGitFolder(path))
            found.append(path);
        else
            visit(path, found);
    }
}

// The project order, with each name already in lower case.
bool goesBefore(const WorkspaceProject &a, const QString &aLowerName, const WorkspaceProject &b,
                const QString &bLowerName)
{
    // Newest opening first. Equal times fall through to the creation date below, and then to the
    // name.
    if (a.lastOpenedAt && b.lastOpenedAt && *a.lastOpenedAt != *b.lastOpenedAt)
        return *a.lastOpenedAt > *b.lastOpenedAt;
    // Exactly one of the two has been opened here, and that one goes first whatever its creation
    // date.
    if (a.lastOpenedAt.has_value() != b.lastOpenedAt.has_value())
        return a.lastOpenedAt.has_value();
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return aLowerName < bLowerName;
}

bool isWindowsDeviceName(const QString &name)
{
    // Windows reserves these names with any extension ("NUL.txt" included).
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList fixed{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                   QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(stem))
        return true;
    // The length test limits this to one character after the prefix: "com1.log" has the stem
    // "COM1" and is refused, while "COM10" has five characters and passes. The three code points
    // are the superscript digits 1, 2 and 3, which Windows reserves as well.
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        const QChar digit = stem.at(3);
        return (digit >= u'1' && digit <= u'9') || digit == QChar(0x00B9) || digit == QChar(0x00B2) ||
            digit == QChar(0x00B3);
    }
    return false;
}

} // namespace

WorkspaceSnapshotBuilder::WorkspaceSnapshotBuilder(WorkspaceSnapshotPorts ports)
    : m_ports(std::move(ports))
{
}

// Accepts a slug only if it stays a single folder level when joined to a path. Separators, "." and
// ".." would lead to another folder, and a colon could name a drive or a stream.
bool WorkspaceSnapshotBuilder::isSafeFolderSegment(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        // The rest of what Windows refuses in a file name.
        if (c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return false;
    }
    // Windows drops trailing dots and spaces, so "app." would end up as the folder "app" and two
    // slugs could share one folder.
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    return !isWindowsDeviceName(name);
}

QString WorkspaceSnapshotBuilder::projectFolder(const QString &workspaceRoot, const QString &organizationSlug,
                                                const QString &projectSlug, bool workspaceMode)
{
    // In workspace mode projects lie directly under the root, so the organization slug plays no
    // part in the path.
    if (workspaceMode)
        return platform::joinPath(workspaceRoot, projectSlug);
    return platform::joinPath(workspaceRoot, organizationSlug.trimmed(), projectSlug);
}

QString WorkspaceSnapshotBuilder::relativePath(const QString &projectFolder, const QString &path)
{
    QString base = projectFolder;
    base.replace(u'\\', u'/');
    // The closing slash makes the prefix test stop at a folder border: with base "C:/work/app/",
    // "C:/work/app/packages/api" gives "packages/api", but "C:/work/app2/api" does not match and
    // falls back to its last segment, "api". The comparison is case-sensitive.
    if (!base.endsWith(u'/'))
        base.append(u'/');
    QString full = path;
    full.replace(u'\\', u'/');
    if (full.startsWith(base))
        return full.mid(base.size());
    return lastSegment(path);
}

QStringList WorkspaceSnapshotBuilder::findWorkspaceRepositoryDirectories(const QString &projectFolder)
{
    QStringList found;
    visit(projectFolder, found);
    // The walk lists entries unsorted, so the order is made here. Each relative path is computed
    // once and kept beside its folder, with "/" as separator, which gives the same order for
    // either style; native separators are put in only after the sort.
    QList<std::pair<QString, QString>> keyed;
    keyed.reserve(found.size());
    for (const QString &folder : std::as_const(found))
        keyed.append({relativePath(projectFolder, folder), folder});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(keyed.size());
    for (const auto &entry : std::as_const(keyed))
        sorted.append(QDir::toNativeSeparators(entry.second));
    return sorted;
}

QList<core::WorkspaceRepository> WorkspaceSnapshotBuilder::inspectRepositories(const QStringList &folders)
{
    QList<core::WorkspaceRepository> repositories;
    repositories.reserve(folders.size());
    for (const QString &folder : folders)
        repositories.append({lastSegment(folder), folder, hasGitFolder(folder)});
    return repositories;
}

core::WorkspaceHealth WorkspaceSnapshotBuilder::healthOf(bool folderExists,
                                                         const QList<core::WorkspaceRepository> &repositories)
{
    // The order of the tests matters: a missing folder also has an empty repository list, and
    // all_of is true for an empty list, so without the earlier returns both cases would come out
    // as ready.
    if (!folderExists)
        return core::WorkspaceHealth::needsClone;
    if (repositories.isEmpty())
        return core::WorkspaceHealth::needsBootstrap;
    const bool allGit = std::all_of(repositories.begin(), repositories.end(),
                                    [](const core::WorkspaceRepository &r) { return r.isGitRepository; });
    return allGit ? core::WorkspaceHealth::ready : core::WorkspaceHealth::needsBootstrap;
}

bool WorkspaceSnapshotBuilder::compareWorkspaceProjects(const WorkspaceProject &a, const WorkspaceProject &b)
{
    return goesBefore(a, a.name.toLower(), b, b.name.toLower());
}

QList<WorkspaceProject> WorkspaceSnapshotBuilder::sortedWorkspaceProjects(QList<WorkspaceProject> projects)
{
    // The order of compareWorkspaceProjects, with each project's lower-case name made once
    // instead of twice per comparison, and indices moved instead of whole projects.
    struct Key
    {
        qsizetype index;
        QString lowerName;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(projects.size()));
    for (qsizetype i = 0; i < projects.size(); ++i)
        keys.push_back(Key{i, projects.at(i).name.toLower()});
    // The comparison reads the projects through the reference, so none may be moved out until the
    // sort has ended. Being stable, it leaves full ties in the order they came in.
    std::stable_sort(keys.begin(), keys.end(), [&projects](const Key &left, const Key &right) {
        return goesBefore(projects.at(left.index), left.lowerName, projects.at(right.index), right.lowerName);
    });
    QList<WorkspaceProject> sorted;
    sorted.reserve(projects.size());
    // Each index occurs once in the keys, so no project is moved from twice.
    for (const Key &key : keys)
        sorted.append(std::move(projects[key.index]));
    return sorted;
}

QString WorkspaceSnapshotBuilder::formatLocalTimestamp(const QDateTime &time)
{
    // Local time to the millisecond with no offset in the text, for example
    // "2024-03-05T09:07:02.045".
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QHash<QString, QDateTime> WorkspaceSnapshotBuilder::loadProjectLastOpenedMap(const QStringList &projectIds) const
{
    QHash<QString, QDateTime> opened;
    platform::KeyValueStore &store = m_ports.store();
    for (const QString &id : projectIds) {
        const std::optional<QString> text = store.value(lastOpenedKeyPrefix + id);
        if (!text)
            continue;
        // A stored text that does not parse is treated like a missing one: the project counts as
        // never opened and sorts after the opened ones.
        if (const std::optional<QDateTime> time = core::parseIsoDateTime(*text))
            opened.insert(id, *time);
    }
    return opened;
}

void WorkspaceSnapshotBuilder::markProjectOpened(const QString &projectId)
{
    m_ports.store().setValue(lastOpenedKeyPrefix + projectId, formatLocalTimestamp(QDateTime::currentDateTime()));
}

core::DeveloperWorkspaceSnapshot
WorkspaceSnapshotBuilder::snapshotWithPatchedTool(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                  const DeveloperToolStatus &status)
{
    core::DeveloperWorkspaceSnapshot patched = snapshot;
    patched.tools = withPatchedStatus(snapshot.tools, status);
    // The list is stored before the snapshot is returned. If storing fails the caller gets an
    // exception, and the snapshot it passed in is unchanged.
    if (!m_ports.persistTools(patched.tools))
        throw platform::AppError(QStringLiteral("The tool statuses could not be stored."));
    return patched;
}

// Takes the id by value because the coroutine outlives the call that starts it. It also uses the
// ports through this object, so the builder must live until the task has finished.
QCoro::Task<QList<core::ProjectComponentDescriptor>> WorkspaceSnapshotBuilder::loadProjectComponents(QString projectId)
{
    QList<core::ProjectComponentDescriptor> components;
    if (projectId.trimmed().isEmpty() || !m_ports.fetchProjectRepositories)
        co_return components;
    core::ProjectCloneRepositoriesPayload payload;
    bool fetched = false;
    // A failed fetch gives an empty list, just like a project without components. loadSnapshot
    // awaits these tasks one after another, so an exception let through here would cost the whole
    // snapshot for one project.
    try {
        payload = co_await m_ports.fetchProjectRepositories(projectId);
        fetched = true;
    } catch (...) {
        fetched = false;
    }
    if (!fetched)
        co_return components;
    for (const core::ProjectCloneRepository &repository : std::as_const(payload.repositories)) {
        if (repository.source != QLatin1String("component") || repository.name.isEmpty())
            continue;
        components.append(core::ProjectComponentDescriptor::fromCloneRepository(repository));
    }
    co_return components;
}

QCoro::Task<core::DeveloperWorkspaceSnapshot>
WorkspaceSnapshotBuilder::loadSnapshot(std::optional<core::UserOrganization> organization,
                                       QList<core::UserProject> projects,
                                       std::optional<core::GitIdentity> expectedGitIdentity,
                                       std::optional<core::DeveloperWorkspaceSnapshot> reuseToolsFrom)
{
    // Awaited before the other ports are used, so an exception from it ends the load before any
    // tool is inspected.
    if (m_ports.ensureGitlabConfig)
        co_await m_ports.ensureGitlabConfig();
    core::DeveloperWorkspaceSnapshot snapshot;
    snapshot.workspaceRoot = m_ports.workspaceRoot();

    // Tools come from the first source that applies: the snapshot handed in, then the cache, then
    // a full inspection. In a workspace runtime the cache is not asked, so the tools are inspected
    // on each load that hands in no snapshot.
    if (reuseToolsFrom) {
        snapshot.tools = reuseToolsFrom->tools;
    } else {
        const bool workspaceRuntime = m_ports.isWorkspaceRuntime ? co_await m_ports.isWorkspaceRuntime() : false;
        std::optional<QList<DeveloperToolStatus>> cached;
        if (!workspaceRuntime)
            cached = m_ports.cachedTools();
        if (cached) {
            snapshot.tools = *cached;
        } else {
            QList<DeveloperToolStatus> inspected = co_await m_ports.inspectTools(expectedGitIdentity);
            snapshot.tools = std::move(inspected);
        }
    }

    QStringList ids;
    ids.reserve(projects.size());
    for (const core::UserProject &project : std::as_const(projects))
        ids.append(project.id);
    const QHash<QString, QDateTime> lastOpened = loadProjectLastOpenedMap(ids);

    const QString organizationSlug = organization ? organization->slug.trimmed() : QString();
    // Without an organization the snapshot still carries the root and the tools, but its project
    // list stays empty.
    if (organizationSlug.isEmpty())
        co_return snapshot;

    const bool workspaceMode = m_ports.workspaceModeFlag ? m_ports.workspaceModeFlag() : false;
    // In workspace mode the organization slug is not part of the path, so it need not pass as a
    // folder name.
    const bool organizationFolderSafe = workspaceMode || isSafeFolderSegment(organizationSlug);

    // The folder work is synchronous and may raise; it runs before any wait so that a failure
    // leaves no request behind. The component requests then all run at once.
    QList<WorkspaceProject> built;
    built.reserve(projects.size());
    for (const core::UserProject &project : std::as_const(projects)) {
        WorkspaceProject item;
        item.id = project.id;
        item.name = project.name;
        item.slug = project.slug;
        item.organizationSlug = organizationSlug;
        item.description = project.description.trimmed();
        item.accessLevel = project.accessLevel;
        item.createdAt = project.createdAt;
        if (lastOpened.contains(project.id))
            item.lastOpenedAt = lastOpened.value(project.id);
        item.gitlabGroupPath = project.gitlabGroupPath;

        bool exists = false;
        // A project that fails this test stays in the list with an empty localPath and no
        // repositories; since exists remains false, its health is needsClone.
        if (organizationFolderSafe && isSafeFolderSegment(project.slug)) {
            item.localPath = projectFolder(snapshot.workspaceRoot, organizationSlug, project.slug, workspaceMode);
            exists = QFileInfo(item.localPath).isDir();
            if (exists)
                item.repositories = inspectRepositories(findWorkspaceRepositoryDirectories(item.localPath));
        } else if (m_ports.log) {
            m_ports.log(QStringLiteral("Project %1 gets no local folder: its slug is not a plain folder name.")
                            .arg(project.id));
        }
        item.health = healthOf(exists, item.repositories);
        built.append(std::move(item));
    }

    // QCoro tasks start when they are created, so this loop sends out the requests and the next
    // one only collects them.
    std::vector<QCoro::Task<QList<core::ProjectComponentDescriptor>>> requests;
    requests.reserve(built.size());
    for (const WorkspaceProject &item : std::as_const(built))
        requests.push_back(loadProjectComponents(item.id));
    // Request i belongs to built[i], so the list must keep its order until the components are in;
    // that is why sorting comes last.
    for (qsizetype i = 0; i < built.size(); ++i) {
        QList<core::ProjectComponentDescriptor> components = co_await requests[size_t(i)];
        built[i].components = std::move(components);
    }

    snapshot.projects = sortedWorkspaceProjects(std::move(built));
    co_return snapshot;
}

} // namespace tooling
