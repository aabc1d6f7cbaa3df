/*
 * Renders the overview page as one HTML string with its style, script and data inlined.
 * buildWorkspaceAgentOverviewHtml() writes the page from top to bottom: a card per project, the
 * session panel, the hidden dialogs, the icon templates and finally the data and script. The
 * visible text starts in German, while the embedded data carries German and English labels. Text
 * and attribute values pass through escapeHtml(), project links and user-supplied image addresses
 * through safeUrl(), and the embedded data through scriptJson(). The nonce written into the style
 * and script tags has to be the one given to overviewContentSecurityPolicy().
 */
#include "remote/overview_page/workspace_agent_overview.h"

#include "remote/overview_page/overview_images.h"
#include "remote/overview_page/overview_page_assets.h"
#include "remote/overview_page/overview_page_names.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

namespace remote {

using platform::OrderedJson;

namespace overview {

QString escapeHtml(const QString &text)
{
    QString out = text;
    // The ampersand has to go first. Were it replaced last, the "&lt;" made from "<" would turn
    // into "&amp;lt;" and show up as literal text.
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    // Only the double quote is escaped, not the single one, so values escaped here belong in
    // double-quoted attributes, as attr() writes them.
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

QString scriptJson(const OrderedJson &value)
{
    // These characters stand only inside JSON strings, so escaping them keeps the value.
    QString out = QString::fromUtf8(value.toCompact());
    out.replace(u'<', QStringLiteral("\\u003c"));
    out.replace(u'>', QStringLiteral("\\u003e"));
    out.replace(u'&', QStringLiteral("\\u0026"));
    // JSON allows these two separators raw inside strings, but older JavaScript engines treat them
    // as line ends and would fail to parse the literal.
    out.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    out.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return out;
}

// Gives the trimmed address when it is relative or uses http or https, and an empty string
// otherwise. Callers treat empty as "no address" and leave out the link or image.
QString safeUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Browsers drop tabs and line breaks while parsing an address, so a scheme split by one would
    // slip past the check below and still take effect. Any control character therefore rejects the
    // whole address.
    for (const QChar c : trimmed)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = scheme.match(trimmed);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name != QLatin1String("http") && name != QLatin1String("https"))
            return {};
    }
    return trimmed;
}

// Takes one letter from each of the first two words, or two letters from a single word:
// "my-cool_app" gives "MC" and "demo" gives "DE". The fallback is used only when the text is
// blank.
QString projectInitials(const QString &text, const QString &fallback)
{
    const QString source = (text.trimmed().isEmpty() ? fallback : text).trimmed();
    if (source.isEmpty())
        return QStringLiteral("?");
    static const QRegularExpression separators(QStringLiteral("[\\s._\\-]+"));
    QStringList parts = source.split(separators, Qt::SkipEmptyParts);
    // Without Unicode properties the \s in the pattern matches ASCII whitespace only, so a part
    // may still consist of, say, an ideographic space. trimmed() knows such characters, and these
    // parts must not supply an initial.
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    QString result;
    // Reached when the source holds nothing but separators: "---" gives "-".
    if (parts.isEmpty())
        result = source.left(1);
    else if (parts.size() == 1)
        result = parts.first().left(2);
    else
        result = parts.at(0).left(1) + parts.at(1).left(1);
    return result.toUpper();
}

QString userInitials(const QString &name, const QString &email)
{
    // The fallback is empty, so "?" comes back for a blank name and serves as the signal to try
    // the email instead.
    const QString fromName = projectInitials(name, QString());
    if (fromName != QLatin1String("?"))
        return fromName;
    // Only the part before the "@" is used. Its dots, dashes and underscores separate words, so a
    // local part of "first.last" gives "FL".
    const QString local = email.section(u'@', 0, 0).trimmed();
    if (!local.isEmpty())
        return projectInitials(local, QString());
    return QStringLiteral("?");
}

