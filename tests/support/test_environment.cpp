/*
 * Points the process's environment at folders inside a temporary directory and puts the old values
 * back at the end. The constructor creates the folders and then makes its changes through set(),
 * which keeps the value it finds at the first change of a name in m_saved; the destructor replays
 * that map. The variables belong to the whole process, so instances that overlap must be destroyed
 * in reverse order of construction.
 */
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Keeps an unset variable (nullopt) apart from one set to empty text, so the destructor knows
// whether to unset or write back.
std::optional<QString> current(const QString &name)
{
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}
} // namespace

TestEnvironment::TestEnvironment()
{
    const QString base = m_dir.path();
    const QStringList folders{QStringLiteral("AppData/Roaming"), QStringLiteral("AppData/Local"),
                              QStringLiteral("profile"), QStringLiteral("temp")};
    for (const QString &f : folders)
        QDir(base).mkpath(f);
    set(QStringLiteral("APPDATA"), appData());
    set(QStringLiteral("LOCALAPPDATA"), localAppData());
    set(QStringLiteral("USERPROFILE"), userProfile());
    set(QStringLiteral("HOME"), userProfile());
    set(QStringLiteral("TEMP"), temp());
    set(QStringLiteral("TMP"), temp());
    // Keep the developer's own Git configuration out of every test.
    set(QStringLiteral("GIT_CONFIG_GLOBAL"), QDir::toNativeSeparators(base + QStringLiteral("/profile/.gitconfig")));
    set(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    set(QStringLiteral("XDG_CONFIG_HOME"), QDir::toNativeSeparators(base + QStringLiteral("/profile/.config")));
}

TestEnvironment::~TestEnvironment()
{
    // This body runs before m_dir is destroyed, so the variables stop naming the temporary folders
    // before those are removed.
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        const QByteArray key = it.key().toLocal8Bit();
        if (it.value())
            qputenv(key.constData(), it.value()->toLocal8Bit());
        else
            qunsetenv(key.constData());
    }
}

QString TestEnvironment::appData() const
{
    return QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/AppData/Roaming"));
}
QString TestEnvironment::localAppData() const
{
    return QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/AppData/Local"));
}
QString TestEnvironment::userProfile() const
{
    return QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/profile"));
}
QString TestEnvironment::temp() const
{
    return QDir::toNativeSeparators(m_dir.path() + QStringLiteral("/temp"));
}

void TestEnvironment::set(const QString &name, const std::optional<QString> &value)
{
    // Only the first change of a name is saved. If A was 1 and a test sets it to 2 and then 3,
    // m_saved still holds 1; saving each time would restore 2.
    if (!m_saved.contains(name))
        m_saved.insert(name, current(name));
    const QByteArray key = name.toLocal8Bit();
    if (value)
        qputenv(key.constData(), value->toLocal8Bit());
    else
        qunsetenv(key.constData());
}

QString TestEnvironment::writeFile(const QString &relativePath, const QByteArray &content)
{
    const QString path = QDir(m_dir.path()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncate replaces an earlier file of the same name. A failed open ends the whole test
    // process, so callers have no error to check.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return QDir::toNativeSeparators(path);
}
