#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tooling {

// Where developer tools land on a Windows computer when they were not installed onto the
// search path: package managers (WinGet links, Chocolatey, Scoop) and the IDE vendors' folders.
// Pure list builders; nothing here checks a file except the IDE folder probes.

// The Node.js version the service's projects are built with, installed through nvm-windows.
inline const QString kPinnedNodejsVersion = QStringLiteral("22.14.0");

// Joins path segments into one path (the service passes its native-separator join).
using PathJoiner = std::function<QString(const QStringList &segments)>;

// The one join of the developer tooling: native separators, never one joined by hand.
QString joinAll(const QStringList &segments);

// The folders candidate paths are built from, read from the environment at each call. Only
// unset variables fall back; a variable set to "" is kept, except the two trimmed roots.
struct WindowsToolRoots
{
    QString profile; // USERPROFILE, else "."
    QString localAppData; // LOCALAPPDATA, else profile\AppData\Local
    QString programFiles; // ProgramFiles, else C:\Program Files
    QString programFilesX86; // ProgramFiles(x86), else C:\Program Files (x86)
    QString programData; // ProgramData, else C:\ProgramData
    QString scoopRoot; // SCOOP trimmed when not blank, else profile\scoop
    QString chocolateyRoot; // ChocolateyInstall trimmed when not blank, else programData\chocolatey

    static WindowsToolRoots fromEnvironment();
};

// The value of a variable, or `fallback` when it is unset (a set but empty value is kept).
QString envOrWhenUnset(const QString &name, const QString &fallback);
// The variable's value trimmed; empty when it is unset or blank.
QString trimmedEnvWhenNotBlank(const QString &name);

// The profile folder used by every candidate list and the workspace root: USERPROFILE when it
// is set (an empty value is kept), else off Windows HOME, else ".".
QString toolProfileFolder();

// Whether `path` names one place independently of the working folder: a drive letter with its
// separator or a UNC path under Windows rules, a leading "/" elsewhere. A root-relative Windows
// path ("\Microsoft\...") and anything built on "." or on an empty root are not.
bool isFullyQualifiedPath(const QString &path, bool windowsRules);
bool isFullyQualifiedPath(const QString &path);

// The WinGet links, Chocolatey and Scoop places of `toolId`, then the tool's own extra places
// that are worth trying before the Dart/Flutter package cache.
QStringList windowsAlternateInstallCandidates(const QString &chocolateyRoot, const QString &toolId,
                                              const QString &profileFolder, const PathJoiner &join,
                                              const QString &localAppData, const QString &programData,
                                              const QString &programFiles, const QString &programFilesX86,
                                              const QString &scoopRoot);

// node.exe of the pinned version under every root nvm-windows may use (NVM_HOME, the roaming
// and local application data folders, program files), each root once.
QStringList windowsNvmVersionExecutableCandidates();

using DirectoryExists = std::function<bool(const QString &path)>;
// Names of the immediate sub-folders. May throw; a folder that cannot be listed then adds
// nothing (tool detection must not fail because one vendor folder is unreadable).
using ListDirectoryNames = std::function<QStringList(const QString &path)>;

// IntelliJ IDEA's fixed install places, every "IntelliJ IDEA*" folder under the JetBrains
// roots, and the versions the JetBrains Toolbox keeps. Missing functions default to
// synchronous folder checks and listings.
QStringList windowsJetBrainsIdeaCandidates(const PathJoiner &join, const QString &localAppData,
                                           const QString &programFiles, const QString &programFilesX86,
                                           DirectoryExists directoryExists = {},
                                           ListDirectoryNames listDirectoryNames = {});

// The default folder probes of windowsJetBrainsIdeaCandidates.
bool directoryExistsOnDisk(const QString &path);
QStringList listSubdirectoryNamesOnDisk(const QString &path);

} // namespace tooling
