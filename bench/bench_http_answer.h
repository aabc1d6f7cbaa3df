#pragma once

// What the HTTP benchmarks share: reading one answer off a kept-alive connection.
#include <QByteArray>
#include <QTcpSocket>

// Reads one answer with a Content-Length body; false when the connection fails or the status
// is not 200.
inline bool readAnswer(QTcpSocket &socket, QByteArray &buffer)
{
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QByteArray head = buffer.left(headEnd).toLower();
            const qsizetype field = head.indexOf("\r\ncontent-length:");
            if (field < 0)
                return false;
            const qsizetype valueStart = field + 17;
            const qsizetype valueEnd = head.indexOf("\r\n", valueStart);
            const qsizetype length =
                head.mid(valueStart, valueEnd < 0 ? -1 : valueEnd - valueStart).trimmed().toLongLong();
            const qsizetype total = headEnd + 4 + length;
            if (buffer.size() >= total) {
                const bool ok = buffer.startsWith("HTTP/1.1 200");
                buffer.remove(0, total);
                return ok;
            }
        }
        if (!socket.waitForReadyRead(5000))
            return false;
        buffer += socket.readAll();
    }
}
