#pragma once

// A loopback stand-in for a code-server editor: HTTP and WebSocket on one port, like the real
// one. It records every request (and every WebSocket handshake) with its fields in arrival
// order, answers HTTP from raw scripted bytes per path, and echoes WebSocket messages (a
// WebSocket at "/flood" is sent 64 MiB at once). It closes each connection after its answer
// unless `keepOpen` is set, and counts connections.

#include "platform/http/request_parser.h"
#include "support/loopback_buffers.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

// Messages of 1 MiB that a relay between two sides, one of which reads nothing, cannot all pass
// on: more than both connections' system buffers together, with room for the relay's own bound.
inline int floodMessages()
{
    return int(2 * loopbackBufferedBytes() / (1 << 20)) + 16;
}

struct FakeEditor
{
    struct Seen
    {
        QByteArray method;
        QByteArray target;
        platform::http::Headers headers;
        QByteArray body;
        int connection = 0; // which connection it came on, counted from 1
    };

    QTcpServer tcp;
    QWebSocketServer webSockets{QStringLiteral("fake-editor"), QWebSocketServer::NonSecureMode};
    QList<Seen> requests;
    QList<Seen> handshakes;
    QHash<QByteArray, QByteArray> answers; // by path, the raw answer bytes
    QList<std::pair<QByteArray, bool>> messages; // what clients sent, binary flag
    QList<int> closeCodes; // what clients closed with
    QList<QWebSocket *> open;
    bool keepOpen = false;
    int connections = 0;
    // While set, answers wait in `held` until release().
    bool hold = false;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> held;
    // The context of every connection: it goes first, so sockets that outlive the fake
    // (closing handshakes finish later) no longer report into it.
    QObject context;

    FakeEditor()
    {
        tcp.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&tcp, &QTcpServer::newConnection, &context, [this] {
            while (QTcpSocket *socket = tcp.nextPendingConnection()) {
                socket->setProperty("connection", ++connections);
                QObject::connect(socket, &QTcpSocket::readyRead, &context, [this, socket] { take(socket); });
            }
        });
        QObject::connect(&webSockets, &QWebSocketServer::newConnection, &context, [this] {
            while (QWebSocket *ws = webSockets.nextPendingConnection())
                serve(ws);
        });
    }

    quint16 port() const { return tcp.serverPort(); }

    static QByteArray answer(int status, const QByteArray &headers, const QByteArray &body)
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers +
            "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    void take(QTcpSocket *socket)
    {
        for (;;) {
            const QByteArray data = socket->peek(4 * 1024 * 1024);
            platform::http::RequestParser parser(platform::http::RequestParser::Limits{64 * 1024, 8 * 1024 * 1024});
            const qsizetype used = parser.feed(data);
            if (!parser.isComplete())
                return;
            platform::http::Request request = parser.takeRequest();
            Seen seen{request.method, request.target, request.headers, request.body,
                      socket->property("connection").toInt()};
            if (request.upgrade) {
                handshakes.append(seen);
                socket->disconnect();
                webSockets.handleConnection(socket);
                return;
            }
            socket->skip(used);
            requests.append(seen);
            const QByteArray bytes =
                answers.value(request.encodedPath(), answer(200, "Content-Type: text/plain\r\n", "ok"));
            if (hold) {
                held.append({socket, bytes});
                continue;
            }
            write(socket, bytes);
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void write(QTcpSocket *socket, const QByteArray &bytes)
    {
        socket->write(bytes);
        if (!keepOpen || bytes.toLower().contains("\r\nconnection: close\r\n"))
            socket->disconnectFromHost();
    }

    void release()
    {
        hold = false;
        for (const auto &[socket, bytes] : std::exchange(held, {})) {
            if (socket)
                write(socket, bytes);
        }
    }

    void serve(QWebSocket *ws)
    {
        open.append(ws);
        // Sends far more than anybody buffers, at once.
        if (ws->requestUrl().path() == u"/flood") {
            const QByteArray message(1024 * 1024, 'f');
            for (int i = floodMessages(); i > 0; --i)
                ws->sendBinaryMessage(message);
        }
        QObject::connect(ws, &QWebSocket::textMessageReceived, &context, [this, ws](const QString &text) {
            messages.append({text.toUtf8(), false});
            if (text.startsWith(u"close:"))
                ws->close(QWebSocketProtocol::CloseCode(text.mid(6).toInt()), QStringLiteral("bye"));
            else
                ws->sendTextMessage(QStringLiteral("echo:") + text);
        });
        QObject::connect(ws, &QWebSocket::binaryMessageReceived, &context, [this, ws](const QByteArray &data) {
            messages.append({data, true});
            ws->sendBinaryMessage("bin:" + data);
        });
        QObject::connect(ws, &QWebSocket::disconnected, &context, [this, ws] {
            closeCodes.append(int(ws->closeCode()));
            open.removeAll(ws);
            ws->deleteLater();
        });
    }
};
