#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

// A JSON object written inline in a test. A typo in the fixture stops the test program at once
// rather than surfacing later as a confusing parse failure of the code under test.
inline QJsonObject jsonObjectFixture(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad fixture: %s", text.constData());
    return document.object();
}
