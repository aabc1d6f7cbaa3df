#pragma once

#include <QString>

#include <stdexcept>

// The app was asked for something its current state cannot give, such as a build-time
// setting that the build left unconfigured.
class StateError : public std::runtime_error
{
public:
    explicit StateError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }

    QString message() const { return QString::fromStdString(what()); }
};
