#pragma once

#include <QString>
#include <QStringList>

#include <exception>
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

// A program that could not be started or did not finish: which one, with what, and the
// system's error code.
class ProcessError : public AppError
{
public:
    ProcessError(QString executable, QStringList arguments, const QString &message, int errorCode)
        : AppError(message)
        , m_executable(std::move(executable))
        , m_arguments(std::move(arguments))
        , m_errorCode(errorCode)
    {
    }

    const QString &executable() const { return m_executable; }
    const QStringList &arguments() const { return m_arguments; }
    int errorCode() const { return m_errorCode; }

private:
    QString m_executable;
    QStringList m_arguments;
    int m_errorCode;
};

// The text of a caught failure, for an error text, a failure event or a log line: an AppError's
// message(), anything else's what() read as UTF-8. UTF-8 and not the local 8-bit encoding:
// our own failures and the libraries we throw through (Qt's toStdString, the JSON library)
// produce UTF-8, and on Windows the ANSI code page would garble every non-ASCII path and name.
QString errorText(const std::exception &error);

// The same for what a `catch (...)` holds; an object that is no std::exception (or none at
// all) is "unknown error".
QString errorText(std::exception_ptr error);

} // namespace platform
