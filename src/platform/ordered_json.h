#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

// A JSON value whose objects keep their keys in insertion order, for files and messages whose
// key order or layout is fixed (QJsonObject sorts keys).
//
// Numbers: a number written without fraction and exponent is an integer with full 64-bit
// precision (one outside that range is read as a double); any other number is a double.
// Doubles are written in their shortest exact form and always with a "." or an exponent,
// so that they read back as doubles. NaN and infinities, which JSON cannot hold, are written
// as null.
//
// Output formats:
//  - compact: no whitespace at all: {"a":1,"b":[1,2]}
//  - pretty: two-space indentation, one member or element per line, "key": value with one
//    space after the colon, no space before commas, "{}" and "[]" for empty containers and
//    no trailing newline:
//        {
//          "a": 1,
//          "b": [
//            1
//          ]
//        }
// Strings are written as UTF-8; only the quote, the backslash and control characters are
// escaped (\b \f \n \r \t, otherwise \u00XX).
//
// Reading follows RFC 8259 strictly (no comments, no trailing commas, no leading zeros, no
// unpaired surrogates, no invalid UTF-8); a leading UTF-8 byte-order mark is skipped.
// A key that occurs twice keeps the position of its first occurrence and the value of its
// last. Nesting deeper than maxDepth is rejected so that hostile input cannot exhaust the
// stack.
class OrderedJson
{
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };
    struct Member;

    static constexpr int maxDepth = 512;

    OrderedJson() = default;
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value) : m_value(value) {}
    OrderedJson(int value) : m_value(qint64(value)) {}
    OrderedJson(qint64 value) : m_value(value) {}
    OrderedJson(double value) : m_value(value) {}
    OrderedJson(const QString &value) : m_value(value) {}
    OrderedJson(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}

    static OrderedJson object();
    static OrderedJson array();

    static std::optional<OrderedJson> parse(const QByteArray &utf8, QString *error = nullptr);
    QByteArray toCompact() const;
    QByteArray toPretty() const;

    // Qt's JSON types store an integral double as an integer, so 2.0 comes in as 2.
    static OrderedJson fromQJsonValue(const QJsonValue &value);
    QJsonValue toQJsonValue() const;

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    // Integer or double.
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Each gives `fallback` for a value of another type.
    bool toBool(bool fallback = false) const;
    // A double counts when it holds an integral value inside the 64-bit range.
    qint64 toInteger(qint64 fallback = 0) const;
    // Integers and doubles.
    double toDouble(double fallback = 0) const;
    QString toString(const QString &fallback = {}) const;

    // Members of an object, elements of an array; 0 for other values.
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

    // Object access; on a value that is not an object these find nothing.
    bool contains(const QString &key) const;
    // A copy of the member's value; null when missing.
    OrderedJson value(const QString &key) const;
    QStringList keys() const;
    const std::vector<Member> &members() const;

    // Object changes. Turning a null value into an object first is done implicitly; on any
    // other non-object they do nothing (insert returns false, remove returns false).
    // insert: an existing key keeps its position and gets the new value; a new key goes last.
    bool insert(const QString &key, const OrderedJson &value);
    bool remove(const QString &key);
    // Reference to the member's value, appended as null when missing (null becomes an object).
    // Invalidated by the next change of this object.
    OrderedJson &operator[](const QString &key);

    // Array access; on a value that is not an array these find nothing.
    // at(): the element, or a null value when the index is out of range.
    const OrderedJson &at(qsizetype index) const;
    const std::vector<OrderedJson> &elements() const;
    // Array changes; null becomes an array first, other values refuse (false).
    bool append(const OrderedJson &value);
    bool removeAt(qsizetype index);

    // Same type and content; object members compare in order, so objects that list the same
    // members in another order differ (they are written differently). 1 and 1.0 differ too.
    friend bool operator==(const OrderedJson &a, const OrderedJson &b);
    friend bool operator!=(const OrderedJson &a, const OrderedJson &b) { return !(a == b); }

private:
    struct ArrayData;
    struct ObjectData;
    using Storage = std::variant<std::monostate, bool, qint64, double, QString,
                                 std::shared_ptr<ArrayData>, std::shared_ptr<ObjectData>>;

    ArrayData *mutableArray();
    ObjectData *mutableObject();
    const ArrayData *arrayData() const;
    const ObjectData *objectData() const;

    void write(QByteArray &out, bool pretty, int indent) const;

    friend class OrderedJsonParser;

    Storage m_value;
};

struct OrderedJson::Member
{
    QString key;
    OrderedJson value;
    friend bool operator==(const Member &, const Member &) = default;
};

} // namespace platform
