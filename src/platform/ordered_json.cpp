#include "platform/ordered_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QVariant>

#include <charconv>
#include <cmath>

namespace platform {

struct OrderedJson::ArrayData
{
    std::vector<OrderedJson> elements;
};

// Members in order plus a key index, so that large objects (and duplicate keys while
// parsing) stay linear.
struct OrderedJson::ObjectData
{
    std::vector<Member> members;
    QHash<QString, std::size_t> index;

    void reindex()
    {
        index.clear();
        for (std::size_t i = 0; i < members.size(); ++i)
            index.insert(members[i].key, i);
    }
};

namespace {

const OrderedJson &nullValue()
{
    static const OrderedJson value;
    return value;
}

} // namespace

OrderedJson OrderedJson::object()
{
    OrderedJson result;
    result.m_value = std::make_shared<ObjectData>();
    return result;
}

OrderedJson OrderedJson::array()
{
    OrderedJson result;
    result.m_value = std::make_shared<ArrayData>();
    return result;
}

OrderedJson::Type OrderedJson::type() const
{
    switch (m_value.index()) {
    case 1: return Type::Bool;
    case 2: return Type::Integer;
    case 3: return Type::Double;
    case 4: return Type::String;
    case 5: return Type::Array;
    case 6: return Type::Object;
    default: return Type::Null;
    }
}

bool OrderedJson::toBool(bool fallback) const
{
    if (const bool *b = std::get_if<bool>(&m_value))
        return *b;
    return fallback;
}

qint64 OrderedJson::toInteger(qint64 fallback) const
{
    if (const qint64 *i = std::get_if<qint64>(&m_value))
        return *i;
    if (const double *d = std::get_if<double>(&m_value)) {
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -limit && *d < limit)
            return qint64(*d);
    }
    return fallback;
}

double OrderedJson::toDouble(double fallback) const
{
    if (const double *d = std::get_if<double>(&m_value))
        return *d;
    if (const qint64 *i = std::get_if<qint64>(&m_value))
        return double(*i);
    return fallback;
}

QString OrderedJson::toString(const QString &fallback) const
{
    if (const QString *s = std::get_if<QString>(&m_value))
        return *s;
    return fallback;
}

const OrderedJson::ArrayData *OrderedJson::arrayData() const
{
    const auto *p = std::get_if<std::shared_ptr<ArrayData>>(&m_value);
    return p ? p->get() : nullptr;
}

const OrderedJson::ObjectData *OrderedJson::objectData() const
{
    const auto *p = std::get_if<std::shared_ptr<ObjectData>>(&m_value);
    return p ? p->get() : nullptr;
}

// Copies share their containers until one of them changes.
OrderedJson::ArrayData *OrderedJson::mutableArray()
{
    if (isNull())
        m_value = std::make_shared<ArrayData>();
    auto *p = std::get_if<std::shared_ptr<ArrayData>>(&m_value);
    if (!p)
        return nullptr;
    if (p->use_count() > 1)
        *p = std::make_shared<ArrayData>(**p);
    return p->get();
}

OrderedJson::ObjectData *OrderedJson::mutableObject()
{
    if (isNull())
        m_value = std::make_shared<ObjectData>();
    auto *p = std::get_if<std::shared_ptr<ObjectData>>(&m_value);
    if (!p)
        return nullptr;
    if (p->use_count() > 1)
        *p = std::make_shared<ObjectData>(**p);
    return p->get();
}

qsizetype OrderedJson::size() const
{
    if (const ArrayData *a = arrayData())
        return qsizetype(a->elements.size());
    if (const ObjectData *o = objectData())
        return qsizetype(o->members.size());
    return 0;
}

bool OrderedJson::contains(const QString &key) const
{
    const ObjectData *o = objectData();
    return o && o->index.contains(key);
}

OrderedJson OrderedJson::value(const QString &key) const
{
    const ObjectData *o = objectData();
    if (!o)
        return {};
    const auto it = o->index.constFind(key);
    return it == o->index.constEnd() ? OrderedJson() : o->members[*it].value;
}

QStringList OrderedJson::keys() const
{
    QStringList result;
    if (const ObjectData *o = objectData()) {
        result.reserve(qsizetype(o->members.size()));
        for (const Member &m : o->members)
            result.append(m.key);
    }
    return result;
}

const std::vector<OrderedJson::Member> &OrderedJson::members() const
{
    static const std::vector<Member> none;
    const ObjectData *o = objectData();
    return o ? o->members : none;
}