// Turns one label set into the nested object embedded in the page. pageData() picks "actions",
// "statuses" and the four button keys out of this object by name, so a key renamed here has to be
// renamed there as well.
OrderedJson labelsToJson(const OverviewLabels &l)
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("title"), OrderedJson(l.title));
    json.insert(QStringLiteral("subtitle"), OrderedJson(l.subtitle));
    json.insert(QStringLiteral("userLabel"), OrderedJson(l.userLabel));
    json.insert(QStringLiteral("organizationLabel"), OrderedJson(l.organizationLabel));
    json.insert(QStringLiteral("hostLabel"), OrderedJson(l.hostLabel));
    json.insert(QStringLiteral("emptyProjects"), OrderedJson(l.emptyProjects));
    json.insert(QStringLiteral("start"), OrderedJson(l.start));
    json.insert(QStringLiteral("clone"), OrderedJson(l.clone));
    json.insert(QStringLiteral("stop"), OrderedJson(l.stop));
    json.insert(QStringLiteral("open"), OrderedJson(l.open));
    OrderedJson actions = OrderedJson::object();
    actions.insert(QStringLiteral("failed"), OrderedJson(l.failed));
    actions.insert(QStringLiteral("agentOffline"), OrderedJson(l.agentOffline));
    actions.insert(QStringLiteral("missingDependencies"), OrderedJson(l.missingDependencies));
    actions.insert(QStringLiteral("missingDependenciesTitle"), OrderedJson(l.missingDependenciesTitle));
    actions.insert(QStringLiteral("missingDependenciesBody"), OrderedJson(l.missingDependenciesBody));
    actions.insert(QStringLiteral("missingDependenciesInstallHint"), OrderedJson(l.missingDependenciesInstallHint));
    actions.insert(QStringLiteral("cloneInProgressTitle"), OrderedJson(l.cloneInProgressTitle));
    actions.insert(QStringLiteral("cloneInProgressMessage"), OrderedJson(l.cloneInProgressMessage));
    json.insert(QStringLiteral("actions"), actions);
    OrderedJson statuses = OrderedJson::object();
    statuses.insert(QStringLiteral("running"), OrderedJson(l.running));
    statuses.insert(QStringLiteral("starting"), OrderedJson(l.starting));
    statuses.insert(QStringLiteral("stopped"), OrderedJson(l.stopped));
    statuses.insert(QStringLiteral("error"), OrderedJson(l.error));
    json.insert(QStringLiteral("statuses"), statuses);
    // These keys are the same strings that operatingSystemKey() returns and hostBlock() writes
    // into data-os.
    OrderedJson osNames = OrderedJson::object();
    osNames.insert(QStringLiteral("macos"), OrderedJson(l.macosName));
    osNames.insert(QStringLiteral("windows"), OrderedJson(l.windowsName));
    osNames.insert(QStringLiteral("linux"), OrderedJson(l.linuxName));
    osNames.insert(QStringLiteral("other"), OrderedJson(l.otherName));
    json.insert(QStringLiteral("osNames"), osNames);
    return json;
}

// Compares without regard to case or surrounding space, so " Running " finds the label for
// running. An unknown status is returned untouched and shown as it is.
QString statusLabel(const OverviewLabels &labels, const QString &status)
{
    const QString key = status.trimmed().toLower();
    if (key == QLatin1String("running"))
        return labels.running;
    if (key == QLatin1String("starting"))
        return labels.starting;
    if (key == QLatin1String("stopped"))
        return labels.stopped;
    if (key == QLatin1String("error"))
        return labels.error;
    return status;
}

QString osLabel(const OverviewLabels &labels, OverviewOperatingSystem system)
{
    switch (system) {
    case OverviewOperatingSystem::macos:
        return labels.macosName;
    case OverviewOperatingSystem::windows:
        return labels.windowsName;
    case OverviewOperatingSystem::linuxFamily:
        return labels.linuxName;
    // The case leaves the switch so that this value, and any value outside the enumeration, share
    // the return below.
    case OverviewOperatingSystem::other:
        break;
    }
    return labels.otherName;
}

} // namespace overview

