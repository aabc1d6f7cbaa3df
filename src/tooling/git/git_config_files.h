#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// A Git run that failed: which program with which arguments, its exit code and the text shown.
// The arguments never hold a secret (a credential travels on standard input only).
class GitProcessError : public platform::ProcessError
{
public:
    using platform::ProcessError::ProcessError;
};

// Where the app keeps its own Git settings, credentials and hook, and the exact texts it puts
// into them and into the user's ".gitconfig". Plain functions of the environment and their
// arguments.
namespace git_files {

// The profile folder (USERPROFILE, else HOME off Windows, else ".").
QString homeDirectory();
QString corvaneGitConfigDirectory();
QString corvaneGitConfigPath();
QString corvaneGitCredentialsPath();
QString corvaneGitHooksDirectory();
QString corvaneGitPreCommitHookPath();
QString globalGitConfigPath();

// Absolute (a relative path counts from the current folder) with "/" separators.
QString normalizePathForGitConfig(const QString &path);
// The config form with exactly one trailing "/" added when it has none.
QString normalizeGitdirPath(const QString &path);

// A text inside the double quotes of a section header: "\" and '"' escaped, so a folder name
// cannot close the quotes. Throws AppError for a line break, which no header can hold.
QString quotedSubsection(const QString &text);
// A value as it must stand after "key = ": unchanged when Git reads it back as it is, else in
// double quotes with "\" and '"' escaped (a "#" or ";" would start a comment, blanks at either
// end would be dropped). Throws AppError for a line break.
QString configValue(const QString &text);

// A path as a literal in a "gitdir:" condition, which Git reads as a wildcard pattern.
QString gitdirPattern(const QString &path);
// The four lines of the marked block, without a final line feed.
QString buildGitScopeBlock(const QString &workspaceRoot, const QString &workspaceConfigPath);

// Where the app's block stands in a file's text: from the start of its begin marker's line to
// the end of its end marker's line (before the line feed).
struct ScopeBlockSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
};
// The first block of the app's four lines in `content`; none when it holds none.
std::optional<ScopeBlockSpan> findGitScopeBlock(const QString &content);
// The content with the app's first block replaced, or the block appended. Applied to its own
// result it changes nothing, and it never removes a line the app did not write.
QString replaceGitScopeBlock(const QString &content, const QString &block);

QByteArray preCommitHookContent();

// "store --file " and the credentials file in config form. Git hands a helper to a shell, so a
// path that holds anything but plain path characters is single-quoted for it.
QString credentialHelperFor(const QString &credentialsPath);

// The web origin trimmed, every trailing "/" removed.
QString originForKey(const QString &webOrigin);
// Git's key of the user name for the credentials of `origin` (as originForKey gives it).
QString credentialUserNameKey(const QString &origin);
// The host of the web origin; empty when it has none or does not parse.
QString hostOf(const QString &webOrigin);

// A value pattern for "git config --unset" that matches exactly `value` and nothing else.
QString exactValuePattern(const QString &value);
// A value pattern that matches any value containing `text`.
QString containsValuePattern(const QString &text);

} // namespace git_files

} // namespace tooling
