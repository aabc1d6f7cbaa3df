/*
 * Checks a JSON value type that keeps its keys in order, by sending text through parse and back
 * out through toCompact and toPretty, and by editing trees in memory. Many tests are pairs in
 * which a data function supplies rows and the function of the same name takes one row at a time.
 * parse gives an optional and fills an error text, so tests look at the optional before they use
 * the value. Written text serves as the main evidence for edits, because it shows order, number
 * type and nesting at once. The tests share no state.
 */
#include "platform/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

using platform::OrderedJson;

// Makes the enum known to Qt's meta-type system, so that numbers_data can use it as a column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(OrderedJson::Type)

namespace {

// {"a":{"a":...{"a":1}...}} with `depth` objects.
QByteArray nestedObjects(int depth)
{
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    // The number in the middle adds no level, so the depth of the text is exactly the number of
    // objects. With a depth of 2 it is {"a":{"a":1}}.
    return text + "1" + QByteArray(depth, '}');
}

} // namespace

class TestOrderedJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compactRoundTripKeepsOrder_data()
    {
        // The rows are already in compact form, with no spaces between tokens, because the output
        // is compared with the input itself.
        QTest::addColumn<QByteArray>("text");
        // Sorted keys would come out as a, m, z, so this row fails if the members pass through a
        // sorted container on the way.
        QTest::newRow("keys against alphabet") << QByteArray("{\"z\":1,\"a\":2,\"m\":3}");
        QTest::newRow("nested") << QByteArray(
            "{\"z\":{\"y\":[1,{\"b\":null,\"a\":true}],\"x\":\"s\"},\"a\":[],\"e\":{},\"f\":false}");
        QTest::newRow("top-level array") << QByteArray("[{\"b\":1,\"a\":2},[[]],\"x\",-7,0.5]");
        QTest::newRow("scalar") << QByteArray("\"just a string\"");
        QTest::newRow("null") << QByteArray("null");
    }
    void compactRoundTripKeepsOrder()
    {
        QFETCH(QByteArray, text);
        QString error;
        const auto parsed = OrderedJson::parse(text, &error);
        // Ends the test with the parser's message when there is no value, before the optional is
        // dereferenced.
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(parsed->toCompact(), text);
        // The pretty form reads back to the same value.
        QCOMPARE(OrderedJson::parse(parsed->toPretty()), parsed);
    }

    void prettyLayout()
    {
        // The spaces around the document are deliberate: whitespace before and after the value is
        // allowed and leaves no trace in the output.
        const auto parsed = OrderedJson::parse(
            " {\"name\":\"x\",\"list\":[1,[],{},{\"k\":\"v\"}],\"empty\":{},\"nested\":{\"b\":[true,null]}} ");
        QVERIFY(parsed);
        // Each level is indented by two spaces. Empty containers stay on one line as [] or {},
        // also inside an array, and no newline follows the last brace.
        const QByteArray expected = "{\n"
                                    "  \"name\": \"x\",\n"
                                    "  \"list\": [\n"
                                    "    1,\n"
                                    "    [],\n"
                                    "    {},\n"
                                    "    {\n"
                                    "      \"k\": \"v\"\n"
                                    "    }\n"
                                    "  ],\n"
                                    "  \"empty\": {},\n"
                                    "  \"nested\": {\n"
                                    "    \"b\": [\n"
                                    "      true,\n"
                                    "      null\n"
                                    "    ]\n"
                                    "  }\n"
                                    "}";
        QCOMPARE(parsed->toPretty(), expected);
        // The layout is stable: reading pretty text and writing it again changes nothing, so
        // repeated rewrites of a file do not alter it.
        QCOMPARE(OrderedJson::parse(expected)->toPretty(), expected);
        QCOMPARE(OrderedJson::object().toPretty(), QByteArray("{}"));
        QCOMPARE(OrderedJson::array().toCompact(), QByteArray("[]"));
    }

    void stringsAreEscapedOnWrite()
    {
        const QString text =
            QStringLiteral("q\" b\\ \b\f\n\r\t \x01\x1f\x7f / é ") + QChar(0x2028) + QString::fromUtf8("😀");
        const QByteArray expected = "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f / " +
            QStringLiteral("é ").toUtf8() + QString(QChar(0x2028)).toUtf8() + QByteArray("😀") + "\"";
        const OrderedJson value(text);
        QCOMPARE(value.toCompact(), expected);
        QCOMPARE(OrderedJson::parse(value.toCompact())->toString(), text);

        OrderedJson object = OrderedJson::object();
        // Keys have to pass through the same escaping as values, or a quote in a key would end it
        // early.
        object.insert(QStringLiteral("k\"ey\n"), 1);
        QCOMPARE(object.toCompact(), QByteArray("{\"k\\\"ey\\n\":1}"));
    }

    void escapesAreDecodedOnRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("latin escape") << QByteArray("\"caf\\u00e9\"") << QStringLiteral("café");
        QTest::newRow("upper-case hex") << QByteArray("\"\\u00C9\"") << QStringLiteral("É");
        // The pair stands for one character: 0xD83D gives 0x3D as its high part and 0xDE00 gives
        // 0x200 as its low part, so the code point is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        QTest::newRow("surrogate pair") << QByteArray("\"\\ud83d\\ude00\"") << QString::fromUtf8("😀");
        QTest::newRow("raw UTF-8") << QByteArray("\"日本 😀\"") << QString::fromUtf8("日本 😀");
        QTest::newRow("short escapes") << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"")
                                       << QStringLiteral("\"\\/\b\f\n\r\t");
        // The NUL is ordinary text and must not end the string. The expected value is put together
        // from parts so that it has all three characters.
        QTest::newRow("escaped NUL") << QByteArray("\"a\\u0000b\"") << QString(QStringLiteral("a") + QChar(0) + "b");
        // The three bytes EF BB BF are the UTF-8 form of U+FEFF.
        QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBF\"x\"") << QStringLiteral("x");
        // Only the document's own mark goes; one that opens a string is part of the text.
        QTest::newRow("mark opening a string")
            << QByteArray("\"\xEF\xBB\xBFx\"") << QString(QChar(0xFEFF) + QStringLiteral("x"));
        QTest::newRow("escaped mark opening a string")
            << QByteArray("\xEF\xBB\xBF\"\\ufeffx\"") << QString(QChar(0xFEFF) + QStringLiteral("x"));
    }
    // A key read is the key that finds its member, and a rewrite keeps it.
    void keyOpeningWithAMarkFindsItsMember()
    {
        const QString key = QChar(0xFEFF) + QStringLiteral("**/node_modules");
        const auto parsed = OrderedJson::parse("{\"\xEF\xBB\xBF**/node_modules\":true}");
        QVERIFY(parsed);
        QCOMPARE(parsed->keys(), QStringList{key});
        // The key is checked through the member list as well as through keys and the lookups, so
        // the listed name and the name used for finding must agree.
        QCOMPARE(parsed->members().front().key, key);
        QVERIFY(parsed->contains(key));
        QCOMPARE(parsed->value(key), OrderedJson(true));
        QCOMPARE(parsed->toCompact(), QByteArray("{\"\xEF\xBB\xBF**/node_modules\":true}"));
    }
    void escapesAreDecodedOnRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QString error;
        const auto parsed = OrderedJson::parse(text, &error);
        QVERIFY2(parsed, qPrintable(error));
        QVERIFY(parsed->isString());
        QCOMPARE(parsed->toString(), expected);
    }

    void invalidDocumentsAreRejected_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("only whitespace") << QByteArray(" \n\t ");
        QTest::newRow("trailing garbage") << QByteArray("{} x");
        // One text holds one value. The parser must look at what follows the first complete value,
        // even when the rest would be valid by itself.
        QTest::newRow("second value") << QByteArray("{}{}");
        QTest::newRow("extra closing brace") << QByteArray("{\"a\":1}}");
        QTest::newRow("unterminated string") << QByteArray("\"abc");
        QTest::newRow("unterminated key") << QByteArray("{\"abc");
        QTest::newRow("unterminated object") << QByteArray("{\"a\":1");
        QTest::newRow("unterminated array") << QByteArray("[1,2");
        QTest::newRow("bad escape") << QByteArray("\"\\x41\"");
        QTest::newRow("short unicode escape") << QByteArray("\"\\u12\"");
        QTest::newRow("non-hex unicode escape") << QByteArray("\"\\u12g4\"");
        // Half of a surrogate pair is no character and has no valid UTF-8 form, so the value could
        // not be written back. The next two rows cover a low half alone and a high half followed
        // by an ordinary escape.
        QTest::newRow("lone high surrogate") << QByteArray("\"\\ud800\"");
        QTest::newRow("lone low surrogate") << QByteArray("\"\\udc00\"");
        QTest::newRow("high surrogate then letter") << QByteArray("\"\\ud800\\u0041\"");
        // Control characters below 0x20 must be escaped inside a JSON string. The same newline is
        // fine as whitespace between tokens.
        QTest::newRow("raw newline in string") << QByteArray("\"a\nb\"");
        // The byte 0xff occurs nowhere in valid UTF-8. It is refused and not replaced by a
        // substitute character, which would change the user's text.
        QTest::newRow("invalid UTF-8") << QByteArray("\"\xff\"");
        QTest::newRow("trailing comma in array") << QByteArray("[1,]");
        QTest::newRow("trailing comma in object") << QByteArray("{\"a\":1,}");
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}");
        QTest::newRow("missing comma") << QByteArray("[1 2]");
        QTest::newRow("unquoted key") << QByteArray("{a:1}");
        QTest::newRow("single quotes") << QByteArray("['a']");
        QTest::newRow("comment") << QByteArray("[1] // note");
        // From here to the exponent row, each text is one that a lenient number reader could
        // accept but the JSON grammar does not allow.
        QTest::newRow("leading zero") << QByteArray("01");
        QTest::newRow("lone minus") << QByteArray("-");
        QTest::newRow("plus sign") << QByteArray("+1");
        QTest::newRow("dot without digits") << QByteArray("1.");
        QTest::newRow("leading dot") << QByteArray(".5");
        QTest::newRow("empty exponent") << QByteArray("1e");
        QTest::newRow("NaN") << QByteArray("NaN");
        QTest::newRow("Infinity") << QByteArray("-Infinity");
        // The grammar allows this number, but it exceeds the range of a double. Taken as infinity
        // it would be written back as null, so it is an error.
        QTest::newRow("too large for a double") << QByteArray("1e999");
        QTest::newRow("truncated literal") << QByteArray("tru");
        QTest::newRow("capitalised literal") << QByteArray("True");
        // The brackets are balanced, so the depth is the only reason to reject this text. It is
        // one level past the limit.
        QTest::newRow("too deep") << QByteArray(OrderedJson::maxDepth + 1, '[') +
                QByteArray(OrderedJson::maxDepth + 1, ']');
        // The limit must stop the parser early. One that goes a call deeper for each bracket could
        // otherwise run out of stack here and crash.
        QTest::newRow("hostile depth") << QByteArray(200000, '[');
        QTest::newRow("too deep in objects") << nestedObjects(OrderedJson::maxDepth + 1);
        // One array around maxDepth objects makes maxDepth + 1 levels. Separate counts for arrays
        // and objects would let this through.
        QTest::newRow("too deep, mixed") << QByteArray("[") + nestedObjects(OrderedJson::maxDepth) + "]";
        QTest::newRow("hostile depth, balanced") << QByteArray(200000, '[') + QByteArray(200000, ']');
    }
    void invalidDocumentsAreRejected()
    {
        QFETCH(QByteArray, text);
        QString error;
        QVERIFY(!OrderedJson::parse(text, &error));
        // The message is part of the contract: a caller that reports the failure must have
        // something to show.
        QVERIFY(!error.isEmpty());
    }

    void depthLimitIsInclusive()
    {
        // The arrays give maxDepth - 1 levels and the object in the middle gives the last one, so
        // the text reaches the limit exactly and must still parse.
        QByteArray nested =
            QByteArray(OrderedJson::maxDepth - 1, '[') + "{\"a\":1}" + QByteArray(OrderedJson::maxDepth - 1, ']');
        QVERIFY(OrderedJson::parse(nested));
        const auto objects = OrderedJson::parse(nestedObjects(OrderedJson::maxDepth));
        QVERIFY(objects);
        // Writing has to manage the deepest tree that parse accepts, or a document could be read
        // but not saved.
        QCOMPARE(objects->toCompact(), nestedObjects(OrderedJson::maxDepth));
    }

    // Parse errors end up in reports about store files, which may hold secrets.
    void errorsDoNotQuoteTheInput_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("unterminated string") << QByteArray("{\"token\": \"SECRET-abc");
        QTest::newRow("bad escape") << QByteArray("{\"token\": \"SECRET-abc\\q\"}");
        QTest::newRow("control character") << QByteArray("{\"token\": \"SECRET-abc\n\"}");
        // Here the secret is not inside a string at all. A message that names the unexpected word
        // would give it away.
        QTest::newRow("bad literal") << QByteArray("{\"token\": SECRET-abc}");
        QTest::newRow("number out of range") << QByteArray("{\"token\": 1234567e99999}");
    }
    void errorsDoNotQuoteTheInput()
    {
        QFETCH(QByteArray, text);
        QString error;
        QVERIFY(!OrderedJson::parse(text, &error));
        QVERIFY(!error.isEmpty());
        // Looks for pieces and not for the whole text, so a message that quotes only some
        // characters around the error position is caught as well.
        QVERIFY2(!error.contains(QStringLiteral("SECRET")) && !error.contains(QStringLiteral("abc")) &&
                     !error.contains(QStringLiteral("1234567")),
                 qPrintable(error));
    }

    // The integer, unsignedInteger and number columns say what each accessor must return for the
    // same text, and written is the text that comes out again. A -1 under integer stands for a
    // value that has no qint64 form.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<OrderedJson::Type>("type");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<quint64>("unsignedInteger");
        QTest::addColumn<double>("number");
        QTest::addColumn<QByteArray>("written");
        const auto Int = OrderedJson::Type::integer;
        const auto Dbl = OrderedJson::Type::floatingPoint;
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        const quint64 umax = std::numeric_limits<quint64>::max();
        const quint64 none = 7; // the fallback: not representable
        QTest::newRow("zero") << QByteArray("0") << Int << qint64(0) << quint64(0) << 0.0 << QByteArray("0");
        QTest::newRow("negative zero integer")
            << QByteArray("-0") << Int << qint64(0) << quint64(0) << 0.0 << QByteArray("0");
        // This is 2^53 + 1, the first positive integer that a double cannot hold. The double
        // accessor gives the neighbour that ends in 2, while the integer and the written text stay
        // exact.
        QTest::newRow("beyond 2^53") << QByteArray("9007199254740993") << Int << qint64(9007199254740993LL)
                                     << quint64(9007199254740993ULL) << 9007199254740992.0
                                     << QByteArray("9007199254740993");
        QTest::newRow("max") << QByteArray("9223372036854775807") << Int << max << quint64(max) << double(max)
                             << QByteArray("9223372036854775807");
        // A negative number has no unsigned form, so the unsigned accessor returns its fallback of
        // 7.
        QTest::newRow("min") << QByteArray("-9223372036854775808") << Int << min << none << double(min)
                             << QByteArray("-9223372036854775808");
        // A user's number above the signed range is rewritten as it was, not as a rounded double.
        QTest::newRow("past signed max stays exact")
            << QByteArray("9223372036854775808") << Int << qint64(-1) << quint64(9223372036854775808ULL)
            << 9223372036854775808.0 << QByteArray("9223372036854775808");
        QTest::newRow("unsigned max stays exact") << QByteArray("18446744073709551615") << Int << qint64(-1) << umax
                                                  << 18446744073709551615.0 << QByteArray("18446744073709551615");
        // This is 2^64, which fits neither integer type. It is written with ".0" so that reading
        // it again gives a double once more.
        QTest::newRow("past unsigned max is a double")
            << QByteArray("18446744073709551616") << Dbl << qint64(-1) << none << 18446744073709551616.0
            << QByteArray("18446744073709551616.0");
        // The nearest double is exactly -2^63, which does fit a qint64. The signed accessor
        // therefore returns the minimum and not its fallback.
        QTest::newRow("past min is a double") << QByteArray("-9223372036854775809") << Dbl << min << none
                                              << -9223372036854775808.0 << QByteArray("-9223372036854775808.0");
        // Without the ".0" the text would read back as an integer, and 1 and 1.0 are different
        // values here.
        QTest::newRow("integral double keeps its point")
            << QByteArray("1.0") << Dbl << qint64(1) << quint64(1) << 1.0 << QByteArray("1.0");
        QTest::newRow("fraction") << QByteArray("-2.5") << Dbl << qint64(-1) << none << -2.5 << QByteArray("-2.5");
        QTest::newRow("shortest form") << QByteArray("0.1") << Dbl << qint64(-1) << none << 0.1 << QByteArray("0.1");
        QTest::newRow("exponent") << QByteArray("1E2") << Dbl << qint64(100) << quint64(100) << 100.0
                                  << QByteArray("100.0");
        QTest::newRow("signed exponent") << QByteArray("1.5e-3") << Dbl << qint64(-1) << none << 0.0015
                                         << QByteArray("0.0015");
        QTest::newRow("large exponent") << QByteArray("1e+300") << Dbl << qint64(-1) << none << 1e300
                                        << QByteArray("1e+300");
        // The shorter spelling wins: 1e+05 has five characters and 100000 has six. For 100 the
        // plain digits are shorter, so the row with 1E2 comes out as 100.0.
        QTest::newRow("shorter in exponent form")
            << QByteArray("100000.0") << Dbl << qint64(100000) << quint64(100000) << 1e5 << QByteArray("1e+05");
        QTest::newRow("small in exponent form")
            << QByteArray("0.0001") << Dbl << qint64(-1) << none << 1e-4 << QByteArray("1e-04");
        // Too small for a double is not an error, unlike too large. The value becomes zero and
        // stays a double.
        QTest::newRow("underflow is zero")
            << QByteArray("1e-400") << Dbl << qint64(0) << quint64(0) << 0.0 << QByteArray("0.0");
    }
    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(OrderedJson::Type, type);
        QFETCH(qint64, integer);
        QFETCH(quint64, unsignedInteger);
        QFETCH(double, number);
        QFETCH(QByteArray, written);
        QString error;
        const auto parsed = OrderedJson::parse(text, &error);
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(parsed->type(), type);
        // The fallbacks passed here, -1 and 7, must match the ones that the rows in numbers_data
        // use for a value without that form.
        QCOMPARE(parsed->toInteger(-1), integer);
        QCOMPARE(parsed->toUnsignedInteger(7), unsignedInteger);
        QCOMPARE(parsed->toDouble(), number);
        QCOMPARE(parsed->toCompact(), written);
        // What was written must read back with the same type and then be written the same way, so
        // a file settles after its first rewrite.
        QCOMPARE(OrderedJson::parse(written)->type(), type);
        QCOMPARE(OrderedJson::parse(written)->toCompact(), written);
    }

    void integersCompareByValue()
    {
        // Parsed non-negative integers and integers built in code are held differently
        // underneath; they are the same value.
        QCOMPARE(*OrderedJson::parse("[5,{\"a\":0}]"), *OrderedJson::parse("[5,{\"a\":-0}]"));
        OrderedJson built = OrderedJson::array();
        built.append(5);
        QCOMPARE(built, *OrderedJson::parse("[5]"));
        QCOMPARE(OrderedJson(quint64(5)), OrderedJson(5));
        // The largest quint64 and -1 have the same 64 bits. A comparison of the raw bits would
        // call them equal, so the sign has to be taken into account.
        QVERIFY(OrderedJson(quint64(std::numeric_limits<quint64>::max())) != OrderedJson(qint64(-1)));
        QCOMPARE(OrderedJson(quint64(std::numeric_limits<quint64>::max())).toCompact(),
                 QByteArray("18446744073709551615"));
        // QJsonValue has no unsigned integers: the nearest double.
        QCOMPARE(OrderedJson::parse("18446744073709551615")->toQJsonValue(), QJsonValue(18446744073709551615.0));
        // The largest qint64 is carried over as an integer. A trip through a double would round it
        // up to 2^63.
        QCOMPARE(OrderedJson::parse("9223372036854775807")->toQJsonValue().toInteger(),
                 std::numeric_limits<qint64>::max());
    }

    void doublesRoundTripExactly()
    {
        // Includes a fraction without an end in binary, a negative zero, and the smallest and
        // largest positive doubles, where a fixed number of digits or a careless range check would
        // fail.
        const QList<double> values{1.0 / 3, 1e-7, 123456789.123, -0.0, 5e-324, 1.7976931348623157e308};
        for (double d : values) {
            const auto back = OrderedJson::parse(OrderedJson(d).toCompact());
            QVERIFY(back && back->isDouble());
            QCOMPARE(back->toDouble(), d);
            // Negative zero compares equal to zero, so only the sign bit shows whether the minus
            // survived.
            QCOMPARE(std::signbit(back->toDouble()), std::signbit(d));
        }
        // JSON has no NaN or infinity.
        QCOMPARE(OrderedJson(std::nan("")).toCompact(), QByteArray("null"));
        QCOMPARE(OrderedJson(std::numeric_limits<double>::infinity()).toCompact(), QByteArray("null"));
    }

    // The second "a" replaces the value of the first but not its place, so the result is a, b with
    // {"x":3} under "a". The size counts two members, not three.
    void duplicateKeysKeepFirstPositionLastValue()
    {
        const auto parsed = OrderedJson::parse("{\"a\":1,\"b\":2,\"a\":{\"x\":3}}");
        QVERIFY(parsed);
        QCOMPARE(parsed->keys(), QStringList({"a", "b"}));
        QCOMPARE(parsed->size(), 2);
        QCOMPARE(parsed->value("a").value("x").toInteger(), 3);
        QCOMPARE(parsed->toCompact(), QByteArray("{\"a\":{\"x\":3},\"b\":2}"));
    }

    void objectEditingKeepsOrder()
    {
        // The optional is dereferenced without a check, which is fine for a fixed text that is
        // known to be valid.
        auto doc = *OrderedJson::parse("{\"c\":1,\"a\":2,\"b\":3}");
        // A key that exists keeps its place and gets the new value, even one of another type. A
        // new key such as "d" goes to the end.
        QVERIFY(doc.insert("a", "replaced"));
        QVERIFY(doc.insert("d", OrderedJson::array()));
        QCOMPARE(doc.toCompact(), QByteArray("{\"c\":1,\"a\":\"replaced\",\"b\":3,\"d\":[]}"));

        // Removing the first member shifts all later ones. An index from key to position that is
        // not updated would find the wrong member in the lookups below.
        QVERIFY(doc.remove("c"));
        QVERIFY(!doc.remove("c"));
        QVERIFY(!doc.contains("c"));
        // Lookups after a removal still find the right members.
        QCOMPARE(doc.value("b").toInteger(), 3);
        QCOMPARE(doc.value("a").toString(), QStringLiteral("replaced"));
        doc.insert("b", 4);
        QCOMPARE(doc.toCompact(), QByteArray("{\"a\":\"replaced\",\"b\":4,\"d\":[]}"));

        // Reading a missing key gives null and adds nothing, as the text compared below shows.
        QVERIFY(doc.value("missing").isNull());
        doc["d"].append(1);
        // Unlike value, the index operator creates what is missing: "new" first appears as null,
        // and the second index turns that null into an object.
        doc["new"]["inner"] = true;
        QCOMPARE(doc.toCompact(), QByteArray("{\"a\":\"replaced\",\"b\":4,\"d\":[1],\"new\":{\"inner\":true}}"));

        QList<QString> seen;
        for (const auto &member : doc.members())
            seen << member.key;
        QCOMPARE(seen, doc.keys());
    }

    void nullTurnsIntoContainerOtherValuesRefuse()
    {
        OrderedJson value;
        QVERIFY(value.insert("k", 1));
        QVERIFY(value.isObject());

        OrderedJson list;
        QVERIFY(list.append("x"));
        QVERIFY(list.isArray());

        OrderedJson scalar(5);
        QVERIFY(!scalar.insert("k", 1));
        QVERIFY(!scalar.append(1));
        // Assigning through an index on a number has no effect. The write must land somewhere
        // harmless, and the check below shows that the number is still 5.
        scalar["k"] = 7;
        QCOMPARE(scalar, OrderedJson(5));
        // An array refuses a key and an object refuses an element, so a container never changes
        // its kind by accident.
        QVERIFY(!list.insert("k", 1));
        QVERIFY(!value.append(1));
    }

    void arrays()
    {
        auto list = OrderedJson::array();
        list.append(1);
        list.append("two");
        list.append(OrderedJson::object());
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).toString(), QStringLiteral("two"));
        // The list has positions 0 to 2, so 3 is just past the end. An index outside the range
        // gives null.
        QVERIFY(list.at(3).isNull());
        QVERIFY(list.at(-1).isNull());
        QVERIFY(list.removeAt(0));
        QVERIFY(!list.removeAt(5));
        QCOMPARE(list.toCompact(), QByteArray("[\"two\",{}]"));
        QCOMPARE(qsizetype(list.elements().size()), 2);
    }

    void copiesAreIndependent()
    {
        auto original = *OrderedJson::parse("{\"a\":{\"b\":[1]}}");
        OrderedJson copy = original;
        // The change is made two levels down. If only the outermost level were copied, original
        // would still share the inner array and get the 2 as well.
        copy["a"]["b"].append(2);
        copy.insert("c", 3);
        QCOMPARE(original.toCompact(), QByteArray("{\"a\":{\"b\":[1]}}"));
        QCOMPARE(copy.toCompact(), QByteArray("{\"a\":{\"b\":[1,2]},\"c\":3}"));

        // A value inserted into itself is a snapshot, not a cycle.
        OrderedJson self = OrderedJson::object();
        self.insert("x", 1);
        // The argument is the object that is being changed. It has to be captured as {"x":1}
        // before the new member goes in.
        self.insert("me", self);
        QCOMPARE(self.toCompact(), QByteArray("{\"x\":1,\"me\":{\"x\":1}}"));
    }

    // A value handed over as a temporary gives up its tree only when nothing else holds it:
    // a copy of it, or a part of it taken out before, must stay as it was.
    void handedOverValuesLeaveTheirSharersAlone()
    {
        OrderedJson tree = *OrderedJson::parse("{\"a\":[1,{\"b\":2}]}");
        const OrderedJson copy = tree;
        const OrderedJson part = tree.value("a");
        auto list = OrderedJson::array();
        // The move may not take the tree apart, because copy and part still refer to it. The list
        // has to end up with a value of its own.
        QVERIFY(list.append(std::move(tree)));
        auto holder = OrderedJson::object();
        OrderedJson second = part;
        QVERIFY(holder.insert("p", std::move(second)));
        // Changes the array under "p" only. It started out as the same array as part, which must
        // still end after {"b":2}.
        holder["p"].append(3);
        list.append(4);
        QCOMPARE(copy.toCompact(), QByteArray("{\"a\":[1,{\"b\":2}]}"));
        QCOMPARE(part.toCompact(), QByteArray("[1,{\"b\":2}]"));
        QCOMPARE(list.toCompact(), QByteArray("[{\"a\":[1,{\"b\":2}]},4]"));
        QCOMPARE(holder.toCompact(), QByteArray("{\"p\":[1,{\"b\":2},3]}"));

        // One that nothing else holds moves, also a part whose whole is gone.
        OrderedJson inner = *OrderedJson::parse("[[5]]");
        OrderedJson piece = inner.at(0);
        // Drops the whole, so that piece becomes the only holder of [5]. The variable now holds
        // null, which is why the list below ends in null.
        inner = OrderedJson();
        QVERIFY(list.append(std::move(piece)));
        QVERIFY(list.append(std::move(inner)));
        QCOMPARE(list.toCompact(), QByteArray("[{\"a\":[1,{\"b\":2}]},4,[5],null]"));
        // A container refuses what it cannot hold, and the value stays whole.
        OrderedJson kept = *OrderedJson::parse("[6]");
        OrderedJson scalar(7);
        QVERIFY(!scalar.append(std::move(kept)));
        // Reading kept after std::move is intended here: a refused append must not have taken
        // anything out of it.
        QCOMPARE(kept.toCompact(), QByteArray("[6]"));
    }

    void equality()
    {
        QCOMPARE(*OrderedJson::parse("{\"a\":[1,{\"b\":null}]}"),
                 *OrderedJson::parse(" { \"a\" : [ 1 , { \"b\" : null } ] } "));
        // The order of keys is part of the value, so the same members in another order are not
        // equal.
        QVERIFY(*OrderedJson::parse("{\"a\":1,\"b\":2}") != *OrderedJson::parse("{\"b\":2,\"a\":1}"));
        // An integer and a double differ even when they are numerically the same, because they are
        // written differently, as 1 and 1.0.
        QVERIFY(OrderedJson(1) != OrderedJson(1.0));
        QVERIFY(OrderedJson("1") != OrderedJson(1));
        QVERIFY(OrderedJson() != OrderedJson(false));
        QVERIFY(OrderedJson::array() != OrderedJson::object());
        QCOMPARE(OrderedJson(true), OrderedJson(true));
    }

    void accessorsFallBackOnOtherTypes()
    {
        // A double converts to an integer only when nothing is lost: 3.0 gives 3, while 3.5 is not
        // rounded and gives the fallback.
        QCOMPARE(OrderedJson(3.0).toInteger(-1), 3);
        QCOMPARE(OrderedJson(3.5).toInteger(-1), -1);
        // 1e19 is a whole number but lies above the largest qint64, about 9.22e18, so the range
        // has to be checked before the conversion.
        QCOMPARE(OrderedJson(1e19).toInteger(-1), -1);
        QCOMPARE(OrderedJson(7).toDouble(), 7.0);
        QCOMPARE(OrderedJson("7").toInteger(-1), -1);
        QCOMPARE(OrderedJson(1).toBool(true), true);
        // The fallback is true, so a result of false proves that the stored value was used.
        QCOMPARE(OrderedJson(false).toBool(true), false);
        QCOMPARE(OrderedJson(2).toString("none"), QStringLiteral("none"));
        QVERIFY(OrderedJson(2).keys().isEmpty());
        // size counts members or elements. The characters of a string do not count.
        QCOMPARE(OrderedJson("abc").size(), 0);
    }

    void qtJsonConversion()
    {
        // The integer is 2^53 + 1, so a conversion that passes through a double in either
        // direction would change its last digit to 2.
        const QByteArray text = "{\"b\":9007199254740993,\"a\":[1.5,\"x\",null,true,{\"k\":2.5}]}";
        const QJsonValue qt = QJsonDocument::fromJson(text).object();
        const OrderedJson converted = OrderedJson::fromQJsonValue(qt);
        // Qt sorts the keys; integers stay integers.
        QCOMPARE(converted.toCompact(), QByteArray("{\"a\":[1.5,\"x\",null,true,{\"k\":2.5}],\"b\":9007199254740993}"));
        QVERIFY(converted.value("b").isInteger());
        QVERIFY(OrderedJson::fromQJsonValue(QJsonValue(2.5)).isDouble());
        QVERIFY(OrderedJson::fromQJsonValue(QJsonValue(qint64(2))).isInteger());

        const auto parsed = *OrderedJson::parse(text);
        const QJsonValue back = parsed.toQJsonValue();
        // The parsed value has "b" first and the one from Qt has "a" first. They still match,
        // because QJsonObject keeps no order of its own.
        QCOMPARE(back, qt);
        QCOMPARE(back.toObject().value("b").toInteger(), 9007199254740993LL);
        // Undefined is Qt's sign for a missing value and has no counterpart in JSON, so it becomes
        // null.
        QCOMPARE(OrderedJson::fromQJsonValue(QJsonValue(QJsonValue::Undefined)), OrderedJson());
    }
};

QTEST_GUILESS_MAIN(TestOrderedJson)
#include "tst_ordered_json.moc"
