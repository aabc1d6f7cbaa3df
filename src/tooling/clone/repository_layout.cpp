/*
 * Turns a project's repository record into the relative folder where its clone belongs, using
 * string work only, with no disk access. Plain repositories get a folder named after them;
 * packages go under packages/scope/category/name, with scope and category taken from the record's
 * fields first and from its GitLab path second. The result can still be unusable, for example with
 * a blank name, so isUsableRelativePath is the separate check for a path before it is joined to a
 * root folder.
 */
#include "tooling/clone/repository_layout.h"

#include "platform/environment.h"

#include <QDir>

namespace tooling::repository_layout {

// Both slash kinds become dashes, so one text can never add a folder level: " a/b " gives "a-b". A
// name of ".." passes unchanged; isUsableRelativePath refuses it.
QString safePathSegment(const QString &text)
{
    QString segment = text.trimmed();
    segment.replace(u'\\', u'-');
    segment.replace(u'/', u'-');
    return segment;
}

// Blank parts are dropped, so "/group//app/" gives "group" and "app". A missing path gives an
// empty list.
QStringList gitlabPathSegments(const core::ProjectCloneRepository &repository)
{
    QStringList segments;
    if (!repository.gitlabPath)
        return segments;
    QString path = repository.gitlabPath->trimmed();
    path.replace(u'\\', u'/');
    for (const QString &part : path.split(u'/')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            segments << trimmed;
    }
    return segments;
}

bool isPackageCloneRepository(const core::ProjectCloneRepository &repository)
{
    if (repository.componentType && *repository.componentType == QLatin1String("package"))
        return true;
    // The match is on a whole segment and is case-sensitive: "group/packages/npm/x" counts,
    // "group/my-packages/x" does not.
    return gitlabPathSegments(repository).contains(QStringLiteral("packages"));
}

QString localPackageScope(const core::ProjectCloneRepository &repository)
{
    const QString scope = repository.readAccessScope.value_or(QString()).trimmed().toLower();
    if (scope == QLatin1String("public") || scope == QLatin1String("open-source"))
        return QStringLiteral("open-source");
    if (scope == QLatin1String("system") || scope == QLatin1String("internal-share"))
        return QStringLiteral("internal-share");
    if (scope == QLatin1String("organization") || scope == QLatin1String("organisation"))
        return QStringLiteral("organization");
    if (scope == QLatin1String("project"))
        return QStringLiteral("project");
    // A missing or unrecognised scope falls back to the start of the first path segment, so
    // "open-source-libs/x" gives "open-source". Anything else ends as "project".
    const QStringList segments = gitlabPathSegments(repository);
    const QString first = segments.isEmpty() ? QString() : segments.first().toLower();
    if (first.startsWith(QLatin1String("open-source")))
        return QStringLiteral("open-source");
    if (first.startsWith(QLatin1String("internal-share")))
        return QStringLiteral("internal-share");
    return QStringLiteral("project");
}

QString localPackageCategory(const core::ProjectCloneRepository &repository)
{
    static const QHash<QString, QString> categories = {
        {QStringLiteral("dart-package"), QStringLiteral("dart-package")},
        {QStringLiteral("docker-image"), QStringLiteral("docker")},
        {QStringLiteral("npm"), QStringLiteral("npm")},
        {QStringLiteral("go"), QStringLiteral("go")},
        {QStringLiteral("pypi"), QStringLiteral("pypi")},
        {QStringLiteral("terraform-module"), QStringLiteral("terraform-modules")},
        {QStringLiteral("terraform-provider"), QStringLiteral("terraform-provider")},
    };
    const QString techStack = repository.techStack.value_or(QString()).trimmed();
    // An unlisted stack becomes its own folder name, with slashes replaced; the lookup is
    // case-sensitive.
    if (!techStack.isEmpty())
        return categories.value(techStack, safePathSegment(techStack));
    const QStringList segments = gitlabPathSegments(repository);
    const qsizetype packages = segments.indexOf(QStringLiteral("packages"));
    // Without a segment after "packages" there is no category to take: "group/packages" has index
    // 1 and size 2, so it gives "misc".
    if (packages < 0 || packages + 1 >= segments.size())
        return QStringLiteral("misc");
    return safePathSegment(segments.at(packages + 1));
}

QString localRepositoryRelativePath(const core::ProjectCloneRepository &repository)
{
    const QString name = safePathSegment(repository.name);
    // A blank name is returned as it is, which isUsableRelativePath then rejects.
    if (name.isEmpty())
        return repository.name;
    if (!isPackageCloneRepository(repository))
        return name;
    return platform::joinPath(QStringLiteral("packages"), localPackageScope(repository),
                              localPackageCategory(repository), name);
}

bool isUsableRelativePath(const QString &relativePath)
{
    if (relativePath.trimmed().isEmpty() || QDir::isAbsolutePath(relativePath))
        return false;
    QString path = relativePath;
    path.replace(u'\\', u'/');
    for (const QString &part : path.split(u'/')) {
        // Empty parts are refused too, so "a//b" and "a/" fail, as does "a\..\b" once its
        // backslashes are converted.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString resolveGitlabGroupPathForClone(const QString &backendGroupPath, const QString &organizationSlug,
                                       const QString &projectSlug)
{
    // The backend's path wins and is returned untrimmed; the slugs are used only when both are
    // non-blank, otherwise the result is empty.
    if (!backendGroupPath.trimmed().isEmpty())
        return backendGroupPath;
    if (!organizationSlug.trimmed().isEmpty() && !projectSlug.trimmed().isEmpty())
        return QStringLiteral("orgs-local/") + organizationSlug + u'/' + projectSlug;
    return QString();
}

QString basename(const QString &path)
{
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    // A path ending in a slash gives an empty name.
    return normalized.section(u'/', -1);
}

} // namespace tooling::repository_layout
