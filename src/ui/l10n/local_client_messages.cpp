/*
 * Turns the German status texts, ids and metadata of a tool into the wording of the table passed
 * in. The tables pair a recognised text or id with a member function of AppLocalizations, so a
 * lookup finds a row and then calls that function on the caller's table. Metadata flags and tool
 * ids are checked before free text where both could decide, and most lookups end in a fallback.
 * The functions keep no state between calls apart from one compiled pattern. The remaining
 * functions word token lifetimes, roles and shell actions.
 */
#include "ui/l10n/local_client_messages.h"

#include "tooling/catalog/catalog_texts.h"
#include "tooling/common/tooling_names.h"
#include "tooling/common/tooling_texts.h"
#include "tooling/cv_cli/cv_cli_names.h"
#include "tooling/cv_cli/cv_cli_texts.h"
#include "tooling/extensions/extension_names.h"
#include "tooling/git/git_texts.h"
#include "ui/l10n/l10n_texts.h"

#include <QRegularExpression>

namespace ui::LocalClientMessages {

namespace {

using Text = QString (AppLocalizations::*)() const;

// A row keyed by a literal. The member function pointer is called on the table at hand, so the
// same row serves every language.
struct LabelRow
{
    // German text in the Git info rows; in the plugin and tool rows it is an identifier.
    const char16_t *german;
    Text text;
};

// A status text the tooling reports, by the tooling's own constant: a reworded status changes
// here with it instead of slipping through untranslated.
struct StatusRow
{
    // A pointer, not a copy: the string is read at lookup time, so building the table does not
    // depend on that string having been constructed before it.
    const QString *german;
    Text text;
};

// Version labels recognised by exact comparison, case and spaces included.
const StatusRow kVersionLabels[] = {
    {&tooling::tooling_texts::toolStatusNotInstalled, &AppLocalizations::local_tool_status_not_installed},
    {&l10n_texts::versionLabelAsdfMissing, &AppLocalizations::local_tool_status_asdf_missing},
    {&tooling::tooling_texts::toolStatusShellPathMissing, &AppLocalizations::local_tool_status_asdf_shell_path_missing},
    {&l10n_texts::versionLabelHomebrewMissing, &AppLocalizations::local_tool_status_homebrew_missing},
    {&tooling::git_texts::gitBashMissing, &AppLocalizations::local_tool_status_git_bash_missing},
    {&tooling::git_texts::identityMissing, &AppLocalizations::local_tool_status_identity_missing},
    {&l10n_texts::versionLabelPluginInstalled, &AppLocalizations::local_tool_status_plugin_installed},
    {&l10n_texts::versionLabelPluginMissing, &AppLocalizations::local_tool_status_plugin_missing},
    {&tooling::tooling_texts::toolStatusNotFound, &AppLocalizations::local_tool_status_not_found},
    {&tooling::catalog_texts::androidIncomplete, &AppLocalizations::local_tool_status_sdk_incomplete},
    {&tooling::catalog_texts::dockerNotStarted, &AppLocalizations::local_tool_status_docker_desktop_not_running},
    {&tooling::catalog_texts::dockerCliOnly, &AppLocalizations::local_tool_status_docker_cli_only},
    {&tooling::catalog_texts::extensionInAllEditors, &AppLocalizations::local_tool_status_extension_all_editors},
    {&tooling::catalog_texts::extensionNoEditors, &AppLocalizations::local_tool_status_extension_no_editors},
    {&tooling::tooling_texts::nvmManageVersionsLabel, &AppLocalizations::local_tool_status_manage_versions},
    {&tooling::tooling_texts::nvmPinnedInstalledNotActive,
     &AppLocalizations::local_tool_status_version_installed_inactive},
    {&l10n_texts::versionLabelOneVersion, &AppLocalizations::local_tool_status_one_version_installed},
    {&tooling::tooling_texts::toolStatusInstalled, &AppLocalizations::local_tool_status_installed_generic},
};

// Descriptions by asdf plugin, tried before the tool id.
const LabelRow kPluginHints[] = {
    {u"nodejs", &AppLocalizations::local_tool_hint_plugin_nodejs},
    {u"flutter", &AppLocalizations::local_tool_hint_plugin_flutter},
    {u"java", &AppLocalizations::local_tool_hint_plugin_java},
    {u"hugo", &AppLocalizations::local_tool_hint_plugin_hugo},
    {u"python", &AppLocalizations::local_tool_hint_plugin_python},
    {u"php", &AppLocalizations::local_tool_hint_plugin_php},
    {u"ruby", &AppLocalizations::local_tool_hint_plugin_ruby},
};

// Descriptions by tool id.
const LabelRow kToolHints[] = {
    {u"git", &AppLocalizations::local_tool_hint_git},
    {u"brew", &AppLocalizations::local_tool_hint_brew},
    {u"asdf", &AppLocalizations::local_tool_hint_asdf},
    {u"docker", &AppLocalizations::local_tool_hint_docker},
    {u"claude", &AppLocalizations::local_tool_hint_claude},
    {u"claude-desktop", &AppLocalizations::local_tool_hint_claude_desktop},
    {u"codex", &AppLocalizations::local_tool_hint_codex},
    {u"codex-desktop", &AppLocalizations::local_tool_hint_codex_desktop},
    {u"cursor", &AppLocalizations::local_tool_hint_cursor},
    {u"antigravity", &AppLocalizations::local_tool_hint_antigravity},
    {u"code", &AppLocalizations::local_tool_hint_vscode},
    {u"idea", &AppLocalizations::local_tool_hint_idea},
    {u"fvm", &AppLocalizations::local_tool_hint_fvm},
    {u"nvm", &AppLocalizations::local_tool_hint_nvm},
    {u"hvm", &AppLocalizations::local_tool_hint_hvm},
    {u"android-sdk", &AppLocalizations::local_tool_hint_android_sdk},
    {u"xcode-clt", &AppLocalizations::local_tool_hint_xcode_clt},
    {u"xcode", &AppLocalizations::local_tool_hint_xcode},
    {u"pod", &AppLocalizations::local_tool_hint_cocoapods},
    {u"application-corvane-extension", &AppLocalizations::local_tool_hint_application_corvane_extension},
    {u"cv", &AppLocalizations::local_tool_hint_cv_cli},
};

// Git's info texts by a piece they contain, first match wins.
const LabelRow kGitInfoTexts[] = {
    {u"Git for Windows", &AppLocalizations::local_tool_info_git_windows_missing},
    {u"Git muss installiert", &AppLocalizations::local_tool_info_git_missing},
    {u"Git Bash sind installiert", &AppLocalizations::local_tool_info_git_ready_windows},
    {u"Konfigurieren", &AppLocalizations::local_tool_info_git_ready},
};

// The array size is deduced, so rows can be added without touching the lookup. The comparison
// covers the whole value and is case-sensitive; nullptr means no row matched, and callers go on to
// their next rule.
template <std::size_t N>
const LabelRow *findExact(const LabelRow (&rows)[N], const QString &value)
{
    for (const LabelRow &row : rows) {
        if (value == QStringView(row.german))
            return &row;
    }
    return nullptr;
}

// The same lookup for rows that point to a string held elsewhere; overload resolution picks it by
// the row type.
template <std::size_t N>
const StatusRow *findExact(const StatusRow (&rows)[N], const QString &value)
{
    for (const StatusRow &row : rows) {
        if (value == *row.german)
            return &row;
    }
    return nullptr;
}

// Only the exact text "true" counts; "True" or "1" reads as not set.
bool flagSet(const core::DeveloperToolStatus &status, const QString &key)
{
    return status.metadata.value(key) == QLatin1String("true");
}

// Callers take an empty result to mean that the tool is not an asdf plugin.
QString pluginName(const core::DeveloperToolStatus &status)
{
    return status.metadata.value(tooling::tooling_names::pluginNameKey);
}

} // namespace

// The rules run from the most specific to the least: update flags, exact labels, the counted
// label, the partly-installed prefix, then the label unchanged. An update flag therefore hides
// whatever versionLabel says, and the extension's flag is tested before that of the cv tool.
QString localizedToolVersionLabel(const AppLocalizations &table, const core::DeveloperToolStatus &status)
{
    const auto &m = status.metadata;
    if (flagSet(status, tooling::extension_names::metadataUpdate))
        return table.local_tool_status_extension_update_available(
            m.value(tooling::extension_names::metadataLocalVersion),
            m.value(tooling::extension_names::metadataRemoteVersion));
    if (flagSet(status, tooling::cv_cli_names::metadataUpdate))
        return table.local_tool_status_cv_update_available(m.value(tooling::cv_cli_names::metadataLocalVersion),
                                                           m.value(tooling::cv_cli_names::metadataRemoteVersion));
    const QString &label = status.versionLabel;
    if (const StatusRow *row = findExact(kVersionLabels, label))
        return (table.*row->text)();
    // Compiled on the first call and reused afterwards.
    static const QRegularExpression nVersions(l10n_texts::versionLabelNVersionsPattern);
    const QRegularExpressionMatch match = nVersions.match(label);
    if (match.hasMatch()) {
        bool ok = false;
        // "3 Versionen installiert" gives 3. The pattern sets no limit on the digits, so a number
        // too large for qint64 clears ok, and the label passes on to the rules below.
        const qint64 count = match.captured(1).toLongLong(&ok);
        if (ok)
            return count == 1 ? table.local_tool_status_one_version_installed()
                              : table.local_tool_status_n_versions_installed(count);
    }
    // Only the first occurrence of the word is translated; what follows it in the label is kept.
    // This relies on extensionPartlyWord being part of extensionPartlyPrefix, since the position
    // is used without a check.
    if (label.startsWith(tooling::catalog_texts::extensionPartlyPrefix)) {
        QString result = label;
        const QString &word = tooling::catalog_texts::extensionPartlyWord;
        result.replace(result.indexOf(word), word.size(), table.local_tool_status_extension_partial_prefix());
        return result;
    }
    return label;
}

// Four tools are decided by id from their state; the others by the wording of their installLabel.
// Unlike the version label, an unrecognised text is not passed through here: it becomes the plain
// install action.
QString localizedToolInstallLabel(const AppLocalizations &table, const core::DeveloperToolStatus &status)
{
    const QString &id = status.executable;
    if (id == tooling::tooling_names::gitToolId)
        return status.installed ? table.local_action_configure() : table.local_tool_status_install();
    // Docker offers to start only when the service sent exactly its start label; any other label
    // means install.
    if (id == tooling::tooling_names::dockerToolId)
        return status.installLabel == tooling::catalog_texts::dockerStartLabel ? table.local_action_start()
                                                                               : table.local_tool_status_install();
    // A pending update outranks the installed state, so an installed extension with an update
    // offers the update, not the reinstall.
    if (id == tooling::tooling_names::extensionToolId) {
        if (flagSet(status, tooling::extension_names::metadataUpdate))
            return table.local_action_update();
        return status.installed ? table.local_tool_reinstall_application_corvane_extension()
                                : table.local_tool_status_install();
    }
    if (id == tooling::cv_cli_names::toolId)
        return flagSet(status, tooling::cv_cli_names::metadataUpdate) ? table.local_action_update()
                                                                      : table.local_tool_status_install();
    // Lower-casing lets "Starten" and "Xcode starten" both match. The space before the ending
    // demands a separate word, so "neustarten" is not taken for a start. The update word may stand
    // anywhere in the label, and start is tested before update, update before configure.
    const QString label = status.installLabel.toLower();
    if (label == l10n_texts::installLabelStart || label.endsWith(QLatin1Char(' ') + l10n_texts::installLabelStart))
        return table.local_action_start();
    if (label.contains(l10n_texts::installLabelUpdate))
        return table.local_action_update();
    if (label == l10n_texts::installLabelConfigure ||
        label.endsWith(QLatin1Char(' ') + l10n_texts::installLabelConfigure))
        return table.local_action_configure();
    return table.local_tool_status_install();
}

// Reads the decision back from the localised text, which keeps it in step with the label shown. It
// needs a start text that differs from the other action texts in each language table.
bool toolIsStartAction(const AppLocalizations &table, const core::DeveloperToolStatus &status)
{
    return localizedToolInstallLabel(table, status) == table.local_action_start();
}

// An asdf plugin is described by its plugin name first. A plugin without a row falls through to
// the tool id, and an id without a row to the hint the service wrote.
QString localizedToolInstallHint(const AppLocalizations &table, const core::DeveloperToolStatus &status)
{
    const QString plugin = pluginName(status);
    if (!plugin.isEmpty()) {
        if (const LabelRow *row = findExact(kPluginHints, plugin))
            return (table.*row->text)();
    }
    if (const LabelRow *row = findExact(kToolHints, status.executable))
        return (table.*row->text)();
    return status.installHint;
}

// Missing prerequisites come first and are recognised by the untranslated versionLabel, so they
// replace even an infoText the service supplied. After them the info text is matched piece by
// piece, and text that matches nothing is returned as it is.
QString localizedToolInfoText(const AppLocalizations &table, const core::DeveloperToolStatus &status)
{
    const QString plugin = pluginName(status);
    if (status.versionLabel == l10n_texts::versionLabelAsdfMissing)
        return plugin.isEmpty() ? table.local_tool_info_requires_asdf(status.name)
                                : table.local_tool_info_requires_asdf_plugin(status.name);
    // The same label covers two cases; the tool id tells whether the shell path of the cv tool or
    // that of asdf is meant.
    if (status.versionLabel == tooling::tooling_texts::toolStatusShellPathMissing)
        return status.executable == tooling::cv_cli_names::toolId ? table.local_tool_info_cv_cli_shell_path()
                                                                  : table.local_tool_info_asdf_shell_path();
    if (status.versionLabel == l10n_texts::versionLabelHomebrewMissing)
        return table.local_tool_info_requires_homebrew(status.name);
    // Without an info text the install hint takes its place, with all of its own fallbacks.
    if (!status.infoText)
        return localizedToolInstallHint(table, status);
    const QString &info = *status.infoText;
    if (status.executable == tooling::tooling_names::gitToolId) {
        // Row order matters: a text containing both "Git for Windows" and "Konfigurieren" yields
        // the Windows message. A Git text with no match goes on to the rules below.
        for (const LabelRow &row : kGitInfoTexts) {
            if (info.contains(QStringView(row.german)))
                return (table.*row.text)();
        }
    }
    // Both conditions are needed: the metadata supplies the name to insert, the text shows that
    // the info is about the plugin.
    if (!plugin.isEmpty() && info.contains(l10n_texts::infoAsdfPlugin))
        return table.local_tool_info_plugin(plugin);
    return info;
}

// Shows the largest whole unit that fits, rounded down: 47 hours read as 1 day, 90 minutes as 1
// hour.
QString tokenValidityLabel(const AppLocalizations &table, std::chrono::microseconds remaining)
{
    using namespace std::chrono;
    // Exactly zero is not yet expired; it ends up in the minutes branch.
    if (remaining.count() < 0)
        return table.local_token_expired();
    if (const auto days = duration_cast<duration<qint64, std::ratio<86400>>>(remaining).count(); days >= 1)
        return table.local_token_remaining_days(days);
    if (const auto hours = duration_cast<duration<qint64, std::ratio<3600>>>(remaining).count(); hours >= 1)
        return table.local_token_remaining_hours(hours);
    const qint64 minutes = duration_cast<duration<qint64, std::ratio<60>>>(remaining).count();
    // Less than a minute, zero included, is shown as 1 minute, so a token that has not expired is
    // never labelled with 0 minutes.
    return table.local_token_remaining_minutes(minutes == 0 ? 1 : minutes);
}

// The match is exact and case-sensitive; an unknown role, such as "Admin" with a capital, is shown
// as received.
QString roleLabel(const AppLocalizations &table, const QString &role)
{
    if (role == QLatin1String("admin"))
        return table.corvane_role_admin();
    if (role == QLatin1String("developer"))
        return table.corvane_role_developer();
    return role;
}

// Passing the role through roleLabel() keeps an unknown role visible in the line. The table alone
// handles the wording of the count.
QString organizationProjectLine(const AppLocalizations &table, const QString &role, qint64 projectCount)
{
    return roleLabel(table, role) + l10n_texts::roleProjectSeparator + table.local_org_project_count(projectCount);
}

// This function and the four after it return the Windows wording without checking the platform;
// only the table passed in changes the result.
QString openInTerminalLabel(const AppLocalizations &table)
{
    return table.local_shell_open_in_cmd();
}

QString openInFileManagerLabel(const AppLocalizations &table)
{
    return table.local_shell_open_in_explorer();
}

QString openInTerminalFailureMessage(const AppLocalizations &table)
{
    return table.local_shell_open_terminal_failed_windows();
}

QString openInFileManagerFailureMessage(const AppLocalizations &table)
{
    return table.local_shell_open_folder_failed_explorer();
}

QString workspaceRootOpenFailureMessage(const AppLocalizations &table)
{
    return table.local_shell_open_workspace_failed_explorer();
}

} // namespace ui::LocalClientMessages
