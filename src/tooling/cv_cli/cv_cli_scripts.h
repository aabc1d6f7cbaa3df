#pragma once

#include "tooling/install/install_step.h"
#include "tooling/resolve/executable_resolver.h"

#include <QString>
#include <QUrl>

namespace tooling {

// The shared parts of every Git Bash script that the install plans own: the prelude (the
// `_windows_refresh_path` function and its call) and `_windows_prepend_user_path`.
struct GitBashScriptLibrary
{
    QString prelude;
    QString windowsPrependUserPath;
};

// One script function each, as compiled in; every text ends with a line break.
QString windowsInstallCvCliFunction();
QString cvCliEnsureShellPathFunction();
QString unixEnsureLocalBinInPathFunction();

// The step "cv CLI installieren" / "cv CLI aktualisieren": installs or updates cv.exe, then
// writes the shell block. Needs cvCliScriptEnvironment() in the step's environment.
QString windowsCvCliInstallScript(const GitBashScriptLibrary &library);
// The step "cv CLI in der Standard-Shell einrichten".
QString ensureCvCliShellPathScript(const GitBashScriptLibrary &library);
// The manifest's address goes to the script as a variable, so no address can change the
// script's text.
ProcessEnvironment cvCliScriptEnvironment(const QUrl &manifestUrl);

// The script library of the install plans as these scripts use it.
GitBashScriptLibrary installGitBashScriptLibrary();
// The plan pieces of "cv": the install or update step (with the manifest address in its
// environment), the shell step, and the update plan.
InstallStep windowsCvCliInstallStep(const QString &label, const QUrl &manifestUrl);
InstallStep ensureCvCliShellPathStep();
QList<InstallStep> cvCliUpdateSteps(const QUrl &manifestUrl);

} // namespace tooling