using namespace overview;

// Maps a free-form system name to one of four families, ignoring case and surrounding space. Names
// it does not know, such as "freebsd", become other.
OverviewOperatingSystem normalizeOperatingSystem(const QString &name)
{
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("macos") || key == QLatin1String("mac os") || key == QLatin1String("osx") ||
        key == QLatin1String("darwin"))
        return OverviewOperatingSystem::macos;
    // The prefix test is what catches "winnt", the kernel name agentOperatingSystem() passes in.
    // "darwin" is no conflict, since it only ends in "win".
    if (key == QLatin1String("windows") || key.startsWith(QLatin1String("win")))
        return OverviewOperatingSystem::windows;
    if (key == QLatin1String("linux") || key == QLatin1String("ubuntu") || key == QLatin1String("debian") ||
        key == QLatin1String("fedora"))
        return OverviewOperatingSystem::linuxFamily;
    return OverviewOperatingSystem::other;
}

QString operatingSystemKey(OverviewOperatingSystem system)
{
    switch (system) {
    case OverviewOperatingSystem::macos:
        return QStringLiteral("macos");
    case OverviewOperatingSystem::windows:
        return QStringLiteral("windows");
    case OverviewOperatingSystem::linuxFamily:
        return QStringLiteral("linux");
    case OverviewOperatingSystem::other:
        break;
    }
    return QStringLiteral("other");
}

OverviewOperatingSystem agentOperatingSystem()
{
    // The kernel names the family ("winnt", "linux", "darwin"); the product type would name
    // the distribution.
    return normalizeOperatingSystem(QSysInfo::kernelType());
}

// Starts from "nothing allowed" and opens single sources: script and style with this nonce, images
// from data, http and https, and requests to the page's own origin. A nonce does not cover style
// attributes or inline event handlers, so markup added to this page cannot rely on either.
QByteArray overviewContentSecurityPolicy(const QString &nonce)
{
    // A nonce from newOverviewNonce() is base64 and thus plain ASCII, so the conversion loses
    // nothing and matches the attribute in the document.
    const QByteArray n = nonce.toLatin1();
    return "default-src 'none'; script-src 'nonce-" + n + "'; style-src 'nonce-" + n +
        "'; img-src data: http: https:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors "
        "'none'";
}

QString newOverviewNonce()
{
    QByteArray bytes(16, Qt::Uninitialized);
    // The count is in 32-bit words, not bytes: 4 words fill the 16 bytes exactly. Changing the
    // buffer size means changing this count too, as the buffer starts out uninitialized. Sixteen
    // bytes give 24 base64 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toBase64());
}

