#pragma once

#include <QString>
#include <QStringList>

namespace tooling {

// The Git Bash script library. Every script the app runs in Git Bash is put together from
// these pieces: the prelude (`_windows_refresh_path` and a call of it) first, then the shell
// functions it needs, then its own commands. Each function is a file of its own among the
// topic's resources (scripts/<name>.sh), so a test can source exactly one under bash.
//
// Other topics build their scripts the same way: scriptPrelude() + "\n" +
// scriptLibraryFunction("_windows_resolve_nvm") + ... (see joinScriptParts).

// The text of one library function, by its shell name ("_windows_resolve_nvm"); the body
// pieces of the fixed scripts are there too ("hvm_install_body"). Throws platform::AppError
// for a name that is not in the library.
QString scriptLibraryFunction(const QString &name);
// Every function name of the library, in no particular order.
QStringList scriptLibraryFunctionNames();
// `_windows_refresh_path` followed by a call of it.
QString scriptPrelude();
// Joins script pieces with line breaks.
QString joinScriptParts(const QStringList &parts);
// A single-quoted bash word that reads back as `text`, whatever it holds.
QString bashSingleQuoted(const QString &text);

// The SHA-256 of the hvm release archive per architecture, pinned together with the hvm
// version the install script downloads. Empty: not pinned, the archive is not checked. When a
// value is set, an archive that does not match stops the installation.
struct HvmArchivePins
{
    QString amd64Sha256;
    QString arm64Sha256;
};
// Filled for each pinned hvm version (the release's published checksums).
inline const HvmArchivePins kHvmArchivePins{};

// The scripts of the fixed installation plans.
QString asdfInstallScript();
QString fvmInstallScript();
QString nvmPathScript();
QString nodeJsInstallScript();
QString hvmInstallScript(const HvmArchivePins &pins = kHvmArchivePins);
// The npm fallback's script: installs `npmPackage` globally with the pinned Node.js.
QString npmInstallScript(const QString &npmPackage);

// The scripts of the removal plans.
QString asdfRemovalScript();
// Removes "$LOCALAPPDATA/<subfolder>" (kept in `variable`) and its entry in the user Path;
// `name` is what the lines call it ("cv CLI", "HVM").
QString folderRemovalScript(const QString &variable, const QString &subfolder, const QString &name);
QString fvmRemovalScript();
QString npmRemovalScript(const QString &npmPackage);
QString codeServerImageRemovalScript();
QString asdfPluginRemovalScript(const QString &pluginName);

} // namespace tooling
