/*
 * Keeps a JSON tree with its member order behind a shared pointer and copies it only on a change:
 * reads go through json() and hand out parts that alias the same tree, changes go through
 * mutableJson(), which first detaches a shared one. A Ref is a bare pointer into the tree and does
 * not detach again, so use it at once, before its owner is copied or changed. Text comes in
 * through TreeBuilder, fed by the library's parse events, and goes out through write(), which
 * keeps integers and doubles distinguishable. Changes to a value of the wrong kind are refused or
 * land in a scratch node.
 */
#include "platform/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// QString::fromUtf8 drops a U+FEFF that opens the text; in a key or a string value that mark is
// the text's own (the document's mark is skipped before parsing), so it is kept.
QString fromUtf8(const std::string &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), qsizetype(text.size())));
}

// Stands in for a value without a node, so that json() can return a reference without allocating.
// It is shared, hence const.
const Json &nullJson()
{
    static const Json value;
    return value;
}

// A linear search, since the ordered object keeps its members in a vector. The pointer leads into
// the tree and holds only until that object changes. A member whose value is null is still found;
// nullptr means no such key or no object.
const Json *findMember(const Json &object, const std::string &key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Null turns into the container; another kind of value refuses (nullptr).
Json *asObject(Json &json)
{
    if (json.is_null())
        json = Json::object();
    return json.is_object() ? &json : nullptr;
}

Json *asArray(Json &json)
{
    if (json.is_null())
        json = Json::array();
    return json.is_array() ? &json : nullptr;
}

// The value is taken (copied, or moved by the callers that may) before the container changes:
// it may be part of the container.
bool insertInto(Json &json, const QString &key, Json value)
{
    // A new key goes to the end, while an existing one keeps its place and only gets the new
    // value: storing "a" again in {"a":1,"b":2} leaves "a" first.
    Json *object = asObject(json);
    if (!object)
        return false;
    (*object)[utf8(key)] = std::move(value);
    return true;
}

// Unlike insertion, this does not turn null into a container. The members after the erased one
// move up, so their order stays but pointers to them do not.
bool removeFrom(Json &json, const QString &key)
{
    return json.is_object() && json.erase(utf8(key)) > 0;
}

bool appendTo(Json &json, Json value)
{
    Json *array = asArray(json);
    if (!array)
        return false;
    array->push_back(std::move(value));
    return true;
}

bool removeAtIn(Json &json, qsizetype index)
{
    // The range is checked here because the library's erase throws on an index past the end.
    if (!json.is_array() || index < 0 || index >= qsizetype(json.size()))
        return false;
    json.erase(std::size_t(index));
    return true;
}

// What a member reference of a value that is no object refers to, rather than corrupting it.
Json *throwAway()
{
    // One node serves all such references. It is reset on each call, so what was written through
    // an earlier one is not read back through the next.
    static Json scratch;
    scratch = Json();
    return &scratch;
}

// Naming a key is enough to create it: a missing one is added with the value null, and a null
// parent becomes an object first. Adding may relocate the other members, so a pointer from an
// earlier call on the same object may no longer be used.
Json *memberIn(Json &json, const QString &key)
{
    Json *object = asObject(json);
    return object ? &(*object)[utf8(key)] : throwAway();
}

bool isIntegral(const Json &json)
{
    return json.is_number_integer(); // signed and unsigned
}

// Same type and content, with integers and doubles kept apart at every level (nlohmann's own
// comparison finds 1 equal to 1.0).
bool sameJson(const Json &a, const Json &b)
{
    // The parser stores a non-negative integer as unsigned, while the int and qint64 constructors
    // store it as signed, so a parsed 5 and OrderedJson(5) differ in type and must still be equal.
    if (isIntegral(a) && isIntegral(b)) {
        if (a.is_number_unsigned() == b.is_number_unsigned())
            return a == b;
        const Json &signedOne = a.is_number_unsigned() ? b : a;
        const Json &unsignedOne = a.is_number_unsigned() ? a : b;
        const auto s = signedOne.get<Json::number_integer_t>();
        // The sign is tested before the cast: -1 would otherwise become 18446744073709551615 and
        // equal that number.
        return s >= 0 && Json::number_unsigned_t(s) == unsignedOne.get<Json::number_unsigned_t>();
    }
    if (a.type() != b.type())
        return false;
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        // Both objects are walked in step, so order counts: {"a":1,"b":2} and {"b":2,"a":1} are
        // not equal.
        for (auto x = a.items().begin(), y = b.items().begin(); x != a.items().end(); ++x, ++y)
            if (x.key() != y.key() || !sameJson(x.value(), y.value()))
                return false;
        return true;
    }
    return a == b;
}