namespace {

// The leading space lets calls be joined directly after a tag name or one another. Only the value
// is escaped, so the name has to be a fixed string.
QString attr(const QString &name, const QString &value)
{
    return u' ' + name + QStringLiteral("=\"") + escapeHtml(value) + u'"';
}

// An image that falls back to initials: the script swaps it when it cannot be loaded.
QString imageOrInitials(const QString &url, const QString &initials, const QString &cssClass)
{
    // A blank or rejected address goes straight to the initials block, without waiting for the
    // browser to fail at loading an image.
    const QString src = safeUrl(url);
    if (!src.isEmpty())
        return QStringLiteral("<img") + attr(QStringLiteral("class"), cssClass) + attr(QStringLiteral("src"), src) +
            QStringLiteral(" alt=\"\"") + attr(QStringLiteral("data-fallback"), initials) + u'>';
    return QStringLiteral("<div") + attr(QStringLiteral("class"), cssClass + QStringLiteral(" initials")) + u'>' +
        escapeHtml(initials) + QStringLiteral("</div>");
}

// Trims the names and drops blank ones, keeping order and duplicates. A list holding only blanks
// comes back empty, so actionsMarkup() treats the project as having nothing missing.
QStringList cleanedMissing(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        if (!name.trimmed().isEmpty())
            out.append(name.trimmed());
    return out;
}

// dataAttributes goes into the tag unescaped, so callers have to build it with attr(). The visible
// text is escaped here.
QString button(const QString &classes, const QString &dataAttributes, const QString &icon, const QString &text)
{
    return QStringLiteral("<button type=\"button\"") + attr(QStringLiteral("class"), classes) + dataAttributes + u'>' +
        buttonIconSvg(icon) + QStringLiteral("<span>") + escapeHtml(text) + QStringLiteral("</span></button>");
}

// A running project gets a stop button and, with a usable address, an open link. Any other status,
// "starting" and "error" included, gets one start or clone button, whose form depends on the
// missing dependencies.
QString actionsMarkup(const WorkspaceAgentOverviewProject &project, const OverviewLabels &labels)
{
    QString out;
    const bool running = project.status == QLatin1String("running");
    if (running) {
        out += button(QStringLiteral("btn btn-stop"),
                      attr(QStringLiteral("data-action"), QStringLiteral("stop")) +
                          attr(QStringLiteral("data-slug"), project.projectSlug) +
                          attr(QStringLiteral("data-id"), project.projectId),
                      QStringLiteral("stop"), labels.stop);
    } else {
        const QString icon = project.needsClone ? QStringLiteral("clone") : QStringLiteral("play");
        const QString text = project.needsClone ? labels.clone : labels.start;
        const QStringList missing = cleanedMissing(project.missingDependencies);
        // With tools missing the button keeps its icon and text but carries the action "missing",
        // along with the project name and the tools. It holds no slug or id, unlike the buttons
        // that start or stop a project.
        if (!missing.isEmpty()) {
            // The tools travel as a JSON array in one attribute, for example ["git","node"].
            // attr() turns the quotes into entities and the browser turns them back when the
            // attribute is read.
            OrderedJson tools = OrderedJson::array();
            for (const QString &name : missing)
                tools.append(OrderedJson(name));
            out += button(QStringLiteral("btn btn-start btn-unavailable"),
                          attr(QStringLiteral("data-action"), QStringLiteral("missing")) +
                              attr(QStringLiteral("data-name"), project.projectName) +
                              attr(QStringLiteral("data-tools"), QString::fromUtf8(tools.toCompact())),
                          icon, text);
        } else {
            out += button(QStringLiteral("btn btn-start"),
                          attr(QStringLiteral("data-action"), QStringLiteral("start")) +
                              attr(QStringLiteral("data-slug"), project.projectSlug) +
                              attr(QStringLiteral("data-id"), project.projectId) +
                              attr(QStringLiteral("data-needs-clone"),
                                   project.needsClone ? QStringLiteral("true") : QStringLiteral("false")) +
                              attr(QStringLiteral("data-name"), project.projectName),
                          icon, text);
        }
    }
    // A remote address that safeUrl() rejects only costs the project its open link; the stop
    // button remains.
    const QString href = safeUrl(project.remoteUrl);
    if (running && !href.isEmpty())
        out += QStringLiteral("<a class=\"btn btn-open\"") + attr(QStringLiteral("href"), href) +
            QStringLiteral(" target=\"_blank\" rel=\"noopener noreferrer\">") + buttonIconSvg(QStringLiteral("open")) +
            QStringLiteral("<span>") + escapeHtml(labels.open) + QStringLiteral("</span></a>");
    return out;
}

// Only these three statuses become class names. Others, "stopped" included, get the plain "status"
// class, so arbitrary status text cannot add classes to the element.
QString statusClass(const QString &status)
{
    if (status == QLatin1String("running") || status == QLatin1String("starting") || status == QLatin1String("error"))
        return QStringLiteral("status ") + status;
    return QStringLiteral("status");
}

QString projectCard(const WorkspaceAgentOverviewProject &project, const OverviewLabels &labels)
{
    QString out = QStringLiteral("<article class=\"card\"") +
        attr(QStringLiteral("data-project-id"), project.projectId) +
        attr(QStringLiteral("data-project-slug"), project.projectSlug) + u'>';
    out += QStringLiteral("<div class=\"card-head\">");
    // The initials are worked out even when there is an icon, because the image carries them as
    // its fallback. The slug steps in when the project name is blank.
    out += imageOrInitials(project.iconUrl.value_or(QString()),
                           projectInitials(project.projectName, project.projectSlug), QStringLiteral("project-icon"));
    out += QStringLiteral("<div class=\"card-text\"><h2 class=\"project-name\">") + escapeHtml(project.projectName) +
        QStringLiteral("</h2>");
    const QString description = project.description.trimmed();
    // A blank description leaves out the paragraph altogether, so no empty element takes up space
    // in the card.
    if (!description.isEmpty())
        out += QStringLiteral("<p class=\"project-description\">") + escapeHtml(description) + QStringLiteral("</p>");
    out += QStringLiteral("</div></div>");
    out += QStringLiteral("<div") + attr(QStringLiteral("class"), statusClass(project.status)) +
        QStringLiteral(" data-role=\"status\">") + escapeHtml(statusLabel(labels, project.status)) +
        QStringLiteral("</div>");
    out += QStringLiteral("<div class=\"actions\" data-role=\"actions\">") + actionsMarkup(project, labels) +
        QStringLiteral("</div>");
    out += QStringLiteral("</article>");
    return out;
}

QString hostBlock(const QString &hostName, OverviewOperatingSystem system, const OverviewLabels &labels)
{
    const QString key = operatingSystemKey(system);
    // The badge is a data URI supplied by the program and is not passed through safeUrl(), which
    // would reject its scheme.
    const QString badge = osBadgeDataUri(key);
    QString out = QStringLiteral("<div class=\"panel-block host-block\"") + attr(QStringLiteral("data-os"), key) + u'>';
    if (!badge.isEmpty())
        out += QStringLiteral("<img class=\"os-badge\" width=\"36\" height=\"36\" alt=\"\"") +
            attr(QStringLiteral("src"), badge) + u'>';
    else
        out += QStringLiteral("<span class=\"os-badge\"></span>");
    // The data-i18n attributes hold key names from labelsToJson(), tying the element to its label
    // in either language.
    out += QStringLiteral("<div class=\"panel-text\"><span class=\"panel-label\" data-i18n=\"hostLabel\">") +
        escapeHtml(labels.hostLabel) + QStringLiteral("</span><span class=\"panel-value\"") +
        attr(QStringLiteral("title"), hostName) + u'>' + escapeHtml(hostName) +
        QStringLiteral("</span><span class=\"panel-small\" data-role=\"os-label\">") +
        escapeHtml(osLabel(labels, system)) + QStringLiteral("</span></div></div>");
    return out;
}

// Joins the user, host and organization blocks, in that order, into one section. Each block is
// left out when it has nothing to show.
QString sessionPanel(const WorkspaceAgentOverviewContext &context, const QString &hostName,
                     OverviewOperatingSystem system, const OverviewLabels &labels)
{
    // hostBlock() expects a trimmed name that is not blank, so both are settled here; an empty
    // result then means there is no host to show.
    const QString host = hostName.trimmed().isEmpty() ? QString() : hostBlock(hostName.trimmed(), system, labels);
    const bool hasUser = context.hasUser();
    const bool hasOrganization = context.hasOrganization();
    // With no block at all the section itself is omitted, and the page holds no element with the
    // id sessionPanel.
    if (!hasUser && !hasOrganization && host.isEmpty())
        return {};
    QString user;
    if (hasUser) {
        const QString name = context.userName.trimmed();
        const QString email = context.userEmail.trimmed();
        user = QStringLiteral("<div class=\"panel-block user-block\">") +
            imageOrInitials(context.userAvatarUrl, userInitials(name, email), QStringLiteral("avatar")) +
            QStringLiteral("<div class=\"panel-text\"><span class=\"panel-label\" data-i18n=\"userLabel\">") +
            escapeHtml(labels.userLabel) + QStringLiteral("</span><span class=\"panel-value\">") + escapeHtml(name) +
            QStringLiteral("</span>");
        if (!email.isEmpty())
            user += QStringLiteral("<span class=\"panel-small\">") + escapeHtml(email) + QStringLiteral("</span>");
        user += QStringLiteral("</div></div>");
    }
    QString organization;
    if (hasOrganization) {
        const QString name = context.organizationName.trimmed();
        organization =
            QStringLiteral(
                "<div class=\"panel-block organization-block\"><div class=\"panel-text\"><span class=\"panel-label\" "
                "data-i18n=\"organizationLabel\">") +
            escapeHtml(labels.organizationLabel) + QStringLiteral("</span><span class=\"panel-value\">") +
            escapeHtml(name) + QStringLiteral("</span></div>") +
            imageOrInitials(context.organizationLogoUrl, projectInitials(name, QStringLiteral("org")),
                            QStringLiteral("logo")) +
            QStringLiteral("</div>");
    }
    // After the early return above, having neither user nor organization means the host block is
    // present.
    const bool hostOnly = !hasUser && !hasOrganization;
    return QStringLiteral("<section") +
        attr(QStringLiteral("class"),
             hostOnly ? QStringLiteral("session-panel host-only") : QStringLiteral("session-panel")) +
        QStringLiteral(" id=\"sessionPanel\">") + user + host + organization + QStringLiteral("</section>");
}

// Puts each button icon into an inert template element with an id such as "icon-stop", from which
// it can be cloned without rebuilding the SVG. The four names are the ones actionsMarkup() uses,
// so an icon added there belongs in this list too.
QString iconTemplates()
{
    QString out;
    for (const char *name : {"stop", "open", "clone", "play"})
        out += QStringLiteral("<template id=\"icon-") + QLatin1String(name) + QStringLiteral("\">") +
            buttonIconSvg(QLatin1String(name)) + QStringLiteral("</template>");
    return out;
}

// Collects what the script needs: both label sets for switching language, the German texts that
// match the markup as first sent, and the settings for storage and polling.
OrderedJson pageData(const QList<WorkspaceAgentOverviewProject> &projects, std::chrono::milliseconds pollInterval)
{
    const OverviewLabels &de = germanOverviewLabels();
    OrderedJson labels = OrderedJson::object();
    labels.insert(QStringLiteral("de"), labelsToJson(de));
    labels.insert(QStringLiteral("en"), labelsToJson(englishOverviewLabels()));
    const OrderedJson german = labelsToJson(de);
    OrderedJson buttons = OrderedJson::object();
    // These four labels sit at the top level of the label object, so they are copied into a group
    // of their own, while "actions" and "statuses" are already groups.
    for (const char *key : {"start", "clone", "stop", "open"})
        buttons.insert(QLatin1String(key), german.value(QLatin1String(key)));
    OrderedJson data = OrderedJson::object();
    data.insert(QStringLiteral("labels"), labels);
    data.insert(QStringLiteral("actions"), german.value(QStringLiteral("actions")));
    data.insert(QStringLiteral("buttons"), buttons);
    data.insert(QStringLiteral("statuses"), german.value(QStringLiteral("statuses")));
    data.insert(QStringLiteral("storageKey"), OrderedJson(overview_page_names::languageStorageKey));
    data.insert(QStringLiteral("pollIntervalMs"), OrderedJson(static_cast<qint64>(pollInterval.count())));
    // The project list is serialized first and then stored as a string, so the data holds JSON
    // text inside JSON. It comes from the same list as the cards and describes the state the page
    // was rendered with.
    data.insert(QStringLiteral("snapshot"),
                OrderedJson(QString::fromUtf8(WorkspaceAgentOverviewProject::listToJson(projects).toCompact())));
    return data;
}

} // namespace

