#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <typeinfo>

namespace core {
struct LogRecord;
} // namespace core

namespace core::crash {

struct StackFrame
{
    QString function; // demangled where the platform names it, else empty
    QString module; // file name of the executable or library, without its folder
    quint64 address = 0; // instruction address, 0 when the frame came as text
};

// What one report says about one error; nothing else about the app or the user goes in.
struct ErrorReport
{
    QString type;
    QString value;
    QList<StackFrame> frames; // outermost caller first, the failing frame last
    bool handled = true; // false when no code of the app caught the error
    QString mechanism = QStringLiteral("logger");
    // Identity of the error object, so that one error reported on two paths goes out once.
    std::exception_ptr origin;
};

// Type and message of an error object; an unknown kind of object still gets a type name.
ErrorReport describe(std::exception_ptr error);
ErrorReport describe(const LogRecord &record);

// The readable name of a type ("platform::AppError").
QString typeName(const std::type_info &type);

// The calling thread's stack, outermost first, without the innermost `skip` frames.
QList<StackFrame> currentStack(int skip = 0);
// A stack trace the app was given as text: one frame per non-empty line, outermost last in
// the text as printed traces go, so the order is turned round.
QList<StackFrame> stackFromText(const QString &trace);

// `text` with every URL's query, fragment and user part removed: those are where tokens,
// codes and passwords travel.
QString withoutUrlSecrets(const QString &text);

} // namespace core::crash
