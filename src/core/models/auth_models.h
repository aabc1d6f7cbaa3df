#pragma once

#include "platform/ordered_json.h"
#include <QDateTime>

#include <QList>
#include <QString>

#include <optional>

namespace core {

// What the backend says about the signed-in developer. Every fromJson reads one decoded JSON
// object strictly (see json_read.h) and throws JsonTypeError on a missing required string or
// a value of the wrong JSON type; keys it does not name are ignored. The values are plain
// structs that nobody changes after parsing; share them as const.

struct AuthenticatedUser
{
    QString email;
    QString name;
    std::optional<QString> avatarUrl;

    static AuthenticatedUser fromJson(const platform::OrderedJson &json);
};

struct UserOrganization
{
    QString id;
    QString name;
    QString slug;
    QString role;
    qint64 projectCount = 0;
    std::optional<QString> logoUrl;

    static UserOrganization fromJson(const platform::OrderedJson &json);
};

// Only checked for its JSON types; the project list needs nothing of it.
struct UserProjectRepositoryMeta
{
    static UserProjectRepositoryMeta fromJson(const platform::OrderedJson &json);
};

struct UserProject
{
    QString id;
    QString name;
    QString slug;
    QString description;
    QString gitlabGroupPath;
    std::optional<QString> accessLevel;
    // UTC when the text carried "Z" or an offset, local time otherwise; the epoch (as local
    // time) when the backend sent none or an unreadable one.
    QDateTime createdAt;
    std::optional<QString> iconUrl;

    static UserProject fromJson(const platform::OrderedJson &json);
};

struct ProjectCloneRepository
{
    QString name;
    QString source;
    std::optional<QString> gitlabPath;
    std::optional<QString> componentType;
    std::optional<QString> techStack;
    std::optional<QString> readAccessScope;

    bool isComponent() const;
    // The repository's path in the service GitLab, given the project's group path.
    QString gitlabRepositoryPath(const QString &groupPath) const;

    static ProjectCloneRepository fromJson(const platform::OrderedJson &json);
};

struct ProjectCloneRepositoriesPayload
{
    QString gitlabGroupPath;
    QList<ProjectCloneRepository> repositories;

    static ProjectCloneRepositoriesPayload fromJson(const platform::OrderedJson &json);
};

struct NativeAppGitTokenResult
{
    QString patName;
    QString action = QStringLiteral("unchanged");
    std::optional<QString> token;

    static NativeAppGitTokenResult fromJson(const platform::OrderedJson &json);
};

struct GitlabPublicConfig
{
    QString webOrigin;
    QString apiBaseUrl;

    bool isValid() const { return !webOrigin.isEmpty() && !apiBaseUrl.isEmpty(); }

    static GitlabPublicConfig fromJson(const platform::OrderedJson &json);
    // From the GitLab API base URL (the build-time setting, read by the caller): the web
    // origin is that URL without a trailing "/api/v4".
    static GitlabPublicConfig fromApiBaseUrl(const QString &apiBaseUrl);
};

} // namespace core
