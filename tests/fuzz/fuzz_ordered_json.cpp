// Hostile text through the order-preserving JSON reader, and every value it accepts back out
// through both writers.
#include "fuzz_check.h"
#include "platform/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <cstddef>
#include <cstdint>

using platform::OrderedJson;

namespace {

// The cut at 400 bytes can split a multi-byte character, which fromUtf8 then turns into a
// replacement character. That is harmless, as the text only goes into failure messages.
QString shown(const OrderedJson &value)
{
    return QString::fromUtf8(value.toCompact().left(400));
}

// Walks the value the way a caller would: every object key is unique and finds its own
// member, every element is reachable by index, and no container is nested deeper than the
// reader allows.
void checkShape(const OrderedJson &value, int depth)
{
    // The root has depth 0, so a container at depth maxDepth - 1 is the deepest one allowed. The
    // message counts from one: a failure at depth 3 reports nesting 4.
    if (value.isArray() || value.isObject())
        FUZZ_CHECK(depth < OrderedJson::maxDepth, QStringLiteral("nesting %1").arg(depth + 1));
    if (value.isArray()) {
        const auto &elements = value.elements();
        FUZZ_CHECK(value.size() == qsizetype(elements.size()), shown(value));
        for (qsizetype i = 0; i < qsizetype(elements.size()); ++i) {
            FUZZ_CHECK(value.at(i) == elements[std::size_t(i)], shown(value));
            checkShape(elements[std::size_t(i)], depth + 1);
        }
        // One past the last index must give a null value; for an empty array that is index 0.
        FUZZ_CHECK(value.at(value.size()).isNull(), shown(value));
        return;
    }
    if (value.isObject()) {
        const auto &members = value.members();
        const QStringList keys = value.keys();
        FUZZ_CHECK(value.size() == qsizetype(members.size()) && keys.size() == value.size(), shown(value));
        // A set drops repeats, so keys "a", "b", "a" would give 2 against 3.
        FUZZ_CHECK(QSet<QString>(keys.begin(), keys.end()).size() == keys.size(),
                   QStringLiteral("a key occurs twice: ") + shown(value));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const auto &member = members[std::size_t(i)];
            // keys() must follow the order of members(), as the two are compared index by index.
            FUZZ_CHECK(member.key == keys[i], shown(value));
            FUZZ_CHECK(value.contains(member.key) && value.value(member.key) == member.value,
                       QStringLiteral("key \"%1\" does not find its member").arg(member.key));
            checkShape(member.value, depth + 1);
        }
        return;
    }
    // Everything else is a scalar, which must look empty through each container accessor.
    FUZZ_CHECK(value.size() == 0 && value.keys().isEmpty() && value.elements().empty(), shown(value));
}

// JSON cannot hold NaN or infinities; the writers put null in their place.
OrderedJson asWritten(const OrderedJson &value)
{
    // Applied at every level by the recursion below, so [1, infinity] is expected to read back as
    // [1, null].
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        return OrderedJson();
    if (value.isArray()) {
        OrderedJson result = OrderedJson::array();
        for (const OrderedJson &element : value.elements())
            result.append(asWritten(element));
        return result;
    }
    // Members are inserted in their stored order. checkShape has already shown the keys to be
    // unique, so no insert replaces an earlier member.
    if (value.isObject()) {
        OrderedJson result = OrderedJson::object();
        for (const auto &member : value.members())
            result.insert(member.key, asWritten(member.value));
        return result;
    }
    return value;
}

bool isUtf8(const QByteArray &text)
{
    // Stateless makes a sequence cut off at the end of the text an error, instead of state kept
    // for a following call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when its result is converted to a QString, so this variable is
    // needed although nothing reads it: without it hasError() would have nothing to report.
    const QString decoded = decoder.decode(text);
    return !decoder.hasError();
}

void checkWrittenForm(const QByteArray &text, const OrderedJson &expected, const char *form)
{
    FUZZ_CHECK(isUtf8(text), QStringLiteral("%1 output is no UTF-8").arg(QLatin1String(form)));
    FUZZ_CHECK(!text.endsWith('\n'), QStringLiteral("%1 output ends in a newline").arg(QLatin1String(form)));
    QString error;
    const std::optional<OrderedJson> again = OrderedJson::parse(text, &error);
    FUZZ_CHECK(again.has_value(),
               QStringLiteral("%1 output does not read back (%2): %3")
                   .arg(QLatin1String(form), error, QString::fromUtf8(text.left(400))));
    FUZZ_CHECK(*again == expected,
               QStringLiteral("%1 output reads back as another value: %2 became %3")
                   .arg(QLatin1String(form), shown(expected), shown(*again)));
}

