#pragma once

#include "platform/app_error.h"

#include <QString>
#include <optional>

namespace core {

// A failed backend request that the backend (or the identity provider) answered: `message` is
// what the screens show; `statusCode` is the HTTP status when the failure came from an
// answer's status.
class BackendRequestException : public platform::AppError
{
public:
    explicit BackendRequestException(const QString &message, std::optional<int> statusCode = std::nullopt)
        : platform::AppError(message)
        , m_statusCode(statusCode)
    {
    }

    std::optional<int> statusCode() const { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};

// The HTTP client failed before an answer arrived: no connection, a broken one, a time-out,
// or a redirect of a secret-carrying request to another origin. Distinct from
// BackendRequestException, which stands for an answer the backend gave.
class BackendConnectionError : public platform::AppError
{
public:
    enum class Kind { connection, timeout, redirectRefused };

    BackendConnectionError(Kind kind, const QString &message)
        : platform::AppError(message)
        , m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace core
