/*
 * Turns the backend's parsed JSON answers into plain value objects for the signed-in user,
 * organizations, projects, repositories to clone, the git token and the GitLab addresses. Each
 * fromJson fills a local object through the JsonRead helpers and returns it at the end, so a read
 * that throws leaves the caller without a half-filled result. Reads whose result is dropped are
 * there only as type checks. The clone payload builds its entries through ProjectCloneRepository,
 * whose path method then combines a repository with a group path given by the caller.
 */
#include "core/models/auth_models.h"

#include "core/models/iso_date_time.h"
#include "core/models/json_read.h"

namespace core {

namespace {

// Reads `key`, and `fallbackKey` only when `key` is missing or null; both are type-checked
// as optional strings.
std::optional<QString> optionalStringWithFallback(const platform::OrderedJson &json, const QString &key,
                                                  const QString &fallbackKey)
{
    // The test is for presence, not content: an optional that holds an empty string is returned as
    // it is and the fallback is not consulted.
    if (auto value = JsonRead::optionalString(json, key))
        return value;
    return JsonRead::optionalString(json, fallbackKey);
}

// Keeps absent and blank apart: no value stays no value, while a value of only spaces becomes a
// present, empty string. Callers that treat blank as missing must test for both.
std::optional<QString> trimmed(std::optional<QString> value)
{
    if (value)
        *value = value->trimmed();
    return value;
}

QDateTime epochAsLocalTime()
{
    return QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
}

} // namespace

AuthenticatedUser AuthenticatedUser::fromJson(const platform::OrderedJson &json)
{
    AuthenticatedUser user;
    user.email = JsonRead::requireString(json, QStringLiteral("email"));
    user.name = JsonRead::requireString(json, QStringLiteral("name"));
    user.avatarUrl = optionalStringWithFallback(json, QStringLiteral("avatar_url"), QStringLiteral("avatarUrl"));

    // The backend's other account facts are not kept, but an answer that gets their types
    // wrong is not trusted either.
    JsonRead::requireString(json, QStringLiteral("id"));
    JsonRead::requireString(json, QStringLiteral("username"));
    optionalStringWithFallback(json, QStringLiteral("gitlabTokenGitPreview"), QStringLiteral("gitAccessTokenPreview"));
    optionalStringWithFallback(json, QStringLiteral("gitlabUsername"), QStringLiteral("username"));
    optionalStringWithFallback(json, QStringLiteral("gitlabTokenGit"), QStringLiteral("gitAccessToken"));
    if (!JsonRead::optionalBool(json, QStringLiteral("hasGitlabTokenGit")))
        JsonRead::optionalBool(json, QStringLiteral("hasGitAccessToken"));
    return user;
}

UserOrganization UserOrganization::fromJson(const platform::OrderedJson &json)
{
    UserOrganization organization;
    organization.id = JsonRead::requireString(json, QStringLiteral("id"));
    organization.name = JsonRead::requireString(json, QStringLiteral("name"));
    organization.slug = JsonRead::requireString(json, QStringLiteral("slug"));
    organization.role = JsonRead::requireString(json, QStringLiteral("role"));
    organization.projectCount = JsonRead::optionalInt(json, QStringLiteral("projectCount")).value_or(0);
    organization.logoUrl = JsonRead::optionalString(json, QStringLiteral("logoUrl"));
    JsonRead::optionalString(json, QStringLiteral("description"));
    return organization;
}

// The returned object carries nothing from the JSON; the call matters only for the type checks on
// the two fields.
UserProjectRepositoryMeta UserProjectRepositoryMeta::fromJson(const platform::OrderedJson &json)
{
    JsonRead::optionalString(json, QStringLiteral("type"));
    JsonRead::optionalString(json, QStringLiteral("name"));
    return {};
}

UserProject UserProject::fromJson(const platform::OrderedJson &json)
{
    UserProject project;
    project.id = JsonRead::requireString(json, QStringLiteral("id"));
    project.name = JsonRead::requireString(json, QStringLiteral("name"));
    project.slug = JsonRead::requireString(json, QStringLiteral("slug"));
    project.description = JsonRead::optionalString(json, QStringLiteral("description")).value_or(QString());
    project.gitlabGroupPath = JsonRead::optionalString(json, QStringLiteral("gitlabGroupPath")).value_or(QString());
    project.accessLevel = JsonRead::optionalString(json, QStringLiteral("accessLevel"));
    const auto createdAt = JsonRead::optionalString(json, QStringLiteral("createdAt"));
    // An absent text and an unparsable one both end as no value here, so a bad date does not cost
    // the project; the next line gives both the epoch.
    const auto parsed = createdAt ? parseIsoDateTime(*createdAt) : std::nullopt;
    project.createdAt = parsed ? *parsed : epochAsLocalTime();
    project.iconUrl = JsonRead::optionalString(json, QStringLiteral("iconUrl"));

    // The entries are checked and then dropped, as the project keeps no repository list. Elements
    // that are not objects are passed over.
    if (const auto repositories = JsonRead::optionalList(json, QStringLiteral("repositories"))) {
        for (const platform::OrderedJson &entry : repositories->elements()) {
            if (entry.isObject())
                UserProjectRepositoryMeta::fromJson(entry);
        }
    }
    return project;
}

bool ProjectCloneRepository::isComponent() const
{
    // Exact, case-sensitive match: "component" counts, "Component" does not. Surrounding spaces do
    // no harm after fromJson, which trims the source.
    return source == QLatin1String("component");
}

// Picks the first usable of three forms: the explicit path, group plus name, the bare name. With
// no gitlabPath, group "acme/shop" and name "api" give "acme/shop/api"; with a blank group the
// result is "api".
QString ProjectCloneRepository::gitlabRepositoryPath(const QString &groupPath) const
{
    if (gitlabPath) {
        const QString path = gitlabPath->trimmed();
        // fromJson can leave a present but empty path, so having a value is not enough; a blank
        // one must fall through to the group form.
        if (!path.isEmpty())
            return path;
    }
    const QString group = groupPath.trimmed();
    if (!group.isEmpty())
        return group + u'/' + name;
    return name;
}

ProjectCloneRepository ProjectCloneRepository::fromJson(const platform::OrderedJson &json)
{
    ProjectCloneRepository repository;
    repository.name = JsonRead::optionalString(json, QStringLiteral("name")).value_or(QString()).trimmed();
    repository.source = JsonRead::optionalString(json, QStringLiteral("source")).value_or(QString()).trimmed();
    repository.gitlabPath = trimmed(JsonRead::optionalString(json, QStringLiteral("gitlabPath")));
    repository.componentType = trimmed(JsonRead::optionalString(json, QStringLiteral("componentType")));
    repository.techStack = trimmed(JsonRead::optionalString(json, QStringLiteral("techStack")));
    repository.readAccessScope = trimmed(JsonRead::optionalString(json, QStringLiteral("readAccessScope")));
    return repository;
}

ProjectCloneRepositoriesPayload ProjectCloneRepositoriesPayload::fromJson(const platform::OrderedJson &json)
{
    ProjectCloneRepositoriesPayload payload;
    payload.gitlabGroupPath =
        JsonRead::optionalString(json, QStringLiteral("gitlabGroupPath")).value_or(QString()).trimmed();
    JsonRead::optionalString(json, QStringLiteral("organizationId"));
    JsonRead::optionalString(json, QStringLiteral("projectId"));

    // Unlike the other lists, a "repositories" of the wrong type is no failure: there is
    // simply nothing to clone.
    const platform::OrderedJson repositories = json.value(QStringLiteral("repositories"));
    if (repositories.isArray()) {
        for (const platform::OrderedJson &entry : repositories.elements()) {
            if (!entry.isObject())
                continue;
            ProjectCloneRepository repository = ProjectCloneRepository::fromJson(entry);
            // The name is already trimmed, so one that was missing or only spaces is dropped here
            // too. Without this, gitlabRepositoryPath could yield a path ending in a bare slash,
            // such as "acme/shop/".
            if (!repository.name.isEmpty())
                payload.repositories.append(std::move(repository));
        }
    }
    return payload;
}

NativeAppGitTokenResult NativeAppGitTokenResult::fromJson(const platform::OrderedJson &json)
{
    NativeAppGitTokenResult result;
    result.patName = JsonRead::optionalString(json, QStringLiteral("patName")).value_or(QString());
    // The default applies only when the answer gives no action. The token below stays optional
    // instead, so callers can tell that none was sent.
    result.action = JsonRead::optionalString(json, QStringLiteral("action")).value_or(QStringLiteral("unchanged"));
    result.token = JsonRead::optionalString(json, QStringLiteral("token"));
    JsonRead::optionalBool(json, QStringLiteral("patExists"));
    return result;
}

GitlabPublicConfig GitlabPublicConfig::fromJson(const platform::OrderedJson &json)
{
    GitlabPublicConfig config;
    config.webOrigin = JsonRead::optionalString(json, QStringLiteral("webOrigin")).value_or(QString()).trimmed();
    config.apiBaseUrl = JsonRead::optionalString(json, QStringLiteral("apiBaseUrl")).value_or(QString()).trimmed();
    return config;
}

GitlabPublicConfig GitlabPublicConfig::fromApiBaseUrl(const QString &apiBaseUrl)
{
    static const QString kApiSuffix = QStringLiteral("/api/v4");
    GitlabPublicConfig config;
    config.apiBaseUrl = apiBaseUrl;
    // The suffix is cut only from the very end, with case respected: "host/api/v4" has 11
    // characters, less 7 leaves "host". An address without that ending, an empty one included,
    // serves unchanged as the web origin.
    config.webOrigin = config.apiBaseUrl.endsWith(kApiSuffix)
        ? config.apiBaseUrl.left(config.apiBaseUrl.size() - kApiSuffix.size())
        : config.apiBaseUrl;
    return config;
}

} // namespace core
