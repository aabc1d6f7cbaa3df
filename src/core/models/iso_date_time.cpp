#include "core/models/iso_date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace core {

namespace {
// Qt keeps moments outside the years 1 to 9999 but cannot write them in ISO form, so a date
// read here could never be written back; an offset can push a valid-looking text over the edge.
bool isWritable(const QDateTime &moment)
{
    const int year = moment.toUTC().date().year();
    return year >= 1 && year <= 9999;
}
} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-?(\d{2})-?(\d{2}))"
                       R"((?:[Tt ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)"
                       R"(\s?([Zz]|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    int milliseconds = 0;
    const QString fraction = match.captured(7);
    if (!fraction.isEmpty())
        milliseconds = (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!time.isValid())
        return std::nullopt;

    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid() || !isWritable(local))
            return std::nullopt;
        return local;
    }

    QDateTime utc(date, time, Qt::UTC);
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (minutes > 59)
            return std::nullopt;
        const int offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
        // The written time is local to the offset; UTC lies that far the other way.
        utc = utc.addSecs(-offsetSeconds);
    }
    if (!isWritable(utc))
        return std::nullopt;
    return utc;
}

} // namespace core
