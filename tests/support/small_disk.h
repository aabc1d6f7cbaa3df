#pragma once

#include <QString>
#include <QTemporaryDir>

// A file system of its own with little room, to see what the app does when a disk is full: a
// tmpfs of the given size, mounted on a temporary folder for the life of the object and then
// unmounted. Mounting needs the right to mount (root on Linux); where it is refused, mounted()
// is false and reason() says why, so that a test can skip.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }

    // Writes a file below path() until the disk holds no more; returns its path.
    QString fill(const QString &name = QStringLiteral("filler")) const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
