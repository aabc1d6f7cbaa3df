/*
 * Builds the lists of paths where a Windows developer tool may be installed.
 * WindowsToolRoots::fromEnvironment settles the base folders from environment variables and
 * fallbacks, and windowsAlternateInstallCandidates combines such folders with a tool id and a join
 * function supplied by the caller. It lists the package manager locations shared by all ids first,
 * then the extras for the few ids that have them. The results are guesses in a fixed order: no
 * candidate file is tested for existence here. Only the IDEA lookup reads the disk, to find
 * folders whose names carry a version or edition.
 */
#include "tooling/tool_path_candidates.h"

#include "platform/environment.h"

#include <QDir>
#include <QFileInfo>

namespace {

// These stand in when the matching environment variable has no value; the ProgramData one also
// replaces a blank argument in windowsAlternateInstallCandidates.
const QString kDefaultProgramFiles = QStringLiteral("C:\\Program Files");
const QString kDefaultProgramFilesX86 = QStringLiteral("C:\\Program Files (x86)");
const QString kDefaultProgramData = QStringLiteral("C:\\ProgramData");

// Unset and blank both come back as an empty string, so callers need a single isEmpty() test. A
// value with stray spaces around it is trimmed before it becomes part of a path.
QString trimmedWhenNotBlank(const QString &name)
{
    const auto value = platform::envValue(name);
    if (!value)
        return QString();
    return value->trimmed();
}

// Expects scoop and choco already resolved to real roots, since it does no blank checks of its
// own. Ids are compared exactly and with case, so "Git" would get no extras.
QStringList firstColumnExtras(const QString &id, const PathJoiner &j, const QString &home, const QString &lad,
                              const QString &pf, const QString &pf86, const QString &scoop,
                              const QString &choco)
{
    if (id == QLatin1String("asdf")) {
        return {j({home, QStringLiteral(".asdf"), QStringLiteral("bin"), QStringLiteral("asdf.exe")}),
                j({home, QStringLiteral(".asdf"), QStringLiteral("bin"), QStringLiteral("asdf")}),
                j({home, QStringLiteral("go"), QStringLiteral("bin"), QStringLiteral("asdf.exe")}),
                j({home, QStringLiteral("go"), QStringLiteral("bin"), QStringLiteral("asdf")})};
    }
    if (id == QLatin1String("chrome")) {
        // One tail serves three roots, as the browser can sit under either Program Files folder or
        // the user's local data. Scoop needs its own entry because its app folder is
        // "googlechrome", not the id "chrome" that the general list uses.
        const QStringList tail{QStringLiteral("Google"), QStringLiteral("Chrome"), QStringLiteral("Application"),
                               QStringLiteral("chrome.exe")};
        return {j(QStringList{pf} + tail), j(QStringList{pf86} + tail), j(QStringList{lad} + tail),
                j({scoop, QStringLiteral("apps"), QStringLiteral("googlechrome"), QStringLiteral("current"),
                   QStringLiteral("chrome.exe")})};
    }
    if (id == QLatin1String("git")) {
        // The general list looks for git.exe directly in Scoop's "current" folder; these entries
        // add the cmd and bin subfolders below it, with cmd first.
        return {j({scoop, QStringLiteral("apps"), QStringLiteral("git"), QStringLiteral("current"),
                   QStringLiteral("cmd"), QStringLiteral("git.exe")}),
                j({scoop, QStringLiteral("apps"), QStringLiteral("git"), QStringLiteral("current"),
                   QStringLiteral("bin"), QStringLiteral("git.exe")}),
                j({choco, QStringLiteral("lib"), QStringLiteral("git"), QStringLiteral("tools"),
                   QStringLiteral("git.exe")})};
    }
    if (id == QLatin1String("docker")) {
        return {j({pf, QStringLiteral("Docker"), QStringLiteral("Docker"), QStringLiteral("resources"),
                   QStringLiteral("bin"), QStringLiteral("docker.exe")}),
                j({lad, QStringLiteral("Docker"), QStringLiteral("wsl"), QStringLiteral("docker-desktop"),
                   QStringLiteral("docker.exe")}),
                j({scoop, QStringLiteral("apps"), QStringLiteral("docker"), QStringLiteral("current"),
                   QStringLiteral("docker.exe")})};
    }
    if (id == QLatin1String("code")) {
        // Scoop's folder is "vscode" while the id is "code", so the general Scoop app entries
        // cannot match it.
        return {j({lad, QStringLiteral("Programs"), QStringLiteral("Microsoft VS Code"), QStringLiteral("bin"),
                   QStringLiteral("code.cmd")}),
                j({pf, QStringLiteral("Microsoft VS Code"), QStringLiteral("bin"), QStringLiteral("code.cmd")}),
                j({scoop, QStringLiteral("apps"), QStringLiteral("vscode"), QStringLiteral("current"),
                   QStringLiteral("bin"), QStringLiteral("code.cmd")})};
    }
    if (id == QLatin1String("cursor")) {
        // Where both are listed for the per-user install, the cursor.cmd launcher comes before the
        // application's own Cursor.exe.
        return {j({lad, QStringLiteral("Programs"), QStringLiteral("cursor"), QStringLiteral("resources"),
                   QStringLiteral("app"), QStringLiteral("bin"), QStringLiteral("cursor.cmd")}),
                j({lad, QStringLiteral("Programs"), QStringLiteral("cursor"), QStringLiteral("Cursor.exe")}),
                j({pf, QStringLiteral("cursor"), QStringLiteral("Cursor.exe")}),
                j({scoop, QStringLiteral("apps"), QStringLiteral("cursor"), QStringLiteral("current"),
                   QStringLiteral("Cursor.exe")})};
    }
    if (id == QLatin1String("fvm")) {
        // The three file types cover the different launchers that may stand in the Pub cache,
        // tried in the order bat, cmd, exe.
        const QStringList cache{lad, QStringLiteral("Pub"), QStringLiteral("Cache"), QStringLiteral("bin")};
        return {j(cache + QStringList{QStringLiteral("fvm.bat")}), j(cache + QStringList{QStringLiteral("fvm.cmd")}),
                j(cache + QStringList{QStringLiteral("fvm.exe")}),
                j({choco, QStringLiteral("bin"), QStringLiteral("fvm.exe")}),
                j({scoop, QStringLiteral("shims"), QStringLiteral("fvm.exe")})};
    }
    if (id == QLatin1String("cv")) {
        return {j({lad, QStringLiteral("cv-cli"), QStringLiteral("cv.exe")}),
                j({home, QStringLiteral(".local"), QStringLiteral("bin"), QStringLiteral("cv.exe")}),
                j({scoop, QStringLiteral("shims"), QStringLiteral("cv.exe")})};
    }
    if (id == QLatin1String("hvm")) {
        return {j({lad, QStringLiteral("hvm"), QStringLiteral("hvm.exe")}),
                j({scoop, QStringLiteral("shims"), QStringLiteral("hvm.exe")})};
    }
    // This is the one id whose extras read the disk, even when the caller passes its own join
    // function.
    if (id == QLatin1String("idea")) {
        // The service's own join for the first pass; the default folder probes as well.
        return windowsJetBrainsIdeaCandidates(j, lad, pf, pf86, directoryExistsOnDisk, listSubdirectoryNamesOnDisk);
    }
    // An id without extras is normal: the caller appends nothing and keeps its general list.
    return {};
}

} // namespace

