/*
 * Converts tool status records to and from their cached JSON, builds web links for a project and
 * answers small questions about the workspace structs. Reading goes through JsonRead, so absent
 * keys fall back to defaults while wrong types throw; metadata is the lenient exception and turns
 * whatever it finds into text. The link builders clean their parts first and return nothing if one
 * is blank.
 */
#include "core/models/workspace_models.h"

#include "core/models/auth_models.h"
#include "core/models/json_errors.h"
#include "core/models/json_read.h"
#include "core/models/tool_status_names.h"
#include "platform/ordered_json.h"

#include <cmath>

namespace core {

namespace {

// The one spelling that counts as set in metadata. JSON booleans are turned into the same text, so
// a cached true and a cached "true" both flag an update.
const QString kTrue = QStringLiteral("true");

// Cached metadata was written as strings, but a hand-edited or older cache may hold other
// JSON values; they are kept in their JSON text.
QString metadataText(const platform::OrderedJson &value)
{
    using Type = platform::OrderedJson::Type;
    switch (value.type()) {
    case Type::string:
        return value.toString();
    case Type::boolean:
        return value.toBool() ? kTrue : QStringLiteral("false");
    case Type::integer:
        return QString::number(value.toInteger());
    case Type::floatingPoint: {
        // A whole number stays in plain digits (100000, not "1e+05" or "100000.0").
        const double number = value.toDouble();
        // The bound is 2^53; below it a double holds whole numbers exactly, so the cast loses
        // nothing. 2.5 fails the first test and keeps its JSON text.
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        return QString::fromUtf8(value.toCompact());
    }
    case Type::array:
    case Type::object:
        return QString::fromUtf8(value.toCompact());
    case Type::null:
        break;
    }
    // A JSON null leaves the switch and is kept as the text "null", so its key stays in the map.
    return QStringLiteral("null");
}

QString stringOrEmpty(const platform::OrderedJson &json, const QString &key)
{
    return JsonRead::optionalString(json, key).value_or(QString());
}

// Trimmed, then every trailing "/" dropped, so "https://x//" and " https://x " agree.
QString normalisedOrigin(const QString &webOrigin)
{
    // Blanks go first, since one after the last "/" would hide it from the loop. An origin of only
    // slashes ends up empty, which the link builders treat as missing.
    QString origin = webOrigin.trimmed();
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin;
}

} // namespace

// A missing key reads as an empty string and so counts as no update; "True" or "1" does not count
// either.
bool DeveloperToolStatus::hasUpdateAvailable() const
{
    return metadata.value(tool_status_names::cvUpdateKey) == kTrue ||
        metadata.value(tool_status_names::extensionUpdateKey) == kTrue;
}

// The insertion order here is the key order of the record, so moving a line changes the written
// form.
platform::OrderedJson DeveloperToolStatus::toOrderedJson() const
{
    platform::OrderedJson json = platform::OrderedJson::object();
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("executable"), executable);
    json.insert(QStringLiteral("category"), valueName(category));
    json.insert(QStringLiteral("installLabel"), installLabel);
    json.insert(QStringLiteral("installed"), installed);
    json.insert(QStringLiteral("versionLabel"), versionLabel);
    json.insert(QStringLiteral("installHint"), installHint);
    json.insert(QStringLiteral("required"), required);
    json.insert(QStringLiteral("installEnabled"), installEnabled);
    // Left out when unset, while a set but empty string is written; reading back keeps the two
    // apart.
    if (executablePath)
        json.insert(QStringLiteral("executablePath"), *executablePath);
    if (infoText)
        json.insert(QStringLiteral("infoText"), *infoText);
    json.insert(QStringLiteral("needsAttention"), needsAttention);
    // An empty map writes no key at all, and fromJson turns that back into an empty map. QMap
    // iterates in key order, so equal maps give equal output.
    if (!metadata.isEmpty()) {
        platform::OrderedJson entries = platform::OrderedJson::object();
        for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it)
            entries.insert(it.key(), it.value());
        json.insert(QStringLiteral("metadata"), entries);
    }
    return json;
}

QJsonObject DeveloperToolStatus::toJson() const
{
    return toOrderedJson().toQJsonValue().toObject();
}

