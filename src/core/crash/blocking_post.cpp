/*
 * Speaks just enough HTTP/1.1 over a blocking socket to post one body and learn the status. It
 * connects, writes the whole request, then reads up to the end of the status line; one clock
 * started at the top limits all the waits together. Every failure on the way gives 0, and the
 * socket closes when the function returns.
 */
#include "core/crash/blocking_post.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

namespace core::crash {

int postBlocking(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                 std::chrono::milliseconds bound)
{
    QElapsedTimer clock;
    clock.start();
    // Never below 0, because Qt's waitFor functions take -1 as no time limit. With a bound of 2000
    // ms and 2300 ms gone this gives 0, not -300.
    const auto left = [&] { return static_cast<int>(std::max<qint64>(0, bound.count() - clock.elapsed())); };

    const bool tls = url.scheme() == QLatin1String("https");
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        if (!QSslSocket::supportsSsl())
            return 0;
        auto *ssl = new QSslSocket;
        socket.reset(ssl);
        ssl->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
        if (!ssl->waitForEncrypted(left()))
            return 0;
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
        if (!socket->waitForConnected(left()))
            return 0;
    }

    // The user part of the URL is removed from Host, so a key held there is not sent in it; an
    // explicit port stays.
    QByteArray request = "POST " + url.path(QUrl::FullyEncoded).toLatin1() +
        " HTTP/1.1\r\nHost: " + url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(request);
    // write() only fills the socket's buffer; without an event loop the bytes leave during these
    // waits.
    while (socket->bytesToWrite() > 0) {
        if (left() == 0 || !socket->waitForBytesWritten(left()))
            return 0;
    }

    QByteArray answer;
    // The status line may arrive in pieces, so reading goes on until its line end.
    while (!answer.contains("\r\n")) {
        if (left() == 0 || !socket->waitForReadyRead(left()))
            return 0;
        answer += socket->readAll();
        if (answer.size() > 4096)
            return 0;
    }
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> parts = answer.left(answer.indexOf("\r\n")).split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/"))
        return 0;
    bool ok = false;
    const int status = parts[1].toInt(&ok);
    return ok ? status : 0;
}

} // namespace core::crash
