#pragma once

#include <QString>

#include <stdexcept>

// Backend answers and cached records are read strictly. The two failures are kept apart from
// BackendRequestException so that callers can tell "the server refused" from "the server
// answered something we cannot read".

// A value of the wrong JSON type, or a missing required value. The message names the key.
class JsonTypeError : public std::runtime_error
{
public:
    explicit JsonTypeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }

    QString message() const { return QString::fromStdString(what()); }
};

// Text that does not decode as JSON at all.
class JsonFormatError : public std::runtime_error
{
public:
    explicit JsonFormatError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }

    QString message() const { return QString::fromStdString(what()); }
};
