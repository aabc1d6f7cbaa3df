/*
 * Builds the Git Bash scripts that install the cv client and put its folder on PATH, and wraps
 * them as install steps. Function bodies come from compiled-in resources, the shared parts from
 * the install script library. Both builders define every function first and end with the call that
 * starts the work. The manifest address travels only in the step's environment.
 */
#include "tooling/cv_cli/cv_cli_scripts.h"

#include "tooling/cv_cli/cv_cli_names.h"
#include "tooling/cv_cli/cv_cli_texts.h"
#include "tooling/install/script_library.h"

#include <QFile>

namespace tooling {

namespace {

QString scriptResource(const QString &name)
{
    QFile file(QStringLiteral(":/tooling/cv_cli/scripts/") + name);
    // A resource that cannot be opened gives an empty text, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString windowsInstallCvCliFunction()
{
    return scriptResource(QStringLiteral("_windows_install_cv_cli.sh"));
}

QString cvCliEnsureShellPathFunction()
{
    return scriptResource(QStringLiteral("_cv_cli_ensure_shell_path.sh"));
}

QString unixEnsureLocalBinInPathFunction()
{
    return scriptResource(QStringLiteral("_unix_ensure_local_bin_in_path.sh"));
}

QString windowsCvCliInstallScript(const GitBashScriptLibrary &library)
{
    // The shared parts are trimmed, so each needs a line break after it; otherwise the next
    // function would start on the same line. The call stays last because bash must have read a
    // function's definition before running it.
    const QString script = library.prelude.trimmed() + QLatin1Char('\n') + library.windowsPrependUserPath.trimmed() +
        QLatin1Char('\n') + cvCliEnsureShellPathFunction() + unixEnsureLocalBinInPathFunction() + QLatin1Char('\n') +
        windowsInstallCvCliFunction() + QLatin1Char('\n') + QStringLiteral("_windows_install_cv_cli\n");
    return script.trimmed();
}

QString ensureCvCliShellPathScript(const GitBashScriptLibrary &library)
{
    // The PATH change is skipped when LOCALAPPDATA is unset or empty. "|| true" turns a failed
    // cygpath into an empty value, which the inner test then skips too. The shell function is
    // called in either case.
    const QString script = library.prelude.trimmed() + QLatin1Char('\n') + library.windowsPrependUserPath.trimmed() +
        QLatin1Char('\n') + cvCliEnsureShellPathFunction() + unixEnsureLocalBinInPathFunction() +
        QStringLiteral("if [ -n \"${LOCALAPPDATA:-}\" ]; then\n"
                       "  cv_cli_windows_dir=\"$(cygpath -w \"$LOCALAPPDATA/cv-cli\" 2>/dev/null || true)\"\n"
                       "  if [ -n \"$cv_cli_windows_dir\" ]; then\n"
                       "    _windows_prepend_user_path \"$cv_cli_windows_dir\"\n"
                       "  fi\n"
                       "fi\n"
                       "_cv_cli_ensure_shell_path\n");
    return script.trimmed();
}

ProcessEnvironment cvCliScriptEnvironment(const QUrl &manifestUrl)
{
    // The fully encoded form keeps the value plain ASCII, so a space arrives as %20.
    return {{cv_cli_names::manifestUrlVariable, manifestUrl.toString(QUrl::FullyEncoded)}};
}

GitBashScriptLibrary installGitBashScriptLibrary()
{
    GitBashScriptLibrary library;
    library.prelude = scriptPrelude();
    library.windowsPrependUserPath = scriptLibraryFunction(QStringLiteral("_windows_prepend_user_path"));
    return library;
}

InstallStep windowsCvCliInstallStep(const QString &label, const QUrl &manifestUrl)
{
    InstallStep step = InstallStep::scriptStep(label, windowsCvCliInstallScript(installGitBashScriptLibrary()));
    step.environment = cvCliScriptEnvironment(manifestUrl);
    return step;
}

InstallStep ensureCvCliShellPathStep()
{
    return InstallStep::scriptStep(cv_cli_texts::shellStepLabel,
                                   ensureCvCliShellPathScript(installGitBashScriptLibrary()));
}

QList<InstallStep> cvCliUpdateSteps(const QUrl &manifestUrl)
{
    // The client is updated first, then the shell set-up runs as a step of its own.
    return {windowsCvCliInstallStep(cv_cli_texts::updateLabel, manifestUrl), ensureCvCliShellPathStep()};
}

} // namespace tooling