// The fallback applies only when envValue returns no value. A value that is present is passed on
// untrimmed, even if blank, unlike in trimmedWhenNotBlank.
QString envOrWhenUnset(const QString &name, const QString &fallback)
{
    const auto value = platform::envValue(name);
    return value ? *value : fallback;
}

QString toolProfileFolder()
{
    return platform::userProfileFolder();
}

// The order matters: the profile must be set before the local data and Scoop fallbacks that are
// built on it, and programData before the Chocolatey fallback. With no LOCALAPPDATA, a profile of
// C:\Users\me leads to its AppData, Local subfolder.
WindowsToolRoots WindowsToolRoots::fromEnvironment()
{
    WindowsToolRoots roots;
    roots.profile = toolProfileFolder();
    roots.localAppData = envOrWhenUnset(QStringLiteral("LOCALAPPDATA"),
                                        platform::joinPath(roots.profile, QStringLiteral("AppData"),
                                                           QStringLiteral("Local")));
    roots.programFiles = envOrWhenUnset(QStringLiteral("ProgramFiles"), kDefaultProgramFiles);
    roots.programFilesX86 = envOrWhenUnset(QStringLiteral("ProgramFiles(x86)"), kDefaultProgramFilesX86);
    roots.programData = envOrWhenUnset(QStringLiteral("ProgramData"), kDefaultProgramData);
    // For the two package manager roots a blank variable counts as unset, so a path is never built
    // on an empty root.
    roots.scoopRoot = trimmedWhenNotBlank(QStringLiteral("SCOOP"));
    if (roots.scoopRoot.isEmpty())
        roots.scoopRoot = platform::joinPath(roots.profile, QStringLiteral("scoop"));
    roots.chocolateyRoot = trimmedWhenNotBlank(QStringLiteral("ChocolateyInstall"));
    if (roots.chocolateyRoot.isEmpty())
        roots.chocolateyRoot = platform::joinPath(roots.programData, QStringLiteral("chocolatey"));
    return roots;
}

