/*
 * Assembles the bash scripts for installing and removing tools from pieces stored as Qt resources.
 * scriptLibraryFunction reads one piece by name, and the builders below join such pieces with line
 * breaks, adding variable assignments and commands of their own. Order matters in each script:
 * bash runs from top to bottom, so a function has to be defined, and a variable set, before the
 * piece that uses it. Nothing is run here; the result is plain text for a script step.
 */
#include "tooling/install/script_library.h"

#include "platform/app_error.h"

#include <QDir>
#include <QFile>

// Stays outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void initInstallScriptResources()
{
    Q_INIT_RESOURCE(install_scripts);
}

namespace tooling {

namespace {

const QString kScriptFolder = QStringLiteral(":/tooling/install/scripts");

void ensureResources()
{
    // A static local runs its initialiser once, also when several threads arrive together, so
    // repeated calls cost next to nothing.
    static const bool initialized = [] {
        initInstallScriptResources();
        return true;
    }();
    (void)initialized;
}

// Defines the function and calls it at once. Use scriptLibraryFunction alone where the function
// should only be available to later pieces.
QString functionWithCall(const QString &name)
{
    return scriptLibraryFunction(name) + QStringLiteral("\n") + name;
}

} // namespace

QString scriptLibraryFunction(const QString &name)
{
    ensureResources();
    QFile file(kScriptFolder + QStringLiteral("/") + name + QStringLiteral(".sh"));
    // A slash is refused so that a name cannot point outside the script folder; it gets the same
    // error as an unknown name.
    if (name.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly))
        throw platform::AppError(QStringLiteral("Unknown script library function: ") + name);
    QString text = QString::fromUtf8(file.readAll());
    // Pieces come back without trailing line breaks, so the callers decide how many stand between
    // two of them.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QStringList scriptLibraryFunctionNames()
{
    ensureResources();
    QStringList names;
    const QStringList files = QDir(kScriptFolder).entryList({QStringLiteral("*.sh")}, QDir::Files);
    for (const QString &file : files)
        names << file.chopped(3);
    return names;
}

QString scriptPrelude()
{
    return functionWithCall(QStringLiteral("_windows_refresh_path"));
}

QString joinScriptParts(const QStringList &parts)
{
    return parts.join(QLatin1Char('\n'));
}

// Bash allows no escape inside single quotes, so each quote closes the word, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
QString bashSingleQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString asdfInstallScript()
{
    return joinScriptParts({scriptPrelude(), scriptLibraryFunction(QStringLiteral("_windows_prepend_user_path")),
                            functionWithCall(QStringLiteral("_cv_asdf_ensure_shell_path")),
                            functionWithCall(QStringLiteral("_windows_install_asdf"))})
        .trimmed();
}

QString fvmInstallScript()
{
    return joinScriptParts({scriptPrelude(), functionWithCall(QStringLiteral("_windows_resolve_dart")),
                            QStringLiteral("dart pub global activate fvm"), QStringLiteral("fvm --version")})
        .trimmed();
}

QString nvmPathScript()
{
    return joinScriptParts({scriptPrelude(), functionWithCall(QStringLiteral("_windows_resolve_nvm")),
                            scriptLibraryFunction(QStringLiteral("_windows_prepend_user_path")),
                            scriptLibraryFunction(QStringLiteral("_windows_set_user_env")),
                            scriptLibraryFunction(QStringLiteral("_windows_read_nvm_symlink_from_settings")),
                            functionWithCall(QStringLiteral("_windows_configure_nvm_path"))})
        .trimmed();
}

namespace {

// The common start of the Node.js and npm installations. The last five pieces are definitions
// without a call, so the builder that appends to the list decides when they run.
QStringList nodeToolingParts()
{
    return {scriptPrelude(),
            functionWithCall(QStringLiteral("_windows_resolve_nvm")),
            scriptLibraryFunction(QStringLiteral("_windows_read_nvm_symlink_from_settings")),
            scriptLibraryFunction(QStringLiteral("_windows_activate_node_version")),
            scriptLibraryFunction(QStringLiteral("_windows_resolve_node_executable")),
            scriptLibraryFunction(QStringLiteral("_windows_resolve_npm_executable")),
            scriptLibraryFunction(QStringLiteral("_windows_verify_node_tooling"))};
}

} // namespace

QString nodeJsInstallScript()
{
    QStringList parts = nodeToolingParts();
    parts << scriptLibraryFunction(QStringLiteral("node_install_body"))
          << scriptLibraryFunction(QStringLiteral("_windows_prepend_user_path"))
          << scriptLibraryFunction(QStringLiteral("_windows_set_user_env"))
          << functionWithCall(QStringLiteral("_windows_configure_nvm_path"))
          << QStringLiteral("_windows_verify_node_tooling 22.14.0");
    return joinScriptParts(parts).trimmed();
}

// The pins reach the body as shell variables and must be set ahead of it. An empty pin still
// produces an assignment, hvm_sha256_amd64='', and upper-case digits are lowered first.
QString hvmInstallScript(const HvmArchivePins &pins)
{
    return joinScriptParts({scriptPrelude(), scriptLibraryFunction(QStringLiteral("_windows_prepend_user_path")),
                            QStringLiteral("hvm_sha256_amd64=") + bashSingleQuoted(pins.amd64Sha256.toLower()),
                            QStringLiteral("hvm_sha256_arm64=") + bashSingleQuoted(pins.arm64Sha256.toLower()),
                            scriptLibraryFunction(QStringLiteral("hvm_install_body"))})
        .trimmed();
}

QString npmInstallScript(const QString &npmPackage)
{
    QStringList parts = nodeToolingParts();
    parts << QStringLiteral("cv_npm_package=") + bashSingleQuoted(npmPackage)
          << scriptLibraryFunction(QStringLiteral("npm_install_body"));
    return joinScriptParts(parts).trimmed();
}

QString asdfRemovalScript()
{
    return scriptLibraryFunction(QStringLiteral("asdf_removal")).trimmed();
}

// For CV_DIR and "cv-cli" the script holds CV_DIR="$LOCALAPPDATA/"'cv-cli' and then
// cv_removal_dir="$CV_DIR". `variable` goes in unquoted and must be a plain shell variable name;
// the other two are quoted and may hold spaces. The ":?" line ends the script with its message
// when LOCALAPPDATA is unset or empty.
QString folderRemovalScript(const QString &variable, const QString &subfolder, const QString &name)
{
    // Without LOCALAPPDATA the folder would be "/<subfolder>" at the root of the drive.
    return joinScriptParts({QStringLiteral("set -e"),
                            QStringLiteral(": \"${LOCALAPPDATA:?LOCALAPPDATA ist nicht gesetzt}\""),
                            variable + QStringLiteral("=\"$LOCALAPPDATA/\"") + bashSingleQuoted(subfolder),
                            QStringLiteral("cv_removal_dir=\"$") + variable + QStringLiteral("\""),
                            QStringLiteral("cv_removal_name=") + bashSingleQuoted(name),
                            scriptLibraryFunction(QStringLiteral("folder_removal_body"))})
        .trimmed();
}

QString fvmRemovalScript()
{
    return joinScriptParts({scriptPrelude(), functionWithCall(QStringLiteral("_windows_resolve_dart")),
                            scriptLibraryFunction(QStringLiteral("fvm_removal_body"))})
        .trimmed();
}

// The body reads the package from cv_npm_package, the same variable npmInstallScript sets, so the
// assignment has to come before it.
QString npmRemovalScript(const QString &npmPackage)
{
    return joinScriptParts({scriptPrelude(), functionWithCall(QStringLiteral("_windows_resolve_nvm")),
                            QStringLiteral("cv_npm_package=") + bashSingleQuoted(npmPackage),
                            scriptLibraryFunction(QStringLiteral("npm_removal_body"))})
        .trimmed();
}

QString codeServerImageRemovalScript()
{
    return joinScriptParts({scriptPrelude(), scriptLibraryFunction(QStringLiteral("code_server_image_removal_body"))})
        .trimmed();
}

QString asdfPluginRemovalScript(const QString &pluginName)
{
    // Not trimmed: the plug-in script is used as it is.
    return QStringLiteral("cv_asdf_plugin=") + bashSingleQuoted(pluginName) + QStringLiteral("\n") +
        scriptLibraryFunction(QStringLiteral("asdf_plugin_removal_body")) + QStringLiteral("\n");
}

} // namespace tooling
