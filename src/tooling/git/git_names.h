#pragma once

#include <QString>

namespace tooling::git_names {

// File and folder names below the profile folder.
inline const QString workspaceConfigFile = QStringLiteral("workspace-git.config");
inline const QString workspaceCredentialsFile = QStringLiteral("workspace-git-credentials");
inline const QString hooksFolder = QStringLiteral("git-hooks");
inline const QString preCommitHookFile = QStringLiteral("pre-commit");
inline const QString globalConfigFile = QStringLiteral(".gitconfig");

// The marked block in the user's ".gitconfig".
inline const QString scopeBeginMarker = QStringLiteral("# BEGIN application-corvane workspace git scope");
inline const QString scopeEndMarker = QStringLiteral("# END application-corvane workspace git scope");

// Git's own configuration keys that the identity and credential set-up write and a clean-up of
// an earlier global set-up removes again.
inline const QString userNameKey = QStringLiteral("user.name");
inline const QString userEmailKey = QStringLiteral("user.email");
inline const QString credentialHelperKey = QStringLiteral("credential.helper");

} // namespace tooling::git_names