bool OrderedJson::insert(const QString &key, const OrderedJson &value)
{
    // Copy first: `value` may live inside this object.
    OrderedJson copy = value;
    ObjectData *o = mutableObject();
    if (!o)
        return false;
    const auto it = o->index.constFind(key);
    if (it != o->index.constEnd()) {
        o->members[*it].value = std::move(copy);
    } else {
        o->index.insert(key, o->members.size());
        o->members.push_back(Member{key, std::move(copy)});
    }
    return true;
}

bool OrderedJson::remove(const QString &key)
{
    if (!contains(key))
        return false;
    ObjectData *o = mutableObject();
    o->members.erase(o->members.begin() + qsizetype(o->index.value(key)));
    o->reindex();
    return true;
}

OrderedJson &OrderedJson::operator[](const QString &key)
{
    ObjectData *o = mutableObject();
    if (!o) {
        // Not an object: hand out a throw-away value rather than corrupting this one.
        static OrderedJson scratch;
        scratch = OrderedJson();
        return scratch;
    }
    const auto it = o->index.constFind(key);
    if (it != o->index.constEnd())
        return o->members[*it].value;
    o->index.insert(key, o->members.size());
    o->members.push_back(Member{key, OrderedJson()});
    return o->members.back().value;
}

const OrderedJson &OrderedJson::at(qsizetype index) const
{
    const ArrayData *a = arrayData();
    if (!a || index < 0 || index >= qsizetype(a->elements.size()))
        return nullValue();
    return a->elements[std::size_t(index)];
}

const std::vector<OrderedJson> &OrderedJson::elements() const
{
    static const std::vector<OrderedJson> none;
    const ArrayData *a = arrayData();
    return a ? a->elements : none;
}

bool OrderedJson::append(const OrderedJson &value)
{
    OrderedJson copy = value;
    ArrayData *a = mutableArray();
    if (!a)
        return false;
    a->elements.push_back(std::move(copy));
    return true;
}

bool OrderedJson::removeAt(qsizetype index)
{
    if (!isArray() || index < 0 || index >= size())
        return false;
    ArrayData *a = mutableArray();
    a->elements.erase(a->elements.begin() + index);
    return true;
}

bool operator==(const OrderedJson &a, const OrderedJson &b)
{
    if (a.m_value.index() != b.m_value.index())
        return false;
    if (const OrderedJson::ArrayData *x = a.arrayData()) {
        const OrderedJson::ArrayData *y = b.arrayData();
        return x == y || x->elements == y->elements;
    }
    if (const OrderedJson::ObjectData *x = a.objectData()) {
        const OrderedJson::ObjectData *y = b.objectData();
        return x == y || x->members == y->members;
    }
    return a.m_value == b.m_value;
}

// ---- conversion to and from Qt's JSON types ---------------------------------------------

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
        OrderedJson result = array();
        const QJsonArray source = value.toArray();
        for (const QJsonValue &element : source)
            result.append(fromQJsonValue(element));
        return result;
    }
    case QJsonValue::Object: {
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
    switch (type()) {
    case Type::Null: return QJsonValue(QJsonValue::Null);
    case Type::Bool: return QJsonValue(std::get<bool>(m_value));
    case Type::Integer: return QJsonValue(std::get<qint64>(m_value));
    case Type::Double: return QJsonValue(std::get<double>(m_value));
    case Type::String: return QJsonValue(std::get<QString>(m_value));
    case Type::Array: {
        QJsonArray result;
        for (const OrderedJson &element : elements())
            result.append(element.toQJsonValue());
        return result;
    }
    case Type::Object: {
        QJsonObject result;
        for (const Member &m : members())
            result.insert(m.key, m.value.toQJsonValue());
        return result;
    }
    }
    return {};
}

// ---- writing -----------------------------------------------------------------------------

