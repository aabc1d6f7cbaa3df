#pragma once

#include "tooling/common/tool_path_candidates.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// The facts about individual tools that the executable resolution and the desktop-app search
// use, one row per tool id. Every other id behaves like a tool with an empty row.
//
// Path templates are written the Windows way, segments separated by "\", and start with a root:
//   home, LAD, PF, PF86                 the profile, local application data and program files folders
//   {Scoop root}, {Chocolatey root}     the package managers' roots
//   {NVM_HOME}, {NVM_SYMLINK}           the variable, trimmed; the entry is left out when it is unset or blank
//   [IntelliJ IDEA candidates]          the IntelliJ IDEA install places (several entries)
//   [pinned Node.js candidates]         node.exe of the pinned version under every nvm root (several entries)
// Any other first segment makes the template a fixed path, used as written.

// How one line of a command lookup is scored (lower wins); the line is lower-cased and its "/"
// turned into "\" first.
struct ScoreRule
{
    enum class Match {
        endsWith,
        contains,
        endsWithAndHasNoDot, // the whole line holds no "." and ends with the text
    };
    Match match;
    QString text;
    int score;
};

// A tool that WinGet installs as a package folder rather than a link: the file looked for and
// the package id whose folders are searched.
struct WingetPackageExecutable
{
    QString fileName;
    QString packageId;
};

// Which search finds the tool's path for the inspectors.
enum class ToolPathSearch { executable, chrome, desktopApp };

struct ToolDescriptor
{
    QString id;
    // Tried after the package-manager places and before the package cache.
    QStringList candidatesBeforePackageCache;
    // Tried after the package cache.
    QStringList candidatesAfterPackageCache;
    // Tool ids whose whole candidate lists, then their bare names, are tried after this one's.
    QStringList alsoResolvedAs;
    // Tried before the general rules (".exe" 10, ".cmd"/".bat" 20, anything else 50).
    QList<ScoreRule> scoreRules;
    // Git chooses among lookup lines by its own rule, not by scores.
    bool gitLookupRule = false;
    // Searched when nothing else found the tool.
    std::optional<WingetPackageExecutable> wingetPackage;

    ToolPathSearch pathSearch = ToolPathSearch::executable;
    // Desktop apps: the install places (a file or a folder), the app package names (exact) and
    // full-name patterns, and the uninstall registry's key names (exact) and display names.
    QStringList desktopAppPaths;
    QStringList appxPackageNames;
    QStringList appxFullNamePatterns;
    QStringList uninstallKeyNames;
    QStringList uninstallDisplayNamePatterns;
};

// Every row, in no particular order.
const QList<ToolDescriptor> &toolDescriptors();
// The row of `toolId`, or an empty row (only `id` set) for a tool without one.
ToolDescriptor toolDescriptor(const QString &toolId);

// The paths of the templates under these roots, in order.
QStringList expandPathTemplates(const QStringList &templates, const WindowsToolRoots &roots, const PathJoiner &join);

} // namespace tooling