// ---- writing ------------------------------------------------------------------------------

void writeString(QByteArray &out, const std::string &text)
{
    // The library's escaping: quote, backslash and control characters, nothing else.
    const std::string escaped = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    // The dump already includes the surrounding quotes. With the replace handler, bytes that are
    // not valid UTF-8 come out as replacement characters instead of raising an exception.
    out.append(escaped.data(), qsizetype(escaped.size()));
}

// The shortest form that reads back exactly, with ".0" added to an integral value so that it
// stays a double when read again.
void writeDouble(QByteArray &out, double d)
{
    // JSON has no form for NaN or infinity, so these are written as null and do not read back as
    // numbers.
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    const QByteArray text(buffer, qsizetype(result.ptr - buffer));
    out.append(text);
    // 3.0 is printed as "3" and becomes "3.0", whereas 1e+20 already has an exponent, which makes
    // the parser read it as a double.
    if (!text.contains('.') && !text.contains('e'))
        out.append(".0");
}

void newline(QByteArray &out, int indent)
{
    out.append('\n');
    out.append(QByteArray(indent * 2, ' '));
}

// Appends one value and calls itself for nested ones. The indent is the level of the line the
// value starts on, so children are placed one level deeper and the closing bracket returns to it:
// [1] in pretty form is "[", then "1" after two spaces, then "]" at the margin. No newline follows
// the value.
void write(QByteArray &out, const Json &json, bool pretty, int indent)
{
    switch (json.type()) {
    case Json::value_t::boolean:
        out.append(json.get<bool>() ? "true" : "false");
        return;
    case Json::value_t::number_integer:
        out.append(QByteArray::number(json.get<qint64>()));
        return;
    case Json::value_t::number_unsigned:
        out.append(QByteArray::number(json.get<quint64>()));
        return;
    case Json::value_t::number_float:
        writeDouble(out, json.get<double>());
        return;
    case Json::value_t::string:
        writeString(out, json.get_ref<const std::string &>());
        return;
    case Json::value_t::array:
    case Json::value_t::object: {
        const bool isObject = json.is_object();
        // An empty container stays on one line in pretty form too.
        if (json.empty()) {
            out.append(isObject ? "{}" : "[]");
            return;
        }
        out.append(isObject ? '{' : '[');
        bool first = true;
        for (const auto &item : json.items()) {
            if (!first)
                out.append(',');
            first = false;
            if (pretty)
                newline(out, indent + 1);
            if (isObject) {
                writeString(out, item.key());
                out.append(pretty ? ": " : ":");
            }
            write(out, item.value(), pretty, indent + 1);
        }
        if (pretty)
            newline(out, indent);
        out.append(isObject ? '}' : ']');
        return;
    }
    // Only null belongs in a tree built here, as the parser refuses binary data; the other two
    // kinds are listed to make the switch complete and would be written as null.
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    out.append("null");
}

// ---- reading ------------------------------------------------------------------------------

// The library's message without the input it quotes ("last read: '...'", "parsing '...'"):
// the text may be a store file that holds secrets, and errors end up in reports.
QString describe(std::size_t position, const Json::exception &exception)
{
    // Error 406 is the library's number overflow, for instance on 1e999. Its message quotes the
    // number itself, so only the position is used.
    if (exception.id == 406)
        return QStringLiteral("number out of range at byte %1").arg(position);
    std::string text = exception.what();
    // Everything from the quotation onward goes, including a trailing "expected ..." part, which
    // follows the quoted input.
    if (const auto quoted = text.find("; last read"); quoted != std::string::npos)
        text.erase(quoted);
    // Removes the library's tag, such as "[json.exception.parse_error.101] ", and leaves the
    // readable sentence with its line and column.
    if (const auto tag = text.find("] "); text.starts_with("[json.exception") && tag != std::string::npos)
        text.erase(0, tag + 2);
    return QString::fromStdString(text);
}

// Builds the tree from the library's parse events. Doing this here rather than in the
// library's own builder bounds the nesting depth and keeps objects with many keys linear:
// a duplicate key is found through an index instead of a search of all members.
class TreeBuilder
{
public:
    using string_t = Json::string_t;

    // Each value event ends in add(), which decides where the value belongs. A handler that
    // returns false stops the parse.
    bool null() { return add(Json()); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    // The number's source text is dropped, so 1.50 is later written as 1.5.
    bool number_float(Json::number_float_t value, const string_t &) { return add(Json(value)); }
    bool string(string_t &value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t &) { return fail("binary data is not JSON"); }

    bool start_object(std::size_t) { return open(Json::object()); }
    // The key waits in the innermost open object until the event for its value arrives, which may
    // be a whole nested container later.
    bool key(string_t &key)
    {
        m_open.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    // A message that is already set is kept, so the first cause is the one reported.
    bool parse_error(std::size_t position, const std::string &, const Json::exception &exception)
    {
        if (error.isEmpty())
            error = describe(position, exception);
        return false;
    }

    Json result;
    QString error;

private:
    // A container whose end has not been read yet, with the key that awaits its value and, for an
    // object, the position of each key in the member vector. Members are not removed during
    // parsing, so these positions stay right.
    struct Open
    {
        Json value;
        string_t key;
        std::unordered_map<string_t, std::size_t> index;
    };

    bool fail(const char *message)
    {
        if (error.isEmpty())
            error = QString::fromUtf8(message);
        return false;
    }

    // The check comes before the push, so exactly maxDepth containers may be open at once. With a
    // limit of 2, [[1]] would pass and the third bracket of [[[1]]] would be refused.
    bool open(Json container)
    {
        if (m_open.size() >= std::size_t(OrderedJson::maxDepth))
            return fail("nesting deeper than the limit");
        m_open.push_back(Open{std::move(container), {}, {}});
        return true;
    }

    // The finished container is taken off the stack before add() runs, so that add() sees its
    // parent on top, or an empty stack when it was the outermost one.
    bool close()
    {
        Json done = std::move(m_open.back().value);
        m_open.pop_back();
        return add(std::move(done));
    }

    bool add(Json value)
    {
        // With nothing open the value is the document itself.
        if (m_open.empty()) {
            result = std::move(value);
            return true;
        }
        Open &top = m_open.back();
        if (top.value.is_array()) {
            top.value.push_back(std::move(value));
            return true;
        }
        // Works on the member vector directly, because the object's own operator[] would search
        // all members for each key.
        auto &members = *top.value.get_ptr<Json::object_t *>();
        // The size is the position the member will have if the key is new; for a known key the
        // index entry stays as it was. In {"a":1,"b":2,"a":3} the second "a" finds position 0,
        // which gives {"a":3,"b":2}: last value, first place. The index takes a copy of the key,
        // which leaves the original free to be moved into the member.
        const auto [it, inserted] = top.index.try_emplace(top.key, members.size());
        if (inserted)
            members.emplace_back(std::move(top.key), std::move(value));
        else
            (members.begin() + std::ptrdiff_t(it->second))->second = std::move(value);
        return true;
    }

    // From the outermost container to the innermost, so its size is the current nesting depth.
    std::vector<Open> m_open;
};

} // namespace

// ---- construction -------------------------------------------------------------------------

OrderedJson::OrderedJson(bool value)
    : m_node(std::make_shared<Json>(value))
{
}
OrderedJson::OrderedJson(int value)
    : m_node(std::make_shared<Json>(Json::number_integer_t(value)))
{
}
OrderedJson::OrderedJson(qint64 value)
    : m_node(std::make_shared<Json>(Json::number_integer_t(value)))
{
}
OrderedJson::OrderedJson(quint64 value)
    : m_node(std::make_shared<Json>(Json::number_unsigned_t(value)))
{
}
OrderedJson::OrderedJson(double value)
    : m_node(std::make_shared<Json>(value))
{
}
OrderedJson::OrderedJson(const QString &value)
    : m_node(std::make_shared<Json>(utf8(value)))
{
}
// Without this overload a string literal would become a bool, since the built-in pointer
// conversion is preferred to one through QString.
OrderedJson::OrderedJson(const char *text)
    : OrderedJson(QString::fromUtf8(text))
{
}

OrderedJson OrderedJson::object()
{
    return OrderedJson(std::make_shared<Json>(Json::object()));
}

OrderedJson OrderedJson::array()
{
    return OrderedJson(std::make_shared<Json>(Json::array()));
}

// A deep copy, independent of the source tree. Null needs no node of its own.
OrderedJson OrderedJson::copyOf(const Json &json)
{
    return json.is_null() ? OrderedJson() : OrderedJson(std::make_shared<Json>(json));
}

// The part joins the tree's own reference count. While it exists, a change to the tree's owner
// copies first, and so does a change to the part, which then copies only itself. Even a small part
// keeps the whole tree in memory.
OrderedJson OrderedJson::share(const Json &part) const
{
    // Aliasing: the part stays valid for as long as the copy holds the tree. Neither side
    // changes the shared tree; a change copies first (mutableJson).
    return OrderedJson(std::shared_ptr<Json>(m_node, const_cast<Json *>(&part)));
}

// The reference points into the shared tree, so it should not be kept across a change to this
// value.
const OrderedJson::Json &OrderedJson::json() const
{
    return m_node ? *m_node : nullJson();
}

OrderedJson::Json OrderedJson::takeJson()
{
    // A tree that another value shares stays as it is; one this value alone holds moves out.
    if (!m_node || m_node.use_count() > 1)
        return json();
    Json taken = std::move(*m_node);
    // After its content has moved out, this value reads as null; in the shared case above it keeps
    // its content.
    m_node.reset();
    return taken;
}

// Call this before any write. It returns the node in place when this value alone holds it, and
// otherwise a deep copy, so other holders keep the old content. Callers check the kind of value
// first, as the copy costs as much as the tree is large.
OrderedJson::Json &OrderedJson::mutableJson()
{
    if (!m_node)
        m_node = std::make_shared<Json>();
    else if (m_node.use_count() > 1)
        m_node = std::make_shared<Json>(*m_node);
    return *m_node;
}

// ---- reading values -----------------------------------------------------------------------

OrderedJson::Type OrderedJson::type() const
{
    switch (json().type()) {
    case Json::value_t::boolean:
        return Type::boolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return Type::integer;
    case Json::value_t::number_float:
        return Type::floatingPoint;
    case Json::value_t::string:
        return Type::string;
    case Json::value_t::array:
        return Type::array;
    case Json::value_t::object:
        return Type::object;
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return Type::null;
}

// There is no conversion between kinds: 0 and "true" both give the fallback.
bool OrderedJson::toBool(bool fallback) const
{
    return json().is_boolean() ? json().get<bool>() : fallback;
}

qint64 OrderedJson::toInteger(qint64 fallback) const
{
    const Json &j = json();
    // Unsigned has to be tested first, because is_number_integer() is true for it as well and the
    // plain read below would turn 2^63 into a negative number.
    if (j.is_number_unsigned()) {
        const auto u = j.get<Json::number_unsigned_t>();
        return u <= quint64(std::numeric_limits<qint64>::max()) ? qint64(u) : fallback;
    }
    if (j.is_number_integer())
        return j.get<qint64>();
    // A double is accepted only when it is whole and in range: 3.0 gives 3, while 3.5 and 1e300
    // give the fallback.
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(d) && std::trunc(d) == d && d >= -limit && d < limit)
            return qint64(d);
    }
    return fallback;
}

quint64 OrderedJson::toUnsignedInteger(quint64 fallback) const
{
    const Json &j = json();
    if (j.is_number_unsigned())
        return j.get<quint64>();
    if (j.is_number_integer()) {
        const auto s = j.get<qint64>();
        // A negative number has no unsigned counterpart and gives the fallback instead of wrapping
        // around.
        return s >= 0 ? quint64(s) : fallback;
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        constexpr double limit = 18446744073709551616.0; // 2^64
        if (std::isfinite(d) && std::trunc(d) == d && d >= 0 && d < limit)
            return quint64(d);
    }
    return fallback;
}

// Integers are accepted too, but above 2^53 they may be rounded: 9007199254740993 becomes
// 9007199254740992.
double OrderedJson::toDouble(double fallback) const
{
    return json().is_number() ? json().get<double>() : fallback;
}

QString OrderedJson::toString(const QString &fallback) const
{
    return json().is_string() ? fromUtf8(json().get_ref<const std::string &>()) : fallback;
}

qsizetype OrderedJson::size() const
{
    const Json &j = json();
    // The library's own size() is 1 for a number or string, so only containers are asked.
    return j.is_array() || j.is_object() ? qsizetype(j.size()) : 0;
}

bool OrderedJson::contains(const QString &key) const
{
    return findMember(json(), utf8(key)) != nullptr;
}

// A missing key and a member that holds null both give a null value; contains() tells them apart.
// The result shares the tree instead of copying the member.
OrderedJson OrderedJson::value(const QString &key) const
{
    const Json *member = findMember(json(), utf8(key));
    return member ? share(*member) : OrderedJson();
}

QStringList OrderedJson::keys() const
{
    QStringList result;
    if (json().is_object()) {
        result.reserve(qsizetype(json().size()));
        for (const auto &item : json().items())
            result.append(fromUtf8(item.key()));
    }
    return result;
}

// Each member is visited once, whereas keys() followed by value() would search the object again
// for each key. The results stay valid and unchanged when this value is changed later, since they
// share the old tree.
std::vector<OrderedJson::Member> OrderedJson::members() const
{
    std::vector<Member> result;
    if (json().is_object()) {
        result.reserve(json().size());
        for (const auto &item : json().items())
            result.push_back(Member{fromUtf8(item.key()), share(item.value())});
    }
    return result;
}

// An index out of range, or a value that is no array, gives null.
OrderedJson OrderedJson::at(qsizetype index) const
{
    const Json &j = json();
    if (!j.is_array() || index < 0 || index >= qsizetype(j.size()))
        return {};
    return share(j[std::size_t(index)]);
}

std::vector<OrderedJson> OrderedJson::elements() const
{
    std::vector<OrderedJson> result;
    if (json().is_array()) {
        result.reserve(json().size());
        for (const Json &element : json())
            result.push_back(share(element));
    }
    return result;
}

// Values that share a node are equal without a walk, and therefore also when it holds a NaN, which
// a comparison by content finds unequal to itself.
bool operator==(const OrderedJson &a, const OrderedJson &b)
{
    return a.m_node == b.m_node || sameJson(a.json(), b.json());
}

// ---- changes ------------------------------------------------------------------------------

// Each checks the kind of value first, so that a refused change does not copy a shared tree.

bool OrderedJson::insert(const QString &key, const OrderedJson &value)
{
    if (!isNull() && !isObject())
        return false;
    return insertInto(mutableJson(), key, value.json());
}

bool OrderedJson::insert(const QString &key, OrderedJson &&value)
{
    if (!isNull() && !isObject())
        return false;
    return insertInto(mutableJson(), key, value.takeJson());
}

bool OrderedJson::remove(const QString &key)
{
    // A missing key returns before mutableJson(), so a shared tree is not copied for nothing.
    if (!contains(key))
        return false;
    return removeFrom(mutableJson(), key);
}

// The tree is detached once, here; what follows through the returned Ref writes straight into it.
// Even without an assignment, a missing key is added as null.
OrderedJson::Ref OrderedJson::operator[](const QString &key)
{
    if (!isNull() && !isObject())
        return Ref(throwAway());
    return Ref(memberIn(mutableJson(), key));
}

bool OrderedJson::append(const OrderedJson &value)
{
    if (!isNull() && !isArray())
        return false;
    return appendTo(mutableJson(), value.json());
}

bool OrderedJson::append(OrderedJson &&value)
{
    if (!isNull() && !isArray())
        return false;
    return appendTo(mutableJson(), value.takeJson());
}

bool OrderedJson::removeAt(qsizetype index)
{
    if (!isArray() || index < 0 || index >= size())
        return false;
    return removeAtIn(mutableJson(), index);
}

// Replaces the content of the node and does not make the Ref point elsewhere. The library's
// assignment takes its operand by value, so the copy is complete before the old content goes.
OrderedJson::Ref &OrderedJson::Ref::operator=(const OrderedJson &value)
{
    *m_node = value.json();
    return *this;
}

// Chains create the levels they pass: ["a"]["b"] = 1 on null gives {"a":{"b":1}}. On {"a":5} the
// second step finds a number, so the write goes to the scratch node and 5 stays.
OrderedJson::Ref OrderedJson::Ref::operator[](const QString &key)
{
    return Ref(memberIn(*m_node, key));
}

bool OrderedJson::Ref::insert(const QString &key, const OrderedJson &value)
{
    return insertInto(*m_node, key, value.json());
}

bool OrderedJson::Ref::remove(const QString &key)
{
    return removeFrom(*m_node, key);
}

bool OrderedJson::Ref::append(const OrderedJson &value)
{
    return appendTo(*m_node, value.json());
}

bool OrderedJson::Ref::removeAt(qsizetype index)
{
    return removeAtIn(*m_node, index);
}

// The copy is deep, so the result no longer depends on the tree the Ref points into.
OrderedJson::Ref::operator OrderedJson() const
{
    return copyOf(*m_node);
}

// ---- text ---------------------------------------------------------------------------------

std::optional<OrderedJson> OrderedJson::parse(const QByteArray &utf8Text, QString *error)
{
    TreeBuilder builder;
    // The whole input must be one JSON value: empty input and text after the value both fail.
    const bool parsed = Json::sax_parse(utf8Text.cbegin(), utf8Text.cend(), &builder);
    if (!parsed) {
        if (error)
            *error = builder.error.isEmpty() ? QStringLiteral("invalid JSON") : builder.error;
        return std::nullopt;
    }
    // The document "null" succeeds with a null value, which is distinct from the nullopt of a
    // failed parse.
    if (builder.result.is_null())
        return OrderedJson();
    return OrderedJson(std::make_shared<Json>(std::move(builder.result)));
}

QByteArray OrderedJson::toCompact() const
{
    QByteArray out;
    write(out, json(), false, 0);
    return out;
}

QByteArray OrderedJson::toPretty() const
{
    QByteArray out;
    write(out, json(), true, 0);
    return out;
}

// ---- conversion to and from Qt's JSON types -----------------------------------------------

OrderedJson OrderedJson::fromQJsonValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return OrderedJson(value.toBool());
    case QJsonValue::Double:
        // QJsonValue keeps integers apart internally; the variant shows which one it holds.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return OrderedJson(value.toInteger());
        return OrderedJson(value.toDouble());
    case QJsonValue::String:
        return OrderedJson(value.toString());
    case QJsonValue::Array: {
        // The elements are temporaries, so append() takes the overload that moves their trees in.
        OrderedJson result = array();
        const QJsonArray source = value.toArray();
        for (const QJsonValue &element : source)
            result.append(fromQJsonValue(element));
        return result;
    }
    case QJsonValue::Object: {
        // Members arrive in QJsonObject's order, which is sorted by key and not the order of
        // insertion.
        OrderedJson result = object();
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            result.insert(it.key(), fromQJsonValue(it.value()));
        return result;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QJsonValue OrderedJson::toQJsonValue() const
{
    const Json &j = json();
    switch (type()) {
    case Type::null:
        return QJsonValue(QJsonValue::Null);
    case Type::boolean:
        return QJsonValue(j.get<bool>());
    case Type::integer:
        // QJsonValue has no unsigned 64-bit integer, so a number above 2^63-1 is passed as the
        // nearest double: 18446744073709551615 becomes 18446744073709551616.
        if (j.is_number_unsigned() && j.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return QJsonValue(j.get<double>());
        return QJsonValue(toInteger());
    case Type::floatingPoint:
        return QJsonValue(j.get<double>());
    case Type::string:
        return QJsonValue(toString());
    case Type::array: {
        QJsonArray result;
        for (const OrderedJson &element : elements())
            result.append(element.toQJsonValue());
        return result;
    }
    case Type::object: {
        // QJsonObject sorts its keys, so the member order of this value is lost in the conversion.
        QJsonObject result;
        for (const Member &m : members())
            result.insert(m.key, m.value.toQJsonValue());
        return result;
    }
    }
    return {};
}

} // namespace platform
