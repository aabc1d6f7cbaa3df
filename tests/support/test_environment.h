#pragma once

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// A private environment for one test: temporary APPDATA, LOCALAPPDATA, USERPROFILE, HOME and
// TEMP folders and an isolated Git configuration. The previous values come back on destruction.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    QString root() const { return m_dir.path(); }
    QString appData() const;
    QString localAppData() const;
    QString userProfile() const;
    QString temp() const;

    // Sets (or, with nullopt, unsets) a variable for the rest of the test; restored later.
    void set(const QString &name, const std::optional<QString> &value);

    // Writes a file below root(), creating its folders; returns its absolute path.
    QString writeFile(const QString &relativePath, const QByteArray &content);

private:
    QTemporaryDir m_dir;
    QHash<QString, std::optional<QString>> m_saved;
};
