/*
 * Turns a caught error or a log record into an ErrorReport, and a printed stack trace into frames.
 * Messages and trace lines pass through withoutUrlSecrets() and are then cut to a fixed length.
 * Both describe() overloads leave frames, handled and mechanism at their defaults for the caller
 * to set.
 */
#include "core/crash/error_report.h"

#include "core/crash/report_scrubber.h"
#include "core/logger.h"
#include "platform/app_error.h"
#include "platform/lone_surrogates.h"

#include <QRegularExpression>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace core::crash {

namespace {
constexpr qsizetype maxTextLength = 4096;
constexpr qsizetype maxFrames = 64;

QString bounded(QString text)
{
    if (text.size() > maxTextLength)
        text.truncate(maxTextLength);
    return text;
}
} // namespace

QString typeName(const std::type_info &type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                      std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}

ErrorReport describe(std::exception_ptr error)
{
    ErrorReport report;
    report.origin = error;
    if (!error) {
        report.type = QStringLiteral("Error");
        return report;
    }
    try {
        // Rethrowing gives access to the object; typeid on the reference then names its dynamic
        // type, not std::exception.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        report.type = typeName(typeid(e));
        report.value = platform::errorText(e);
    } catch (...) {
        // The type can be asked for only while the handler runs. After `throw 42` the type is
        // "int" and the value stays empty.
        const std::type_info *type = abi::__cxa_current_exception_type();
        report.type = type ? typeName(*type) : QStringLiteral("Error");
    }
    // URLs are cleaned before the cut: a cut ahead of the "@" would leave "user:pw" looking like a
    // host.
    report.value = bounded(withoutUrlSecrets(report.value));
    return report;
}

ErrorReport describe(const LogRecord &record)
{
    // An exception object wins over the record's own type and text; without one, origin stays
    // null.
    ErrorReport report = record.exception ? describe(record.exception) : ErrorReport{};
    if (!record.exception) {
        report.type = record.errorType ? typeName(*record.errorType) : QStringLiteral("Error");
        report.value = bounded(withoutUrlSecrets(record.error.value_or(QString())));
    }
    return report;
}

QList<StackFrame> stackFromText(const QString &trace)
{
    QList<StackFrame> frames;
    const QStringList lines = trace.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend() && frames.size() < maxFrames; ++it) {
        // A line of blanks or a lone carriage return survives SkipEmptyParts and becomes empty
        // only here.
        const QString line = it->trimmed();
        if (!line.isEmpty())
            frames.append(StackFrame{bounded(withoutUrlSecrets(line)), {}, 0});
    }
    return frames;
}

QString withoutUrlSecrets(const QString &text)
{
    // scheme://[user[:password]@]rest-up-to-a-blank-or-quote
    static const QRegularExpression url(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)([^\s"'<>]*))"));
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    return replaceEach(platform::withLoneSurrogatesReplaced(text), url, [](const QRegularExpressionMatch &match) {
        QString rest = match.captured(2);
        // The query goes first, so that an "@" inside it is not taken for the end of the user
        // part.
        const qsizetype cut = rest.indexOf(queryOrFragment);
        if (cut >= 0)
            rest.truncate(cut);
        const qsizetype pathStart = rest.indexOf(QLatin1Char('/'));
        // Only an "@" before the first slash counts, so "host/@scope" stays whole. The last one is
        // used: "u:p@ss@host/a" becomes "host/a".
        const qsizetype at = rest.left(pathStart < 0 ? rest.size() : pathStart).lastIndexOf(QLatin1Char('@'));
        if (at >= 0)
            rest.remove(0, at + 1);
        return match.captured(1) + rest;
    });
}

} // namespace core::crash
