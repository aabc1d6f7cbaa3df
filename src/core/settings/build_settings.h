#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace core {

// The values the build compiled in (cmake/BuildSettings.cmake). One table for the whole app
// so that tests can put other values in place of the compiled ones without a rebuild.
class BuildSettings
{
public:
    // The raw compiled value (or the test's replacement); the empty string for a name that is
    // not in the table.
    static QString value(const QString &name);

    static const QStringList &names();

    // Replaces the values of the given names until resetForTests(); names that are not in
    // the table are ignored, so they keep reading as empty.
    static void overrideForTests(const QHash<QString, QString> &values);
    static void resetForTests();
};

} // namespace core
