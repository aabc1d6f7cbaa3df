#pragma once

#include "platform/ordered_json.h"
#include "remote/agent_projects/workspace_agent_overview_project.h"
#include "remote/overview_page/overview_labels.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

namespace remote {

// How often the page asks the agent for the projects.
inline constexpr std::chrono::milliseconds kOverviewPollInterval{2000};

// The signed-in user and organization shown in the page's session panel.
struct WorkspaceAgentOverviewContext
{
    QString userName;
    QString userEmail;
    QString userAvatarUrl;
    QString organizationName;
    QString organizationLogoUrl;

    bool hasUser() const { return !userName.trimmed().isEmpty(); }
    bool hasOrganization() const { return !organizationName.trimmed().isEmpty(); }
    bool hasSessionInfo() const { return hasUser() || hasOrganization(); }
};

enum class OverviewOperatingSystem { macos, windows, linuxFamily, other };

// The operating system's key from its name ("darwin", "winnt", "linux", ...).
OverviewOperatingSystem normalizeOperatingSystem(const QString &name);
QString operatingSystemKey(OverviewOperatingSystem system);
// The system the agent runs on.
OverviewOperatingSystem agentOperatingSystem();

// The overview page as one self-contained document. `nonce` is the one the answer's
// Content-Security-Policy names: the page's style sheet and script carry it, and nothing else
// on the page may run (no inline event handlers, no script URLs).
QString buildWorkspaceAgentOverviewHtml(const WorkspaceAgentOverviewContext &context, const QString &hostName,
                                        const QList<WorkspaceAgentOverviewProject> &projects, const QString &nonce,
                                        OverviewOperatingSystem system = agentOperatingSystem(),
                                        std::chrono::milliseconds pollInterval = kOverviewPollInterval);

// The policy sent with the page: its own nonce-carrying style and script, images from data
// URIs and http(s), requests to its own origin only, and no page that frames it (its Start,
// Stop and Clone buttons must not be clicked through another site's page laid over them).
QByteArray overviewContentSecurityPolicy(const QString &nonce);
// A fresh nonce of 128 random bits, base64.
QString newOverviewNonce();

namespace overview {

QString escapeHtml(const QString &text);
// JSON for an inline script: every "<", ">", "&", U+2028 and U+2029 (and, as JSON does,
// every line break) is written as an escape, so that no value can end the script or
// change how it parses.
QString scriptJson(const platform::OrderedJson &value);
// The address when it is http(s) or relative; empty for any other scheme (javascript:,
// data:, ...) and for one with control characters, which browsers strip before reading the
// scheme.
QString safeUrl(const QString &url);
QString projectInitials(const QString &text, const QString &fallback);
QString userInitials(const QString &name, const QString &email);
platform::OrderedJson labelsToJson(const OverviewLabels &labels);
// The label of a status in lower case and trimmed, else the status itself.
QString statusLabel(const OverviewLabels &labels, const QString &status);
QString osLabel(const OverviewLabels &labels, OverviewOperatingSystem system);

} // namespace overview

} // namespace remote
