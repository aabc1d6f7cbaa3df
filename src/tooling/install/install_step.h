#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tooling {

// One step of an installation or removal plan. Plans are built anew for every request and
// never stored. The kind follows from the fields: a special step when one of the three flags
// is set (at most one is), else a winget step when wingetId is present, else a script step.
struct InstallStep
{
    // German; announced as "Starte: " + label and used in the failure lines.
    QString label;
    // Git Bash script text of a script step; empty otherwise.
    QString script;
    // Variables a script step's Git Bash gets on top of the app's environment: values from
    // outside (a manifest address) reach the script this way, never as script text.
    QHash<QString, std::optional<QString>> environment;
    std::optional<QString> wingetId;
    // Absent: winget's default sources ("msstore" is the only one in use).
    std::optional<QString> wingetSource;
    // Run winget through an elevated PowerShell (UAC prompt).
    bool elevated = false;
    bool ensureWsl = false;
    bool ensureDockerDesktop = false;
    bool pullCodeServerImage = false;

    bool isSpecial() const { return ensureWsl || ensureDockerDesktop || pullCodeServerImage; }
    bool isWinget() const { return !isSpecial() && wingetId.has_value(); }
    bool isScript() const { return !isSpecial() && !wingetId.has_value(); }

    // A winget step, not elevated unless asked.
    static InstallStep winget(const QString &label, const QString &packageId,
                              const std::optional<QString> &source = std::nullopt, bool elevated = false);
    // A script step; the text is trimmed.
    static InstallStep scriptStep(const QString &label, const QString &script);
    static InstallStep wslStep(const QString &label);
    static InstallStep dockerDesktopStep(const QString &label);
    static InstallStep codeServerImageStep(const QString &label);

    bool operator==(const InstallStep &) const = default;
};

// A line of a step's output as it arrives.
using InstallLineCallback = std::function<void(const QString &line)>;
// The Docker Desktop step's lines may ask the developer for an action (the event carries its id).
using InstallUserActionLineCallback =
    std::function<void(const QString &line, const std::optional<QString> &userActionId)>;

} // namespace tooling
