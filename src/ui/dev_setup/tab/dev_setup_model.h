#pragma once

#include "core/models/workspace_models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace ui {

class AppLocalizations;

// How many cards stand side by side at an available width, and how wide each is.
struct DevSetupToolGridMetrics
{
    static constexpr double kSpacing = 12;
    static constexpr double kPreferredSlot = 252;
    static constexpr double kNarrowSlot = 192;
    static constexpr double kMinimumCardWidth = 180;

    int columns = 1;
    double cardWidth = 0;

    static DevSetupToolGridMetrics forWidth(double width);
};

// The five shapes of a card's bottom line, decided by the first that fits.
enum class SetupToolActionState { update, configureOrStart, installed, installOrStart, locked };

SetupToolActionState setupToolActionState(const core::DeveloperToolStatus &status);

// The seven sections of the tab, always in this order.
struct DevSetupSection
{
    QList<core::DeveloperToolCategory> categories;
    QString identifier;
    bool sorted = false;

    QString heading(const AppLocalizations &t) const;
};

const QList<DevSetupSection> &devSetupSections();

// The project the filter names; none for no filter, an empty one or an id the snapshot lacks.
std::optional<core::WorkspaceProject> devSetupSelectedProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                              const std::optional<QString> &filter);

// The tools unchanged without a selected project; else those the project needs, in the given
// order.
QList<core::DeveloperToolStatus> filterDevSetupTools(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                     const std::optional<QString> &filter,
                                                     const QList<core::DeveloperToolStatus> &tools);

// The snapshot's tools of one section, sorted where the section says so, then filtered.
QList<core::DeveloperToolStatus> devSetupSectionTools(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                      const DevSetupSection &section,
                                                      const std::optional<QString> &filter);

// "dd.MM.yyyy HH:mm" with an unpadded year.
QString devSetupLastCheckedTime(const QDateTime &time);

} // namespace ui
