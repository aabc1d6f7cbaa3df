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

// The first rule that matches a lookup line, lower-cased with "/" turned into "\" by the
// caller; none when no rule does.
std::optional<int> ruleScore(const QList<ScoreRule> &rules, const QString &normalizedLine);

// Which search finds the tool's path for the inspectors.
enum class ToolPathSearch { executable, chrome, desktopApp };

// How the catalog reads the version of an installed tool.
enum class VersionProbe {
    versionSwitch, // the tool's "--version" answer
    fileVersion, // the product version of its executable, which opens a window instead of answering
    none, // desktop apps: a window, no answer, no version worth reading
};

// The editors the app opens projects in and installs its extension into.
struct EditorFacts
{
    // The extension manager's preferences among the lines of a lookup of the editor's command
    // when they differ from the row's scoreRules; none: the same.
    std::optional<QList<ScoreRule>> cliScoreRules;
    // The folder under APPDATA that holds the editor's "User\settings.json".
    QString settingsFolder;
    // The switches that turn the workspace-trust question off for one launch.
    QStringList trustLaunchArguments;
};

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

    VersionProbe versionProbe = VersionProbe::versionSwitch;
    // Editors: the extension manager looks for the command in candidatesAfterPackageCache (the
    // vendor's own places), then asks the search path for the id and for alsoResolvedAs.
    std::optional<EditorFacts> editor;
    // Installing the tool also installs the app's editor extension into it, so the extension's
    // status is looked at again afterwards.
    bool receivesEditorExtension = false;
};

// Every row, in no particular order.
const QList<ToolDescriptor> &toolDescriptors();
// The row of `toolId`, or an empty row (only `id` set) for a tool without one.
ToolDescriptor toolDescriptor(const QString &toolId);
// The editor row whose id is `name` or lists it in alsoResolvedAs; none for any other name.
std::optional<ToolDescriptor> editorDescriptor(const QString &name);

// The paths of the templates under these roots, in order.
QStringList expandPathTemplates(const QStringList &templates, const WindowsToolRoots &roots, const PathJoiner &join);

} // namespace tooling
