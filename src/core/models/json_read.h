#pragma once

#include "platform/ordered_json.h"

#include <QString>

#include <optional>

namespace core {

// Strict reading of decoded JSON: every backend answer goes through platform::OrderedJson,
// which keeps integers and numbers with a fraction or exponent apart. "Optional" values may be
// missing or null; any other JSON type than the expected one throws JsonTypeError naming the
// key. Reading a key of a value that is not an object finds nothing.
struct JsonRead
{
    static QString requireString(const platform::OrderedJson &object, const QString &key);
    static std::optional<QString> optionalString(const platform::OrderedJson &object, const QString &key);
    static std::optional<bool> optionalBool(const platform::OrderedJson &object, const QString &key);
    // Only a number written as an integer counts: 3.0 and 1e2 are not integers.
    static std::optional<qint64> optionalInt(const platform::OrderedJson &object, const QString &key);
    static std::optional<platform::OrderedJson> optionalList(const platform::OrderedJson &object, const QString &key);
    static std::optional<platform::OrderedJson> optionalObject(const platform::OrderedJson &object, const QString &key);
};

} // namespace core
