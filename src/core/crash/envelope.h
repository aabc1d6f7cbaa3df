#pragma once

#include "core/crash/error_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace core::crash {

// The values every event carries besides the error.
struct EventContext
{
    QString environment = QStringLiteral("production");
    std::optional<QString> release;
    std::optional<QString> dist;
};

enum class Level { error, fatal };

// One event: id, time, level, logger, platform, environment, release and dist when set, the
// exception, and the hint as the extra "bv_hint" when there is one. Nothing else: no host name,
// no user, no request data.
QJsonObject buildEvent(const QString &eventId, const QDateTime &time, Level level, const ErrorReport &error,
                       const QString &hint, const EventContext &context);

// The three lines the ingest takes: envelope header, item header, event.
QByteArray buildEnvelope(const QString &eventId, const QJsonObject &event);

// A new event id: 32 lower-case hexadecimal digits.
QString newEventId();

} // namespace core::crash