namespace {

void writeString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (u < 0x20) {
                out.append("\\u00");
                out.append(hex[u >> 4]);
                out.append(hex[u & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void writeDouble(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    QByteArray text(buffer, int(result.ptr - buffer));
    if (!text.contains('.') && !text.contains('e'))
        text.append(".0");
    out.append(text);
}

void newline(QByteArray &out, int indent)
{
    out.append('\n');
    out.append(QByteArray(indent * 2, ' '));
}

} // namespace

void OrderedJson::write(QByteArray &out, bool pretty, int indent) const
{
    switch (type()) {
    case Type::Null: out.append("null"); return;
    case Type::Bool: out.append(std::get<bool>(m_value) ? "true" : "false"); return;
    case Type::Integer: out.append(QByteArray::number(std::get<qint64>(m_value))); return;
    case Type::Double: writeDouble(out, std::get<double>(m_value)); return;
    case Type::String: writeString(out, std::get<QString>(m_value)); return;
    case Type::Array: {
        const auto &list = elements();
        if (list.empty()) {
            out.append("[]");
            return;
        }
        out.append('[');
        bool first = true;
        for (const OrderedJson &element : list) {
            if (!first)
                out.append(',');
            first = false;
            if (pretty)
                newline(out, indent + 1);
            element.write(out, pretty, indent + 1);
        }
        if (pretty)
            newline(out, indent);
        out.append(']');
        return;
    }
    case Type::Object: {
        const auto &list = members();
        if (list.empty()) {
            out.append("{}");
            return;
        }
        out.append('{');
        bool first = true;
        for (const Member &m : list) {
            if (!first)
                out.append(',');
            first = false;
            if (pretty)
                newline(out, indent + 1);
            writeString(out, m.key);
            out.append(pretty ? ": " : ":");
            m.value.write(out, pretty, indent + 1);
        }
        if (pretty)
            newline(out, indent);
        out.append('}');
        return;
    }
    }
}

QByteArray OrderedJson::toCompact() const
{
    QByteArray out;
    write(out, false, 0);
    return out;
}

QByteArray OrderedJson::toPretty() const
{
    QByteArray out;
    write(out, true, 0);
    return out;
}

// ---- reading -----------------------------------------------------------------------------

class OrderedJsonParser
{
public:
    explicit OrderedJsonParser(QStringView text) : m_text(text) {}

    std::optional<OrderedJson> parseDocument()
    {
        skipWhitespace();
        OrderedJson result;
        if (!parseValue(result, 0))
            return std::nullopt;
        skipWhitespace();
        if (m_pos != m_text.size())
            return fail(QStringLiteral("unexpected content after the value"));
        return result;
    }

    QString error() const { return m_error; }

private:
    std::nullopt_t fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at offset %2").arg(message).arg(m_pos);
        return std::nullopt;
    }
    bool failed(const QString &message)
    {
        fail(message);
        return false;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++m_pos;
        }
    }

    bool literal(QStringView word)
    {
        if (m_text.mid(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    bool parseValue(OrderedJson &out, int depth)
    {
        if (atEnd())
            return failed(QStringLiteral("unexpected end of document"));
        const char16_t c = peek().unicode();
        switch (c) {
        case u'{': return parseObject(out, depth + 1);
        case u'[': return parseArray(out, depth + 1);
        case u'"': {
            QString s;
            if (!parseString(s))
                return false;
            out = OrderedJson(s);
            return true;
        }
        case u't':
            if (literal(u"true")) { out = OrderedJson(true); return true; }
            break;
        case u'f':
            if (literal(u"false")) { out = OrderedJson(false); return true; }
            break;
        case u'n':
            if (literal(u"null")) { out = OrderedJson(); return true; }
            break;
        default:
            if (c == u'-' || (c >= u'0' && c <= u'9'))
                return parseNumber(out);
        }
        return failed(QStringLiteral("unexpected character"));
    }

    bool parseObject(OrderedJson &out, int depth)
    {
        if (depth > OrderedJson::maxDepth)
            return failed(QStringLiteral("nesting too deep"));
        ++m_pos; // '{'
        out = OrderedJson::object();
        OrderedJson::ObjectData *o = out.mutableObject();
        skipWhitespace();
        if (peek() == u'}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipWhitespace();
            if (peek() != u'"')
                return failed(QStringLiteral("expected a member name"));
            QString key;
            if (!parseString(key))
                return false;
            skipWhitespace();
            if (peek() != u':')
                return failed(QStringLiteral("expected ':'"));
            ++m_pos;
            skipWhitespace();
            OrderedJson value;
            if (!parseValue(value, depth))
                return false;
            const auto it = o->index.constFind(key);
            if (it != o->index.constEnd()) {
                o->members[*it].value = std::move(value);
            } else {
                o->index.insert(key, o->members.size());
                o->members.push_back(OrderedJson::Member{key, std::move(value)});
            }
            skipWhitespace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u'}') {
                ++m_pos;
                return true;
            }
            return failed(atEnd() ? QStringLiteral("unterminated object")
                                  : QStringLiteral("expected ',' or '}'"));
        }
    }

    bool parseArray(OrderedJson &out, int depth)
    {
        if (depth > OrderedJson::maxDepth)
            return failed(QStringLiteral("nesting too deep"));
        ++m_pos; // '['
        out = OrderedJson::array();
        OrderedJson::ArrayData *a = out.mutableArray();
        skipWhitespace();
        if (peek() == u']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            skipWhitespace();
            OrderedJson value;
            if (!parseValue(value, depth))
                return false;
            a->elements.push_back(std::move(value));
            skipWhitespace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u']') {
                ++m_pos;
                return true;
            }
            return failed(atEnd() ? QStringLiteral("unterminated array")
                                  : QStringLiteral("expected ',' or ']'"));
        }
    }

    bool hex4(char16_t &unit)
    {
        if (m_pos + 4 > m_text.size())
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return false;
            unit = char16_t(unit * 16 + digit);
        }
        m_pos += 4;
        return true;
    }

    bool parseString(QString &out)
    {
        ++m_pos; // opening quote
        out.clear();
        for (;;) {
            if (atEnd())
                return failed(QStringLiteral("unterminated string"));
            const QChar c = m_text[m_pos];
            if (c == u'"') {
                ++m_pos;
                return true;
            }
            if (c.unicode() < 0x20)
                return failed(QStringLiteral("control character in string"));
            if (c.isSurrogate()) {
                // The input was valid UTF-8, so surrogates here always come in pairs.
                out.append(c);
                ++m_pos;
                continue;
            }
            if (c != u'\\') {
                out.append(c);
                ++m_pos;
                continue;
            }
            ++m_pos;
            if (atEnd())
                return failed(QStringLiteral("unterminated string"));
            const char16_t e = m_text[m_pos].unicode();
            ++m_pos;
            switch (e) {
            case u'"': out.append(u'"'); break;
            case u'\\': out.append(u'\\'); break;
            case u'/': out.append(u'/'); break;
            case u'b': out.append(u'\b'); break;
            case u'f': out.append(u'\f'); break;
            case u'n': out.append(u'\n'); break;
            case u'r': out.append(u'\r'); break;
            case u't': out.append(u'\t'); break;
            case u'u': {
                char16_t unit;
                if (!hex4(unit))
                    return failed(QStringLiteral("bad \\u escape"));
                if (QChar::isLowSurrogate(unit))
                    return failed(QStringLiteral("unpaired surrogate"));
                if (QChar::isHighSurrogate(unit)) {
                    char16_t low;
                    if (!literal(u"\\u") || !hex4(low) || !QChar::isLowSurrogate(low))
                        return failed(QStringLiteral("unpaired surrogate"));
                    out.append(QChar(unit));
                    out.append(QChar(low));
                } else {
                    out.append(QChar(unit));
                }
                break;
            }
            default:
                --m_pos;
                return failed(QStringLiteral("bad escape"));
            }
        }
    }

    bool parseNumber(OrderedJson &out)
    {
        const qsizetype start = m_pos;
        auto digits = [this] {
            qsizetype n = 0;
            while (!atEnd() && peek() >= u'0' && peek() <= u'9') {
                ++m_pos;
                ++n;
            }
            return n;
        };
        if (peek() == u'-')
            ++m_pos;
        if (peek() == u'0') {
            ++m_pos;
            if (!atEnd() && peek() >= u'0' && peek() <= u'9')
                return failed(QStringLiteral("leading zero in number"));
        } else if (digits() == 0) {
            return failed(QStringLiteral("bad number"));
        }
        bool integral = true;
        if (peek() == u'.') {
            integral = false;
            ++m_pos;
            if (digits() == 0)
                return failed(QStringLiteral("bad number"));
        }
        if (peek() == u'e' || peek() == u'E') {
            integral = false;
            ++m_pos;
            if (peek() == u'+' || peek() == u'-')
                ++m_pos;
            if (digits() == 0)
                return failed(QStringLiteral("bad number"));
        }
        const QByteArray text = m_text.mid(start, m_pos - start).toLatin1();
        const char *begin = text.constData();
        const char *end = begin + text.size();
        if (integral) {
            qint64 i = 0;
            const auto r = std::from_chars(begin, end, i);
            if (r.ec == std::errc() && r.ptr == end) {
                out = OrderedJson(i);
                return true;
            }
            // Out of the 64-bit range: keep it as the nearest double.
        }
        double d = 0;
        const auto r = std::from_chars(begin, end, d);
        if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
            return failed(QStringLiteral("bad number"));
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone then. A vanishing magnitude is zero; one too
            // large for a double cannot be kept and is not silently turned into something else.
            const bool tiny = text.contains("e-") || text.contains("E-");
            if (!tiny)
                return failed(QStringLiteral("number out of range"));
            d = text.startsWith('-') ? -0.0 : 0.0;
        }
        out = OrderedJson(d);
        return true;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

std::optional<OrderedJson> OrderedJson::parse(const QByteArray &utf8, QString *error)
{
    // The default decoder drops a leading byte-order mark, which some editors write.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("invalid UTF-8");
        return std::nullopt;
    }
    OrderedJsonParser parser(text);
    std::optional<OrderedJson> result = parser.parseDocument();
    if (!result && error)
        *error = parser.error();
    return result;
}

} // namespace platform