QString buildWorkspaceAgentOverviewHtml(const WorkspaceAgentOverviewContext &context, const QString &hostName,
                                        const QList<WorkspaceAgentOverviewProject> &projects, const QString &nonce,
                                        OverviewOperatingSystem system, std::chrono::milliseconds pollInterval)
{
    // The document is always rendered in German, matching the lang attribute below.
    const OverviewLabels &labels = germanOverviewLabels();
    const QString icon = pageIconDataUri();
    const QString nonceAttr = attr(QStringLiteral("nonce"), nonce);
    QString html;
    // A starting size of 65536 characters to avoid repeated reallocation while appending; longer
    // pages simply grow the string.
    html.reserve(64 * 1024);
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                           "<meta name=\"color-scheme\" content=\"light dark\"><title>") +
        escapeHtml(labels.title) + QStringLiteral("</title><link rel=\"icon\" type=\"image/png\"") +
        attr(QStringLiteral("href"), icon) + QStringLiteral("><link rel=\"apple-touch-icon\"") +
        attr(QStringLiteral("href"), icon) + QStringLiteral("><style") + nonceAttr + u'>' +
        QLatin1String(kOverviewStyleSheet) + QStringLiteral("</style></head><body><main class=\"page\">");
    html += QStringLiteral("<header class=\"intro\"><h1 id=\"page-title\">") + escapeHtml(labels.title) +
        QStringLiteral("</h1><p id=\"page-subtitle\">") + escapeHtml(labels.subtitle) + QStringLiteral("</p></header>");
    html += QStringLiteral("<section id=\"projects\" class=\"projects\">");
    // The notice sits inside the projects section, which is written even when the list is empty.
    if (projects.isEmpty())
        html += QStringLiteral("<p class=\"empty\" data-i18n=\"emptyProjects\">") + escapeHtml(labels.emptyProjects) +
            QStringLiteral("</p>");
    for (const WorkspaceAgentOverviewProject &project : projects)
        html += projectCard(project, labels);
    // Starts out empty; being a polite live region, text placed in it later is announced by screen
    // readers.
    html += QStringLiteral("</section><p id=\"message\" class=\"message\" aria-live=\"polite\"></p>");
    html += sessionPanel(context, hostName, system, labels);
    html += QStringLiteral("</main>");
    // Both dialogs are sent hidden and with empty headings and texts, so they have to be filled
    // before they are shown.
    html += QStringLiteral("<div id=\"loadingOverlay\" class=\"overlay\" role=\"dialog\" aria-modal=\"true\" "
                           "aria-labelledby=\"loadingTitle\" hidden><div class=\"dialog\"><div class=\"spinner\"></div>"
                           "<h2 id=\"loadingTitle\"></h2><p id=\"loadingMessage\"></p></div></div>");
    html += QStringLiteral(
        "<div id=\"missingOverlay\" class=\"overlay top\" role=\"dialog\" aria-modal=\"true\" "
        "aria-labelledby=\"missingTitle\" hidden><div class=\"dialog\"><div class=\"dialog-head\">"
        "<h2 id=\"missingTitle\"></h2><button type=\"button\" id=\"missingClose\" class=\"close\" "
        "aria-label=\"Close\">&times;</button></div><p id=\"missingBody\"></p><ul id=\"missingToolList\"></ul>"
        "</div></div>");
    html += iconTemplates();
    // The data has to be declared ahead of the script text that follows in the same element,
    // because a const cannot be read before its declaration has run. The element comes last in the
    // body, so all the markup above already exists when it runs.
    html += QStringLiteral("<script") + nonceAttr + QStringLiteral(">const OVERVIEW_DATA = ") +
        scriptJson(pageData(projects, pollInterval)) + QStringLiteral(";\n") + QLatin1String(kOverviewScript) +
        QStringLiteral("</script></body></html>\n");
    return html;
}

} // namespace remote
