#pragma once

#include <QFile>
#include <QtGlobal>

// The most one loopback connection holds in the system's buffers: the receiver's and the
// sender's at their largest, which autotuning grows them to (32 MiB to receive on some kernels).
// A test that needs a writer held back by a reader that reads nothing must send more than this.
inline qint64 loopbackBufferedBytes()
{
    const auto largest = [](const char *path, qint64 fallback) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return fallback;
        bool ok = false;
        const qint64 value = file.readAll().simplified().split(' ').value(2).toLongLong(&ok);
        return ok ? value : fallback;
    };
    return largest("/proc/sys/net/ipv4/tcp_rmem", 6 << 20) + largest("/proc/sys/net/ipv4/tcp_wmem", 4 << 20);
}
