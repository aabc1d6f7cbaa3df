#include "core/models/json_read.h"

#include "core/models/json_errors.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void wrongType(const QString &key, const char *expected, const QJsonValue &found)
{
    throw JsonTypeError(QStringLiteral("JSON key \"%1\": expected %2, found %3")
                            .arg(key, QLatin1String(expected), typeName(found)));
}

// Missing and null both mean "not given"; nullopt tells the caller so.
std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

} // namespace

QString JsonRead::requireString(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw JsonTypeError(QStringLiteral("JSON key \"%1\": required string is missing").arg(key));
    if (!it->isString())
        wrongType(key, "a string", *it);
    return it->toString();
}

std::optional<QString> JsonRead::optionalString(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        wrongType(key, "a string", *value);
    return value->toString();
}

std::optional<bool> JsonRead::optionalBool(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        wrongType(key, "a boolean", *value);
    return value->toBool();
}

std::optional<qint64> JsonRead::optionalInt(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        wrongType(key, "an integer", *value);
    const double number = value->toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit a qint64.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number >= kLimit || number < -kLimit)
        throw JsonTypeError(QStringLiteral("JSON key \"%1\": expected an integer, found the number %2")
                                .arg(key, QString::number(number, 'g', 17)));
    return static_cast<qint64>(number);
}

std::optional<QJsonArray> JsonRead::optionalList(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        wrongType(key, "a list", *value);
    return value->toArray();
}

std::optional<QJsonObject> JsonRead::optionalObject(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        wrongType(key, "an object", *value);
    return value->toObject();
}

QJsonObject JsonRead::parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonFormatError(QStringLiteral("Invalid JSON at offset %1: %2")
                                  .arg(error.offset)
                                  .arg(error.errorString()));
    if (!document.isObject())
        throw JsonTypeError(QStringLiteral("Expected a JSON object, found %1")
                                .arg(document.isArray() ? QStringLiteral("a list")
                                                        : QStringLiteral("another JSON value")));
    return document.object();
}
