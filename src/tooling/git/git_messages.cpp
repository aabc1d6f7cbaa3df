/*
 * Builds the status assumed for Git when none is known, and two error texts that wrap a
 * configuration key or an HTTP status in fixed wording.
 */
#include "tooling/git/git_messages.h"

#include "tooling/common/tooling_names.h"
#include "tooling/git/git_texts.h"

namespace tooling {

core::DeveloperToolStatus gitFallbackToolStatus()
{
    core::DeveloperToolStatus status;
    status.name = git_texts::toolName;
    status.executable = tooling_names::gitToolId;
    status.category = core::DeveloperToolCategory::system;
    status.installLabel = git_texts::installLabel;
    status.installed = false;
    status.versionLabel = git_texts::notInstalled;
    status.installHint = git_texts::fallbackInstallHint;
    status.required = true;
    status.installEnabled = true;
    // Attention is for a Git that is present but wrongly set up; with installed false as well, the
    // automatic identity set-up leaves this entry alone.
    status.needsAttention = false;
    return status;
}

QString gitConfigSetFailedText(const QString &key)
{
    return git_texts::configSetFailedBefore + key + git_texts::configSetFailedAfter;
}

QString gitTokenNotPreparedText(int status)
{
    return git_texts::tokenNotPreparedBefore + QString::number(status) + git_texts::tokenNotPreparedAfter;
}

} // namespace tooling
