#pragma once

#include "core/models/auth_models.h"

#include <QString>
#include <QStringList>

// Where each repository of a project lies inside the project folder, and the GitLab group
// path used when the backend names none.
namespace tooling::repository_layout {

// The text trimmed, with every "\" and "/" turned into "-".
QString safePathSegment(const QString &text);
QStringList gitlabPathSegments(const core::ProjectCloneRepository &repository);
bool isPackageCloneRepository(const core::ProjectCloneRepository &repository);
QString localPackageScope(const core::ProjectCloneRepository &repository);
QString localPackageCategory(const core::ProjectCloneRepository &repository);

// The relative path, its parts joined with the native separator. A name whose safe segment is
// empty gives the name itself.
QString localRepositoryRelativePath(const core::ProjectCloneRepository &repository);

// Whether a relative path may be used below the project folder: no part empty, "." or "..",
// so that a name from the backend can never reach outside the project folder.
bool isUsableRelativePath(const QString &relativePath);

QString resolveGitlabGroupPathForClone(const QString &backendGroupPath, const QString &organizationSlug,
                                       const QString &projectSlug);

// The last part of a path after "/" (a "\" counting as "/").
QString basename(const QString &path);

} // namespace tooling::repository_layout
