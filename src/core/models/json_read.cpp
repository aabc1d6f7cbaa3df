/*
 * Turns one key of a decoded JSON object into a typed value or an exception. The optional readers
 * share one lookup that folds missing and null together, then check the type before converting, so
 * nothing is coerced: the string "5" does not pass as an integer. The required reader bypasses
 * that lookup, because there null is an error.
 */
#include "core/models/json_read.h"

#include "core/models/json_errors.h"

namespace core {

using platform::OrderedJson;

namespace {

QString typeName(const OrderedJson &value)
{
    switch (value.type()) {
    case OrderedJson::Type::null:
        return QStringLiteral("null");
    case OrderedJson::Type::boolean:
        return QStringLiteral("a boolean");
    case OrderedJson::Type::integer:
        return QStringLiteral("an integer");
    case OrderedJson::Type::floatingPoint:
        return QStringLiteral("a number with a fraction or exponent");
    case OrderedJson::Type::string:
        return QStringLiteral("a string");
    case OrderedJson::Type::array:
        return QStringLiteral("a list");
    case OrderedJson::Type::object:
        return QStringLiteral("an object");
    }
    // Reached only by a type value outside the cases above; the switch has no default.
    return QStringLiteral("nothing");
}

// Never returns, so the readers can convert right after their type check. An integer under "id"
// gives: JSON key "id": expected a string, found an integer.
[[noreturn]] void wrongType(const QString &key, const char *expected, const OrderedJson &found)
{
    throw JsonTypeError(
        QStringLiteral("JSON key \"%1\": expected %2, found %3").arg(key, QLatin1String(expected), typeName(found)));
}

// Missing and null both mean "not given"; nullopt tells the caller so.
std::optional<OrderedJson> present(const OrderedJson &object, const QString &key)
{
    if (!object.contains(key))
        return std::nullopt;
    OrderedJson value = object.value(key);
    if (value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

QString JsonRead::requireString(const OrderedJson &object, const QString &key)
{
    // Checked apart from the type so that a missing key and a null one get different messages;
    // null ends in wrongType as "found null".
    if (!object.contains(key))
        throw JsonTypeError(QStringLiteral("JSON key \"%1\": required string is missing").arg(key));
    const OrderedJson value = object.value(key);
    if (!value.isString())
        wrongType(key, "a string", value);
    return value.toString();
}

std::optional<QString> JsonRead::optionalString(const OrderedJson &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        wrongType(key, "a string", *value);
    return value->toString();
}

std::optional<bool> JsonRead::optionalBool(const OrderedJson &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        wrongType(key, "a boolean", *value);
    return value->toBool();
}

std::optional<qint64> JsonRead::optionalInt(const OrderedJson &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    // A whole number beyond 64 bits is read as a double, so it fails here too.
    if (!value->isInteger())
        wrongType(key, "an integer", *value);
    return value->toInteger();
}

// Only the outer type is checked; the caller still has to check each element.
std::optional<OrderedJson> JsonRead::optionalList(const OrderedJson &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        wrongType(key, "a list", *value);
    return value;
}

// The members of the returned object are unchecked, so read them through these functions too.
std::optional<OrderedJson> JsonRead::optionalObject(const OrderedJson &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        wrongType(key, "an object", *value);
    return value;
}

} // namespace core
