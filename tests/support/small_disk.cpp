/*
 * Gives a test a small tmpfs by running mount and umount as child processes. The constructor
 * either mounts onto the temporary folder or records the reason, and the destructor unmounts only
 * what was mounted.
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// The exit code and what the program said, or why it did not run.
QString run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started, so -1 covers that as well as a run beyond
    // 30 s.
    if (!process.waitForFinished(30000)) {
        *exitCode = -1;
        return process.errorString();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll()).trimmed();
}

} // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
#ifdef Q_OS_LINUX
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return;
    }
    int exitCode = 0;
    const QString said = run(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), m_dir.path()},
                             &exitCode);
    m_mounted = exitCode == 0;
    if (!m_mounted)
        m_reason = QStringLiteral("mount refused: ") + said;
#else
    Q_UNUSED(bytes);
    m_reason = QStringLiteral("tmpfs is a Linux file system");
#endif
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    int exitCode = 0;
    // Runs before the QTemporaryDir member is destroyed, so the unmount comes ahead of the removal
    // of the folder.
    const QString said = run(QStringLiteral("umount"), {m_dir.path()}, &exitCode);
    if (exitCode != 0)
        qWarning("SmallDisk: cannot unmount %s: %s", qPrintable(m_dir.path()), qPrintable(said));
}

QString SmallDisk::fill(const QString &name) const
{
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile file(path);
    // Unbuffered, so that a full disk shows in write() itself and not later at a flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return path;
    const QByteArray block(4096, 'f');
    // A short write still counts as progress; the loop ends when a write stores nothing or fails.
    while (file.write(block) > 0) { }
    return path;
}
