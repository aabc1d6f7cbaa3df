/*
 * Turns one described error into the bytes of a crash report: buildEvent() lays the error out as a
 * JSON object, and buildEnvelope() serialises that object and frames it for sending. Both builders
 * need the same id from newEventId(), because it stands in the event and in the envelope header
 * and nothing here compares the two. Texts go in as they are given, so scrubbing belongs before
 * buildEvent().
 */
#include "core/crash/envelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace core::crash {

QJsonObject buildEvent(const QString &eventId, const QDateTime &time, Level level, const ErrorReport &error,
                       const QString &hint, const EventContext &context)
{
    QJsonArray frames;
    for (const StackFrame &f : error.frames) {
        QJsonObject frame;
        if (!f.function.isEmpty())
            frame.insert(QStringLiteral("function"), f.function);
        if (!f.module.isEmpty())
            frame.insert(QStringLiteral("package"), f.module);
        // Address 0 marks a frame without one, so the key is left out; 4096 goes out as "0x1000".
        if (f.address != 0)
            frame.insert(QStringLiteral("instruction_addr"), QStringLiteral("0x") + QString::number(f.address, 16));
        frames.append(frame);
    }

    QJsonObject exception{
        {QStringLiteral("type"), error.type},
        {QStringLiteral("value"), error.value},
        {QStringLiteral("mechanism"),
         QJsonObject{{QStringLiteral("type"), error.mechanism}, {QStringLiteral("handled"), error.handled}}},
    };
    if (!frames.isEmpty())
        exception.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}});

    // The conversion to UTC makes the timestamp end in "Z": 14:00 at UTC+2 becomes 12:00:00.000Z.
    QJsonObject event{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), time.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("level"), level == Level::fatal ? QStringLiteral("fatal") : QStringLiteral("error")},
        {QStringLiteral("logger"), QStringLiteral("LocalClient")},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("environment"), context.environment},
        {QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}},
    };
    if (context.release)
        event.insert(QStringLiteral("release"), *context.release);
    if (context.dist)
        event.insert(QStringLiteral("dist"), *context.dist);
    if (!hint.isEmpty())
        event.insert(QStringLiteral("extra"), QJsonObject{{QStringLiteral("bv_hint"), hint}});
    return event;
}

QByteArray buildEnvelope(const QString &eventId, const QJsonObject &event)
{
    // Compact output has no line breaks, and those inside strings are escaped, so the event stays
    // on one line of the envelope.
    const QByteArray payload = QJsonDocument(event).toJson(QJsonDocument::Compact);
    const QJsonObject header{{QStringLiteral("event_id"), eventId}};
    // The length counts UTF-8 bytes, not characters ("ä" is 2), and leaves out the closing line
    // break.
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("length"), payload.size()},
                           {QStringLiteral("content_type"), QStringLiteral("application/json")}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
        QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

QString newEventId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace core::crash
