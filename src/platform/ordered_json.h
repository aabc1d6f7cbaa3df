#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace platform {

// A JSON value whose objects keep their keys in insertion order, for files and messages whose
// key order or layout is fixed (QJsonObject sorts keys). A thin value-type wrapper over
// nlohmann::ordered_json: copies share the tree until one of them changes.
//
// Numbers: a number written without fraction and exponent is an integer, kept exactly from
// -2^63 up to 2^64-1 (a user's large id survives a rewrite of the file unchanged); one
// outside that range is read as a double. Any other number is a double. Doubles are written
// in their shortest exact form and always with a "." or an exponent, so that they read back
// as doubles. NaN and infinities, which JSON cannot hold, are written as null.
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
// last. Nesting deeper than maxDepth is rejected, so that hostile input cannot make the
// recursive walks (writing, comparing, converting) exhaust the stack.
//
// Looking a key up searches the object's members in order; objects are meant to be of the
// size of files and messages, not large tables.
class OrderedJson
{
public:
    enum class Type { null, boolean, integer, floatingPoint, string, array, object };
    struct Member;
    class Ref;

    static constexpr int maxDepth = 512;

    OrderedJson() = default;
    OrderedJson(std::nullptr_t) { }
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(qint64 value);
    OrderedJson(quint64 value);
    OrderedJson(double value);
    OrderedJson(const QString &value);
    OrderedJson(const char *utf8);

    static OrderedJson object();
    static OrderedJson array();

    static std::optional<OrderedJson> parse(const QByteArray &utf8, QString *error = nullptr);
    QByteArray toCompact() const;
    QByteArray toPretty() const;

    // Qt's JSON types store an integral double as an integer, so 2.0 comes in as 2.
    static OrderedJson fromQJsonValue(const QJsonValue &value);
    // An integer above the signed 64-bit range, which QJsonValue cannot hold, becomes a double.
    QJsonValue toQJsonValue() const;

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isInteger() const { return type() == Type::integer; }
    bool isDouble() const { return type() == Type::floatingPoint; }
    // Integer or double.
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::string; }
    bool isArray() const { return type() == Type::array; }
    bool isObject() const { return type() == Type::object; }

    // Each gives `fallback` for a value of another type or one that does not fit.
    bool toBool(bool fallback = false) const;
    // A double counts when it holds an integral value inside the 64-bit range.
    qint64 toInteger(qint64 fallback = 0) const;
    // The same for the unsigned range 0 to 2^64-1.
    quint64 toUnsignedInteger(quint64 fallback = 0) const;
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
    // Copies of the members in order (cheap: the copies share this value's tree).
    std::vector<Member> members() const;

    // Object changes. Turning a null value into an object first is done implicitly; on any
    // other non-object they do nothing (insert returns false, remove returns false).
    // insert: an existing key keeps its position and gets the new value; a new key goes last.
    bool insert(const QString &key, const OrderedJson &value);
    // The same, taking over the value's tree when no other value shares it, instead of copying:
    // a tree built from the leaves up is then built in time linear in its size.
    bool insert(const QString &key, OrderedJson &&value);
    bool remove(const QString &key);
    // A reference to the member's value, appended as null when missing (null becomes an
    // object). Invalidated by the next change of this object. On a value that is neither
    // null nor an object it refers to a throw-away value.
    Ref operator[](const QString &key);

    // Array access; on a value that is not an array these find nothing.
    // at(): the element, or a null value when the index is out of range.
    OrderedJson at(qsizetype index) const;
    std::vector<OrderedJson> elements() const;
    // Array changes; null becomes an array first, other values refuse (false).
    bool append(const OrderedJson &value);
    bool append(OrderedJson &&value);
    bool removeAt(qsizetype index);

    // Same type and content; object members compare in order, so objects that list the same
    // members in another order differ (they are written differently). 1 and 1.0 differ too.
    friend bool operator==(const OrderedJson &a, const OrderedJson &b);
    friend bool operator!=(const OrderedJson &a, const OrderedJson &b) { return !(a == b); }

private:
    using Json = nlohmann::ordered_json;

    explicit OrderedJson(std::shared_ptr<Json> node)
        : m_node(std::move(node))
    {
    }
    static OrderedJson copyOf(const Json &json);
    // A copy of a part of this value, sharing the tree.
    OrderedJson share(const Json &part) const;

    const Json &json() const;
    // This value's own tree, copied first while it is shared.
    Json &mutableJson();
    // The tree, moved out when this value alone holds it (leaving this value null), else a copy.
    Json takeJson();

    // Null when the value is null: most values built in code are scalars or small.
    std::shared_ptr<Json> m_node;
};

struct OrderedJson::Member
{
    QString key;
    OrderedJson value;
    friend bool operator==(const Member &, const Member &) = default;
};

// What operator[] hands out: writes go into the member it names.
class OrderedJson::Ref
{
public:
    Ref &operator=(const OrderedJson &value);
    Ref &operator=(const Ref &other) { return *this = OrderedJson(other); }
    Ref operator[](const QString &key);
    bool insert(const QString &key, const OrderedJson &value);
    bool remove(const QString &key);
    bool append(const OrderedJson &value);
    bool removeAt(qsizetype index);
    // A copy of the member's value as it is now.
    operator OrderedJson() const;

    Ref(const Ref &) = default;

private:
    friend class OrderedJson;
    explicit Ref(Json *node)
        : m_node(node)
    {
    }

    Json *m_node;
};

} // namespace platform