// Copies share their containers until one changes; a change must never show in the other.
void checkCopiesAreIndependent(const OrderedJson &original)
{
    // Taken before the copy exists and compared after all changes to it, so a write through shared
    // storage shows up as different text.
    const QByteArray before = original.toCompact();
    OrderedJson copy = original;
    if (original.isObject()) {
        const QString key = QStringLiteral("\u0001fuzz-added");
        // The input may already hold this key. The insert then replaces the value, so the size
        // stays the same and the key need not be last.
        const bool existed = original.contains(key);
        FUZZ_CHECK(copy.insert(key, OrderedJson(true)), QStringLiteral("insert refused"));
        FUZZ_CHECK(copy.size() == original.size() + (existed ? 0 : 1), shown(copy));
        FUZZ_CHECK(copy.value(key) == OrderedJson(true), shown(copy));
        if (!existed)
            FUZZ_CHECK(copy.keys().last() == key, QStringLiteral("a new key does not go last"));
        if (!original.isEmpty()) {
            const QString first = original.keys().first();
            // If the added key was already the first one, this removes it again, which is fine
            // because its value was checked above.
            FUZZ_CHECK(copy.remove(first) && !copy.contains(first), shown(copy));
        }
    } else if (original.isArray()) {
        FUZZ_CHECK(copy.append(OrderedJson(qint64(7))), QStringLiteral("append refused"));
        FUZZ_CHECK(copy.size() == original.size() + 1 && copy.at(original.size()) == OrderedJson(qint64(7)),
                   shown(copy));
        // The append above guarantees an element at index 0, even when the original array was
        // empty.
        FUZZ_CHECK(copy.removeAt(0), shown(copy));
    } else {
        // Scalars are neither objects nor arrays, and refuse to become one.
        FUZZ_CHECK(original.isNull() ||
                       (!copy.insert(QStringLiteral("k"), OrderedJson()) && !copy.append(OrderedJson())),
                   shown(original));
    }
    FUZZ_CHECK(original.toCompact() == before, QStringLiteral("changing a copy changed the original"));
}

// The Qt bridge: after one trip through Qt's types the value is stable and loses no member.
void checkQtBridge(const OrderedJson &value)
{
    // QJsonObject does not keep insertion order, so the comparison below is between two Qt values
    // and not with the original.
    const QJsonValue once = value.toQJsonValue();
    if (value.isObject())
        FUZZ_CHECK(once.toObject().size() == value.size(), shown(value));
    if (value.isArray())
        FUZZ_CHECK(once.toArray().size() == value.size(), shown(value));
    const QJsonValue twice = OrderedJson::fromQJsonValue(once).toQJsonValue();
    FUZZ_CHECK(twice == once, QStringLiteral("the Qt round trip is not stable: ") + shown(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzInput(data, size);
    QString error;
    const std::optional<OrderedJson> parsed = OrderedJson::parse(input, &error);
    // Refusing the text is a valid outcome; for such input the run only shows that the parser
    // returns.
    if (!parsed)
        return 0;

    // Runs first because asWritten recurses without a depth limit of its own and relies on the
    // bound checked here.
    checkShape(*parsed, 0);
    const OrderedJson expected = asWritten(*parsed);
    const QByteArray compact = parsed->toCompact();
    const QByteArray pretty = parsed->toPretty();
    checkWrittenForm(compact, expected, "compact");
    checkWrittenForm(pretty, expected, "pretty");
    // Writing what was read back gives the same text again.
    FUZZ_CHECK(OrderedJson::parse(compact)->toCompact() == compact, QString::fromUtf8(compact.left(400)));
    FUZZ_CHECK(OrderedJson::parse(pretty)->toPretty() == pretty, QString::fromUtf8(pretty.left(400)));
    // The two writers may differ only in layout, so the pretty text must lead back to the same
    // compact bytes.
    FUZZ_CHECK(OrderedJson::parse(pretty)->toCompact() == compact, QString::fromUtf8(pretty.left(400)));

    checkCopiesAreIndependent(*parsed);
    checkQtBridge(*parsed);
    return 0;
}
