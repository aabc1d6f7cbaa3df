#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// The one base of the app's own failures. Service boundaries catch this type and turn it into
// null, false, a failure event or an error text; `message()` is the text a screen may show.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace platform
