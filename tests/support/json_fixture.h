#pragma once

#include "platform/ordered_json.h"

#include <QByteArray>
#include <QtGlobal>

// A JSON object written inline in a test, read the way backend answers are read (integers and
// numbers with a fraction or exponent stay apart). A typo in the fixture stops the test
// program at once rather than surfacing later as a confusing parse failure of the code under
// test.
inline platform::OrderedJson jsonObjectFixture(const QByteArray &text)
{
    const std::optional<platform::OrderedJson> document = platform::OrderedJson::parse(text);
    if (!document || !document->isObject())
        qFatal("bad fixture: %s", text.constData());
    return *document;
}
