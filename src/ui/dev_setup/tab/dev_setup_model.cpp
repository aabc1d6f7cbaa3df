/*
 * Works out what the developer-setup tab shows from plain data, without touching a widget.
 * devSetupSections() fixes the order of the sections; for one of them devSetupSectionTools() picks
 * the snapshot's tools by category, sorts them where the section asks for it and passes them
 * through the project filter. setupToolActionState() turns a tool's status into the shape of its
 * card's bottom line, and forWidth() fits cards into columns. The section list is built once; the
 * other results are worked out anew on each call.
 */
#include "ui/dev_setup/tab/dev_setup_model.h"

#include "tooling/requirements/project_tool_requirements.h"
#include "ui/l10n/app_localizations.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Matched against a tool's executable, not its name; this tool leads a sorted section.
const QString kExtensionId = QStringLiteral("application-corvane-extension");
const QString kNvmId = QStringLiteral("nvm");

// Clamps while the value is still a double, because casting one outside the range of int is
// undefined. The lower bound also keeps cardWidthFor() from dividing by zero.
int clampColumns(double value)
{
    return static_cast<int>(std::clamp(value, 1.0, 999.0));
}

// Shares out what the gaps leave, and there is one gap fewer than columns: 600 wide with 3 columns
// gives (600 - 24) / 3 = 192.
double cardWidthFor(double width, int columns)
{
    return (width - (columns - 1) * DevSetupToolGridMetrics::kSpacing) / columns;
}

} // namespace

DevSetupToolGridMetrics DevSetupToolGridMetrics::forWidth(double width)
{
    DevSetupToolGridMetrics metrics;
    // A slot is a card plus one gap, so one gap is added to the width to make up for the last
    // card, which has none after it. Rounding up keeps the cards at 240 or less: at 600, 612 / 252
    // rounds up to 3 columns.
    metrics.columns = clampColumns(std::ceil((width + kSpacing) / kPreferredSlot));
    metrics.cardWidth = cardWidthFor(width, metrics.columns);
    // Rounding up can leave the cards too narrow; rounding down over the narrow slot brings them
    // back to 180 or more. At 520 the first pass gives 3 columns of about 165, the second
    // floor(532 / 192) = 2 columns of 254. An area narrower than 180 still gets one column, as
    // wide as the area.
    if (metrics.cardWidth < kMinimumCardWidth && metrics.columns > 1) {
        metrics.columns = clampColumns(std::floor((width + kSpacing) / kNarrowSlot));
        metrics.cardWidth = cardWidthFor(width, metrics.columns);
    }
    return metrics;
}

SetupToolActionState setupToolActionState(const core::DeveloperToolStatus &status)
{
    // The order matters: an update outranks a need for attention, and installEnabled is looked at
    // only for a tool that is not installed.
    if (status.hasUpdateAvailable())
        return SetupToolActionState::update;
    if (status.installed && status.needsAttention)
        return SetupToolActionState::configureOrStart;
    if (status.installed)
        return SetupToolActionState::installed;
    if (status.installEnabled)
        return SetupToolActionState::installOrStart;
    return SetupToolActionState::locked;
}

QString DevSetupSection::heading(const AppLocalizations &t) const
{
    using C = core::DeveloperToolCategory;
    // The first category speaks for the whole section, so the dev tools take their heading from
    // asdfPlugin. An empty list falls back to system.
    switch (categories.value(0, C::system)) {
    case C::system:
        return t.local_section_system();
    case C::asdfPlugin:
    case C::versionManager:
        return t.local_section_dev_tools();
    case C::mobile:
        return t.local_section_mobile();
    case C::aiApp:
        return t.local_section_ai_tools_apps();
    case C::aiTerminal:
        return t.local_section_ai_tools_terminal();
    case C::ide:
        return t.local_section_ides();
    case C::remoteDevelopment:
        return t.local_tab_remote_development();
    }
    return QString();
}

const QList<DevSetupSection> &devSetupSections()
{
    using C = core::DeveloperToolCategory;
    // The tab makes one view per entry, in this order. A category missing from this list would
    // leave its tools without a card.
    static const QList<DevSetupSection> sections{
        {{C::system}, QStringLiteral("local-dev-setup-category-system"), false},
        {{C::asdfPlugin, C::versionManager}, QStringLiteral("local-dev-setup-category-dev-tools"), false},
        {{C::mobile}, QStringLiteral("local-dev-setup-category-mobile"), false},
        {{C::aiApp}, QStringLiteral("local-dev-setup-category-ai-apps"), false},
        {{C::aiTerminal}, QStringLiteral("local-dev-setup-category-ai-terminal"), false},
        {{C::ide}, QStringLiteral("local-dev-setup-category-ide"), true},
        {{C::remoteDevelopment}, QStringLiteral("local-dev-setup-category-remote-development"), false},
    };
    return sections;
}

std::optional<core::WorkspaceProject> devSetupSelectedProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                              const std::optional<QString> &filter)
{
    if (!filter || filter->isEmpty())
        return std::nullopt;
    for (const core::WorkspaceProject &project : snapshot.projects) {
        if (project.id == *filter)
            return project;
    }
    return std::nullopt;
}

QList<core::DeveloperToolStatus> filterDevSetupTools(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                     const std::optional<QString> &filter,
                                                     const QList<core::DeveloperToolStatus> &tools)
{
    // An id the snapshot lacks counts as no project, so a filter left over from a project that has
    // gone shows the full list instead of an empty tab.
    const std::optional<core::WorkspaceProject> project = devSetupSelectedProject(snapshot, filter);
    if (!project)
        return tools;
    const QStringList required = tooling::ProjectToolRequirements::executablesForProject(*project);
    QSet<QString> wanted(required.begin(), required.end());
    // The Node.js requirement is met by the nvm tool, which is the card the developer acts on;
    // without this a Node project would hide the one tool it needs most.
    if (wanted.contains(tooling::ProjectToolRequirements::nodejsRequirement))
        wanted.insert(kNvmId);
    QList<core::DeveloperToolStatus> result;
    for (const core::DeveloperToolStatus &tool : tools) {
        if (wanted.contains(tool.executable))
            result << tool;
    }
    return result;
}

QList<core::DeveloperToolStatus> devSetupSectionTools(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                      const DevSetupSection &section,
                                                      const std::optional<QString> &filter)
{
    QList<core::DeveloperToolStatus> tools;
    for (const core::DeveloperToolStatus &tool : snapshot.tools) {
        if (section.categories.contains(tool.category))
            tools << tool;
    }
    if (section.sorted) {
        // The extension goes first and names are compared only between tools on the same side of
        // that rule, which keeps the ordering consistent. The comparison is case-sensitive, so
        // "Zed" comes before "atom"; tools with equal names keep their snapshot order.
        std::stable_sort(tools.begin(), tools.end(),
                         [](const core::DeveloperToolStatus &a, const core::DeveloperToolStatus &b) {
                             const bool aFirst = a.executable == kExtensionId;
                             const bool bFirst = b.executable == kExtensionId;
                             if (aFirst != bFirst)
                                 return aFirst;
                             return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
                         });
    }
    // Filtering keeps the order it is given, so the sort above survives it.
    return filterDevSetupTools(snapshot, filter, tools);
}

QString devSetupLastCheckedTime(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    // Uses the time as the QDateTime holds it, with no change of time zone and no locale format:
    // 9:07 becomes "09:07".
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year())
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace ui
