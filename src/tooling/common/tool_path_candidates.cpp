/*
 * Builds the ordered lists of places where a tool may lie on Windows, and reads the environment
 * variables those places depend on. WindowsToolRoots::fromEnvironment settles the root folders;
 * windowsAlternateInstallCandidates takes such roots as arguments and puts the package managers'
 * places ahead of the tool's own templates from the descriptor table. Expanding templates can lead
 * back here, to the nvm and IntelliJ IDEA builders. The results are candidates, not findings: only
 * the IDEA search looks at the disk, and its paths need not exist either. Nothing is cached, so
 * each call reads the environment afresh.
 */
#include "tooling/common/tool_path_candidates.h"

#include "platform/environment.h"
#include "platform/platform_names.h"
#include "tooling/common/tool_descriptors.h"

#include <QDir>
#include <QFileInfo>

namespace tooling {

namespace {

const QString kDefaultProgramFilesX86 = QStringLiteral("C:\\Program Files (x86)");
// Stands in for an unset variable in fromEnvironment, and for a blank argument as well in
// windowsAlternateInstallCandidates.
const QString kDefaultProgramData = QStringLiteral("C:\\ProgramData");

} // namespace

// Any value that envValue reports wins over the fallback, even an empty one; use
// trimmedEnvWhenNotBlank where blank should count as missing.
QString envOrWhenUnset(const QString &name, const QString &fallback)
{
    const auto value = platform::envValue(name);
    return value ? *value : fallback;
}

// Unset, empty and blank all come back as empty text, so one isEmpty test covers the three.
QString trimmedEnvWhenNotBlank(const QString &name)
{
    const auto value = platform::envValue(name);
    return value ? value->trimmed() : QString();
}

QString joinAll(const QStringList &segments)
{
    return platform::joinPath(segments);
}

// USERPROFILE is asked first on every platform, so it overrides HOME where both are set. HOME
// counts only off Windows, and only when not empty. The last resort "." makes everything built on
// it relative, which isFullyQualifiedPath rejects.
QString toolProfileFolder()
{
    // Set to "" is not unset: the empty root stays empty, and what is built on it is relative,
    // which the resolution then refuses to trust.
    if (const auto profile = platform::envValue(QStringLiteral("USERPROFILE")))
        return *profile;
    if (!platform::isWindows()) {
        const QString home = platform::envOr(QStringLiteral("HOME"));
        if (!home.isEmpty())
            return home;
    }
    return QStringLiteral(".");
}

// Under Windows rules a path needs a drive with a separator, or two separators and a further
// character. "C:\x" and "\\server\x" pass; "C:x" and "\x" do not, as they depend on the current
// folder or drive. The rules are a parameter, so Windows paths can be judged on any platform.
bool isFullyQualifiedPath(const QString &path, bool windowsRules)
{
    auto isSeparator = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    if (!windowsRules)
        return path.startsWith(QLatin1Char('/'));
    // isLetter accepts letters of every script; the bound of 128 keeps drive letters to ASCII.
    if (path.size() >= 3 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == QLatin1Char(':') &&
        isSeparator(path.at(2)))
        return true;
    return path.size() >= 3 && isSeparator(path.at(0)) && isSeparator(path.at(1)) && !isSeparator(path.at(2));
}

bool isFullyQualifiedPath(const QString &path)
{
    return isFullyQualifiedPath(path, platform::isWindows());
}

// Gives two paths for each distinct root, at most eight, with NVM_HOME first. For a pinned version
// 1.2.3 they are "v1.2.3\node.exe" and then "1.2.3\node.exe" under the root.
QStringList windowsNvmVersionExecutableCandidates()
{
    const WindowsToolRoots roots = WindowsToolRoots::fromEnvironment();
    const QString roaming = envOrWhenUnset(
        QStringLiteral("APPDATA"), joinAll({roots.profile, QStringLiteral("AppData"), QStringLiteral("Roaming")}));
    QStringList nvmRoots;
    // NVM_HOME may name one of the default folders, which would then be listed twice. The
    // comparison is by exact text, so a root in different case stays a second entry.
    auto addRoot = [&nvmRoots](const QString &root) {
        if (!root.isEmpty() && !nvmRoots.contains(root))
            nvmRoots << root;
    };
    addRoot(trimmedEnvWhenNotBlank(QStringLiteral("NVM_HOME")));
    addRoot(joinAll({roaming, QStringLiteral("nvm")}));
    addRoot(joinAll({roots.localAppData, QStringLiteral("nvm")}));
    addRoot(joinAll({roots.programFiles, QStringLiteral("nvm")}));
    QStringList candidates;
    for (const QString &root : std::as_const(nvmRoots)) {
        candidates << joinAll({root, QStringLiteral("v") + kPinnedNodejsVersion, QStringLiteral("node.exe")})
                   << joinAll({root, kPinnedNodejsVersion, QStringLiteral("node.exe")});
    }
    return candidates;
}

// The order of the steps matters: the fallbacks for localAppData and scoopRoot are built on
// profile, and that for chocolateyRoot on programData. The folder variables are kept even when set
// to empty, whereas a blank SCOOP or ChocolateyInstall counts as unset: with profile "C:\Users\a"
// the Scoop root becomes "C:\Users\a\scoop".
WindowsToolRoots WindowsToolRoots::fromEnvironment()
{
    WindowsToolRoots roots;
    roots.profile = toolProfileFolder();
    roots.localAppData =
        envOrWhenUnset(QStringLiteral("LOCALAPPDATA"),
                       platform::joinPath(roots.profile, QStringLiteral("AppData"), QStringLiteral("Local")));
    roots.programFiles = envOrWhenUnset(QStringLiteral("ProgramFiles"), platform::platform_names::windowsProgramFiles);
    roots.programFilesX86 = envOrWhenUnset(QStringLiteral("ProgramFiles(x86)"), kDefaultProgramFilesX86);
    roots.programData = envOrWhenUnset(QStringLiteral("ProgramData"), kDefaultProgramData);
    roots.scoopRoot = trimmedEnvWhenNotBlank(QStringLiteral("SCOOP"));
    if (roots.scoopRoot.isEmpty())
        roots.scoopRoot = platform::joinPath(roots.profile, QStringLiteral("scoop"));
    roots.chocolateyRoot = trimmedEnvWhenNotBlank(QStringLiteral("ChocolateyInstall"));
    if (roots.chocolateyRoot.isEmpty())
        roots.chocolateyRoot = platform::joinPath(roots.programData, QStringLiteral("chocolatey"));
    return roots;
}

// Gives twelve general places for the id, then the tool's own from before the package cache.
// Duplicates stay: for "fvm" the Chocolatey and Scoop shim paths appear in both parts. The folders
// are all plain QString parameters, so the compiler does not notice two swapped arguments.
QStringList windowsAlternateInstallCandidates(const QString &chocolateyRoot, const QString &toolId,
                                              const QString &profileFolder, const PathJoiner &join,
                                              const QString &localAppData, const QString &programData,
                                              const QString &programFiles, const QString &programFilesX86,
                                              const QString &scoopRoot)
{
    // Only the package managers' roots and the program data folder have a fallback for blank text;
    // the other folders are used as given.
    const QString data = programData.trimmed().isEmpty() ? kDefaultProgramData : programData;
    const QString choco =
        chocolateyRoot.trimmed().isEmpty() ? join({data, QStringLiteral("chocolatey")}) : chocolateyRoot;
    const QString scoop = scoopRoot.trimmed().isEmpty() ? join({profileFolder, QStringLiteral("scoop")}) : scoopRoot;
    const QString &id = toolId;
    const QStringList links{localAppData, QStringLiteral("Microsoft"), QStringLiteral("WinGet"),
                            QStringLiteral("Links")};
    const QStringList chocoBin{choco, QStringLiteral("bin")};
    const QStringList shims{scoop, QStringLiteral("shims")};
    const QStringList scoopCurrent{scoop, QStringLiteral("apps"), id, QStringLiteral("current")};

    QStringList list{
        join(links + QStringList{id + QStringLiteral(".exe")}),
        join(links + QStringList{id + QStringLiteral(".cmd")}),
        join(links + QStringList{id}),
        join(chocoBin + QStringList{id + QStringLiteral(".exe")}),
        join(chocoBin + QStringList{id + QStringLiteral(".cmd")}),
        join(chocoBin + QStringList{id + QStringLiteral(".bat")}),
        join(chocoBin + QStringList{id}),
        join(shims + QStringList{id + QStringLiteral(".exe")}),
        join(shims + QStringList{id + QStringLiteral(".cmd")}),
        join(shims + QStringList{id}),
        join(scoopCurrent + QStringList{id + QStringLiteral(".exe")}),
        join(scoopCurrent + QStringList{id}),
    };
    // Filled with the settled data, scoop and choco rather than the raw arguments, so that the
    // templates expand under the same roots as the general places.
    WindowsToolRoots roots;
    roots.profile = profileFolder;
    roots.localAppData = localAppData;
    roots.programFiles = programFiles;
    roots.programFilesX86 = programFilesX86;
    roots.programData = data;
    roots.scoopRoot = scoop;
    roots.chocolateyRoot = choco;
    list += expandPathTemplates(toolDescriptor(id).candidatesBeforePackageCache, roots, join);
    return list;
}

bool directoryExistsOnDisk(const QString &path)
{
    return QFileInfo(path).isDir();
}

// Hidden and system folders are asked for explicitly, since entryList would otherwise leave them
// out. A missing folder gives an empty list.
QStringList listSubdirectoryNamesOnDisk(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return {};
    // Unsorted: the order the file system gives.
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
}

// The two usual Program Files places come first, unchecked; then IDEA folders found under the
// vendor roots, then the Toolbox installs. A folder can appear twice: "IntelliJ IDEA Ultimate" is
// listed up front and again when the scan meets it. An empty function argument means the real
// disk.
QStringList windowsJetBrainsIdeaCandidates(const PathJoiner &join, const QString &localAppData,
                                           const QString &programFiles, const QString &programFilesX86,
                                           DirectoryExists directoryExists, ListDirectoryNames listDirectoryNames)
{
    if (!directoryExists)
        directoryExists = directoryExistsOnDisk;
    if (!listDirectoryNames)
        listDirectoryNames = listSubdirectoryNamesOnDisk;

    // A folder that cannot be listed contributes nothing rather than failing the whole lookup.
    auto safeList = [&](const QString &path) -> QStringList {
        try {
            return listDirectoryNames(path);
        } catch (...) {
            return {};
        }
    };
    // A check that throws counts as a missing folder, so the search goes on with the next root.
    auto safeExists = [&](const QString &path) {
        try {
            return directoryExists(path);
        } catch (...) {
            return false;
        }
    };

    QStringList candidates{
        join({programFiles, QStringLiteral("JetBrains"), QStringLiteral("IntelliJ IDEA Ultimate"),
              QStringLiteral("bin"), QStringLiteral("idea64.exe")}),
        join({programFiles, QStringLiteral("JetBrains"), QStringLiteral("IntelliJ IDEA Community Edition"),
              QStringLiteral("bin"), QStringLiteral("idea64.exe")}),
    };
    auto addIdeaBinaries = [&](const QString &folder) {
        candidates << join({folder, QStringLiteral("bin"), QStringLiteral("idea64.exe")})
                   << join({folder, QStringLiteral("bin"), QStringLiteral("idea.bat")})
                   << join({folder, QStringLiteral("bin"), QStringLiteral("idea.exe")});
    };

    const bool hasLocalAppData = !localAppData.trimmed().isEmpty();
    QStringList roots{join({programFiles, QStringLiteral("JetBrains")})};
    // A 32-bit process sees the same folder in both Program Files variables; skipping the repeat
    // keeps it from being scanned twice.
    auto addRoot = [&roots](const QString &root) {
        if (!roots.contains(root))
            roots << root;
    };
    if (!programFilesX86.trimmed().isEmpty())
        addRoot(join({programFilesX86, QStringLiteral("JetBrains")}));
    if (hasLocalAppData) {
        addRoot(join({localAppData, QStringLiteral("Programs")}));
        addRoot(join({localAppData, QStringLiteral("JetBrains")}));
    }

    for (const QString &root : std::as_const(roots)) {
        if (!safeExists(root))
            continue;
        for (const QString &name : safeList(root)) {
            // The prefix is compared in lower case and takes in every edition, such as "IntelliJ
            // IDEA Community Edition", while other products beside it are passed over.
            if (name.toLower().startsWith(QLatin1String("intellij idea")))
                addIdeaBinaries(join({root, name}));
        }
    }

    if (hasLocalAppData) {
        const QString toolbox = join({localAppData, QStringLiteral("JetBrains"), QStringLiteral("Toolbox"),
                                      QStringLiteral("apps"), QStringLiteral("IDEA-U")});
        if (safeExists(toolbox)) {
            // Toolbox keeps two levels below the app, channel and then version, so "ch-0\1.2"
            // gives "ch-0\1.2\bin\idea64.exe" and its two siblings. A subfolder that is no version
            // merely adds paths that do not exist.
            for (const QString &channel : safeList(toolbox)) {
                const QString channelFolder = join({toolbox, channel});
                for (const QString &version : safeList(channelFolder))
                    addIdeaBinaries(join({channelFolder, version}));
            }
        }
    }
    return candidates;
}

} // namespace tooling
