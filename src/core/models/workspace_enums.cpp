/*
 * Maps the workspace enums to their stored names and back. Each enum has one constant table, and
 * the public functions only forward to the table for their type. A new enumerator therefore needs
 * a table entry as well: without it the name comes out empty, the name cannot be read back, and a
 * category is absent from the list of all categories.
 */
#include "core/models/workspace_models.h"

#include <array>

namespace core {

namespace {

// One enum's type name with its value and name pairs. N has to equal the number of pairs: more do
// not compile, but fewer do, and each spare entry then holds the enum's zero value with a null
// name, which an empty text would match.
template <typename Enum, std::size_t N>
struct EnumNames
{
    const char *typeName;
    std::array<std::pair<Enum, const char *>, N> entries;

    // Linear search; a value without an entry gives a null string, not an error.
    QString name(Enum value) const
    {
        for (const auto &entry : entries) {
            if (entry.first == value)
                return QString::fromLatin1(entry.second);
        }
        return {};
    }

    std::optional<Enum> fromName(const QString &text) const
    {
        for (const auto &entry : entries) {
            if (text == QLatin1String(entry.second))
                return entry.first;
        }
        return std::nullopt;
    }

    // For a value without an entry the text ends at the dot, as in "WorkspaceHealth.".
    QString text(Enum value) const { return QString::fromLatin1(typeName) + u'.' + name(value); }
};

const EnumNames<WorkspaceHealth, 3> kHealthNames{"WorkspaceHealth",
                                                 {{{WorkspaceHealth::ready, "ready"},
                                                   {WorkspaceHealth::needsClone, "needsClone"},
                                                   {WorkspaceHealth::needsBootstrap, "needsBootstrap"}}}};

// The entry order is also the order that allDeveloperToolCategories returns, so keep it in step
// with the enum.
const EnumNames<DeveloperToolCategory, 8> kCategoryNames{
    "DeveloperToolCategory",
    {{{DeveloperToolCategory::system, "system"},
      {DeveloperToolCategory::remoteDevelopment, "remoteDevelopment"},
      {DeveloperToolCategory::asdfPlugin, "asdfPlugin"},
      {DeveloperToolCategory::versionManager, "versionManager"},
      {DeveloperToolCategory::mobile, "mobile"},
      {DeveloperToolCategory::aiApp, "aiApp"},
      {DeveloperToolCategory::aiTerminal, "aiTerminal"},
      {DeveloperToolCategory::ide, "ide"}}}};

const EnumNames<DeveloperToolInstallState, 4> kInstallStateNames{
    "DeveloperToolInstallState",
    {{{DeveloperToolInstallState::running, "running"},
      {DeveloperToolInstallState::success, "success"},
      {DeveloperToolInstallState::failure, "failure"},
      {DeveloperToolInstallState::cancelled, "cancelled"}}}};

} // namespace

QString valueName(WorkspaceHealth value)
{
    return kHealthNames.name(value);
}
QString valueName(DeveloperToolCategory value)
{
    return kCategoryNames.name(value);
}
QString valueName(DeveloperToolInstallState value)
{
    return kInstallStateNames.name(value);
}
QString enumText(WorkspaceHealth value)
{
    return kHealthNames.text(value);
}
QString enumText(DeveloperToolCategory value)
{
    return kCategoryNames.text(value);
}
QString enumText(DeveloperToolInstallState value)
{
    return kInstallStateNames.text(value);
}

std::optional<WorkspaceHealth> workspaceHealthFromName(const QString &name)
{
    return kHealthNames.fromName(name);
}

std::optional<DeveloperToolCategory> developerToolCategoryFromName(const QString &name)
{
    return kCategoryNames.fromName(name);
}

std::optional<DeveloperToolInstallState> developerToolInstallStateFromName(const QString &name)
{
    return kInstallStateNames.fromName(name);
}

// Built from the name table on the first call and kept for the life of the program, so callers may
// hold on to the reference.
const QList<DeveloperToolCategory> &allDeveloperToolCategories()
{
    static const QList<DeveloperToolCategory> all = [] {
        QList<DeveloperToolCategory> list;
        for (const auto &entry : kCategoryNames.entries)
            list.append(entry.first);
        return list;
    }();
    return all;
}

} // namespace core
