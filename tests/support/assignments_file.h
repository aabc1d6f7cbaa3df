#pragma once

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>

// The shell assignments a helper program writes for its caller ("NAME='value'" or "NAME=value"),
// one a line, as the stand-in writes standin.env.
inline QHash<QString, QString> readAssignments(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    static const QRegularExpression line(QStringLiteral("^([A-Z_]+)='?([^']*)'?$"));
    for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            values.insert(match.captured(1), match.captured(2));
    }
    return values;
}