// Nearly all parameters are plain strings, so two swapped arguments still compile and merely yield
// wrong paths; check the order at each call. Entries are not deduplicated: for "docker" the Scoop
// app path comes from both the general list and the extras.
QStringList windowsAlternateInstallCandidates(const QString &chocolateyRoot, const QString &toolId,
                                              const QString &profileFolder, const PathJoiner &join,
                                              const QString &localAppData, const QString &programData,
                                              const QString &programFiles, const QString &programFilesX86,
                                              const QString &scoopRoot)
{
    // Blank roots are replaced here too, because the arguments need not come from fromEnvironment.
    // The data folder is settled first since it only serves to derive the Chocolatey default.
    const QString data = programData.trimmed().isEmpty() ? kDefaultProgramData : programData;
    const QString choco =
        chocolateyRoot.trimmed().isEmpty() ? join({data, QStringLiteral("chocolatey")}) : chocolateyRoot;
    const QString scoop = scoopRoot.trimmed().isEmpty() ? join({profileFolder, QStringLiteral("scoop")}) : scoopRoot;
    const QString &id = toolId;
    const QStringList links{localAppData, QStringLiteral("Microsoft"), QStringLiteral("WinGet"),
                            QStringLiteral("Links")};
    const QStringList chocoBin{choco, QStringLiteral("bin")};
    const QStringList shims{scoop, QStringLiteral("shims")};
    // Assumes that Scoop's app folder is named like the tool id; tools for which that fails get
    // their real folder name in firstColumnExtras.
    const QStringList scoopCurrent{scoop, QStringLiteral("apps"), id, QStringLiteral("current")};

    // Twelve entries in order of preference: WinGet links, Chocolatey bin, Scoop shims, then the
    // Scoop app folder. Names with an extension precede the bare one within each group. For "git"
    // the three extras follow, which makes fifteen.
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
    list += firstColumnExtras(id, join, profileFolder, localAppData, programFiles, programFilesX86, scoop, choco);
    return list;
}

// False for a missing path and also for a plain file.
bool directoryExistsOnDisk(const QString &path)
{
    return QFileInfo(path).isDir();
}

// Returns bare folder names, so callers must join them to the path again. Hidden and system
// folders are asked for explicitly because QDir leaves them out otherwise.
QStringList listSubdirectoryNamesOnDisk(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return {};
    // Unsorted: the order the file system gives.
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
}

QStringList windowsJetBrainsIdeaCandidates(const PathJoiner &join, const QString &localAppData,
                                           const QString &programFiles, const QString &programFilesX86,
                                           DirectoryExists directoryExists, ListDirectoryNames listDirectoryNames)
{
    // Callers may pass their own probes to run the lookup against invented folders; an empty one
    // is replaced by the real disk before the wrappers below use it.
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
    // A probe that throws counts as a missing folder, so the remaining roots are still searched.
    auto safeExists = [&](const QString &path) {
        try {
            return directoryExists(path);
        } catch (...) {
            return false;
        }
    };

    // Both default edition folders are listed without looking at the disk, so the result is never
    // empty. The scan below can add the same paths again when the folders exist.
    QStringList candidates{
        join({programFiles, QStringLiteral("JetBrains"), QStringLiteral("IntelliJ IDEA Ultimate"),
              QStringLiteral("bin"), QStringLiteral("idea64.exe")}),
        join({programFiles, QStringLiteral("JetBrains"), QStringLiteral("IntelliJ IDEA Community Edition"),
              QStringLiteral("bin"), QStringLiteral("idea64.exe")}),
    };
    // Adds three launchers for each installation folder, the 64-bit one first.
    auto addIdeaBinaries = [&](const QString &folder) {
        candidates << join({folder, QStringLiteral("bin"), QStringLiteral("idea64.exe")})
                   << join({folder, QStringLiteral("bin"), QStringLiteral("idea.bat")})
                   << join({folder, QStringLiteral("bin"), QStringLiteral("idea.exe")});
    };

    // Without this check a blank value would produce paths that do not start at the local data
    // folder.
    const bool hasLocalAppData = !localAppData.trimmed().isEmpty();
    QStringList roots{join({programFiles, QStringLiteral("JetBrains")})};
    // Keeps a folder from being scanned twice, for example when both Program Files arguments are
    // equal. The comparison is exact, so a difference in case counts as another root.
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
            // Matches the start of the name in any case: "IntelliJ IDEA 2024.1" adds three
            // candidates, while "PyCharm" in the same root adds none.
            if (name.toLower().startsWith(QLatin1String("intellij idea")))
                addIdeaBinaries(join({root, name}));
        }
    }

    // Toolbox nests installations two levels deep, channel and then version, so IDEA-U\ch-0\241.1
    // gives IDEA-U\ch-0\241.1\bin\idea64.exe and its two siblings. No name filter is needed, as
    // the IDEA-U folder already selects the product.
    if (hasLocalAppData) {
        const QString toolbox = join({localAppData, QStringLiteral("JetBrains"), QStringLiteral("Toolbox"),
                                      QStringLiteral("apps"), QStringLiteral("IDEA-U")});
        if (safeExists(toolbox)) {
            for (const QString &channel : safeList(toolbox)) {
                const QString channelFolder = join({toolbox, channel});
                for (const QString &version : safeList(channelFolder))
                    addIdeaBinaries(join({channelFolder, version}));
            }
        }
    }
    return candidates;
}