DeveloperToolStatus DeveloperToolStatus::fromJson(const platform::OrderedJson &json)
{
    // Looking up keys in a non-object finds nothing, so without this check a list would pass as a
    // record full of defaults.
    if (!json.isObject())
        throw JsonTypeError(QStringLiteral("A tool status record must be a JSON object"));
    DeveloperToolStatus status;
    status.name = stringOrEmpty(json, QStringLiteral("name"));
    status.executable = stringOrEmpty(json, QStringLiteral("executable"));
    status.installLabel = stringOrEmpty(json, QStringLiteral("installLabel"));
    status.versionLabel = stringOrEmpty(json, QStringLiteral("versionLabel"));
    status.installHint = stringOrEmpty(json, QStringLiteral("installHint"));
    // An unknown name falls back to system, but a category that is not a string still throws.
    status.category = developerToolCategoryFromName(stringOrEmpty(json, QStringLiteral("category")))
                          .value_or(DeveloperToolCategory::system);
    status.installed = JsonRead::optionalBool(json, QStringLiteral("installed")).value_or(false);
    status.required = JsonRead::optionalBool(json, QStringLiteral("required")).value_or(false);
    status.needsAttention = JsonRead::optionalBool(json, QStringLiteral("needsAttention")).value_or(false);
    // The only flag that defaults to true, as in the struct: a record without the key stays
    // installable.
    status.installEnabled = JsonRead::optionalBool(json, QStringLiteral("installEnabled")).value_or(true);
    status.executablePath = JsonRead::optionalString(json, QStringLiteral("executablePath"));
    status.infoText = JsonRead::optionalString(json, QStringLiteral("infoText"));

    // Read without JsonRead: metadata that is absent or not an object leaves the map empty instead
    // of throwing.
    const platform::OrderedJson metadata = json.value(QStringLiteral("metadata"));
    if (metadata.isObject()) {
        for (const platform::OrderedJson::Member &entry : metadata.members())
            status.metadata.insert(entry.key, metadataText(entry.value));
    }
    return status;
}

// Filled by position. The last two fields have the same type, so swapping them here or in the
// struct would still compile.
ProjectComponentDescriptor ProjectComponentDescriptor::fromCloneRepository(const ProjectCloneRepository &repository)
{
    return {repository.name, repository.componentType, repository.techStack};
}

std::optional<QString> WorkspaceProject::applicationCorvaneDashboardUrl(const QString &webOrigin) const
{
    const QString origin = normalisedOrigin(webOrigin);
    const QString projectId = id.trimmed();
    if (origin.isEmpty() || projectId.isEmpty())
        return std::nullopt;
    return origin + QStringLiteral("/projects/") + projectId;
}

std::optional<QString> WorkspaceProject::gitlabOrganizationDashboardUrl(const QString &webOrigin) const
{
    const QString origin = normalisedOrigin(webOrigin);
    const QString groupPath = gitlabGroupPath.trimmed();
    if (origin.isEmpty() || groupPath.isEmpty())
        return std::nullopt;
    return origin + u'/' + groupPath;
}

std::optional<QString> WorkspaceProject::gitlabRepositoryBrowserUrl(const QString &webOrigin,
                                                                    const QString &repositoryPath) const
{
    const QString origin = normalisedOrigin(webOrigin);
    const QString groupPath = gitlabGroupPath.trimmed();
    const QString path = repositoryPath.trimmed();
    if (origin.isEmpty() || groupPath.isEmpty() || path.isEmpty())
        return std::nullopt;
    return origin + u'/' + groupPath + u'/' + path;
}

// Returns a copy of the first tool whose id matches exactly, case included.
std::optional<DeveloperToolStatus> DeveloperWorkspaceSnapshot::toolByExecutable(const QString &executable) const
{
    for (const DeveloperToolStatus &tool : tools) {
        if (tool.executable == executable)
            return tool;
    }
    return std::nullopt;
}

// Blanks alone do not count as a name or an email; the stored values themselves are left
// untrimmed.
bool GitIdentity::isConfigured() const
{
    return !name.trimmed().isEmpty() && !email.trimmed().isEmpty();
}

} // namespace core
