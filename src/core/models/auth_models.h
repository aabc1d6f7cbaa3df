#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string>

// What the backend says about the signed-in developer. Every fromJson reads one decoded JSON
// object strictly (see json_read.h) and throws JsonTypeError on a missing required string or
// a value of the wrong JSON type; keys it does not name are ignored. The values are plain
// structs that nobody changes after parsing; share them as const.

struct AuthenticatedUser
{
    QString email;
    QString name;
    std::optional<QString> avatarUrl;

    static AuthenticatedUser fromJson(const QJsonObject &json);
};

struct UserOrganization
{
    QString id;
    QString name;
    QString slug;
    QString role;
    qint64 projectCount = 0;
    std::optional<QString> logoUrl;

    static UserOrganization fromJson(const QJsonObject &json);
};

// Only checked for its JSON types; the project list needs nothing of it.
struct UserProjectRepositoryMeta
{
    static UserProjectRepositoryMeta fromJson(const QJsonObject &json);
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

    static UserProject fromJson(const QJsonObject &json);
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

    static ProjectCloneRepository fromJson(const QJsonObject &json);
};

struct ProjectCloneRepositoriesPayload
{
    QString gitlabGroupPath;
    QList<ProjectCloneRepository> repositories;

    static ProjectCloneRepositoriesPayload fromJson(const QJsonObject &json);
};

struct NativeAppGitTokenResult
{
    QString patName;
    QString action = QStringLiteral("unchanged");
    std::optional<QString> token;

    static NativeAppGitTokenResult fromJson(const QJsonObject &json);
};

struct GitlabPublicConfig
{
    QString webOrigin;
    QString apiBaseUrl;

    bool isValid() const { return !webOrigin.isEmpty() && !apiBaseUrl.isEmpty(); }

    static GitlabPublicConfig fromJson(const QJsonObject &json);
    // From the compiled-in GitLab API URL; throws StateError when that is not configured.
    static GitlabPublicConfig fromEnv();
};

// A failed backend request. `message` is what the screens show; `statusCode` is the HTTP
// status when the failure came from an answer's status.
class BackendRequestException : public std::exception
{
public:
    explicit BackendRequestException(QString message, std::optional<int> statusCode = std::nullopt)
        : m_message(std::move(message))
        , m_statusCode(statusCode)
        , m_what(m_message.toStdString())
    {
    }

    const QString &message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::string m_what;
};
