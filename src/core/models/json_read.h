#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Strict reading of decoded JSON. "Optional" values may be missing or null; any other JSON
// type than the expected one throws JsonTypeError naming the key. Use these for every backend
// answer so that a malformed answer fails in one recognisable way.
struct JsonRead
{
    static QString requireString(const QJsonObject &object, const QString &key);
    static std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
    static std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);
    // A number with a fraction is not an integer. Qt decodes JSON numbers as doubles, so a
    // text "3.0" reads as the integer 3.
    static std::optional<qint64> optionalInt(const QJsonObject &object, const QString &key);
    static std::optional<QJsonArray> optionalList(const QJsonObject &object, const QString &key);
    static std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key);

    // Decodes a whole answer that must be one JSON object: JsonFormatError when the text is
    // no JSON, JsonTypeError when it is JSON of another type.
    static QJsonObject parseObject(const QByteArray &text);
};
