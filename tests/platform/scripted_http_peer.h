#pragma once

// A loopback HTTP/1.1 server for the client's tests. It answers each request with raw bytes
// scripted per target (so an answer may be as broken as a test needs), records every request
// as it came over the wire with the connection it came on, and keeps connections open unless
// an answer says to close. While `hold` is set, answers wait until release().

#include "platform/http/request_parser.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct ScriptedHttpPeer
{
    struct Answer
    {
        Answer(QByteArray bytes = {}, bool thenClose = false, QByteArray later = {}, int laterMs = 0)
            : bytes(std::move(bytes))
            , thenClose(thenClose)
            , later(std::move(later))
            , laterMs(laterMs)
        {
        }
        QByteArray bytes;
        bool thenClose; // the connection is closed once the bytes are written
        QByteArray later; // written after `laterMs`, on the same connection
        int laterMs;
    };
    struct Seen
    {
        QByteArray method;
        QByteArray target;
        QByteArray wire; // the request's bytes as they came
        int connection = 0; // counted from 1
    };

    QTcpServer tcp;
    QHash<QByteArray, Answer> answers; // by target
    Answer standard{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    QList<Seen> requests;
    QList<QPointer<QTcpSocket>> sockets; // by connection, the first at 0
    bool hold = false;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        Answer answer;
        QByteArray target;
    };
    QList<Held> held;
    // Declared last, so destroyed first: sockets closing after the peer no longer report into it.
    QObject context;

    ScriptedHttpPeer()
    {
        tcp.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&tcp, &QTcpServer::newConnection, &context, [this] {
            while (QTcpSocket *socket = tcp.nextPendingConnection()) {
                sockets.append(socket);
                socket->setProperty("connection", int(sockets.size()));
                QObject::connect(socket, &QTcpSocket::readyRead, &context, [this, socket] { take(socket); });
            }
        });
    }

    quint16 port() const { return tcp.serverPort(); }
    int connections() const { return int(sockets.size()); }

    void take(QTcpSocket *socket)
    {
        while (socket->state() == QAbstractSocket::ConnectedState) {
            const QByteArray data = socket->peek(16 * 1024 * 1024);
            platform::http::RequestParser parser(platform::http::RequestParser::Limits{64 * 1024, 16 * 1024 * 1024});
            const qsizetype used = parser.feed(data);
            if (!parser.isComplete())
                return;
            const platform::http::Request request = parser.takeRequest();
            socket->skip(used);
            requests.append(
                Seen{request.method, request.target, data.left(used), socket->property("connection").toInt()});
            const Answer answer = answers.value(request.target, standard);
            if (hold)
                held.append(Held{socket, answer, request.target});
            else
                write(socket, answer);
        }
    }

    static void write(QTcpSocket *socket, const Answer &answer)
    {
        socket->write(answer.bytes);
        if (!answer.later.isEmpty()) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(answer.laterMs, socket, [guard, answer] {
                if (guard)
                    write(guard, Answer(answer.later, answer.thenClose));
            });
            return;
        }
        if (answer.thenClose)
            socket->disconnectFromHost();
    }

    // Sends the held answers, all of them or those to `target`.
    void release(const QByteArray &target = {})
    {
        if (target.isEmpty())
            hold = false;
        const QList<Held> all = std::exchange(held, {});
        for (const Held &waiting : all) {
            if (!target.isEmpty() && waiting.target != target)
                held.append(waiting);
            else if (waiting.socket)
                write(waiting.socket, waiting.answer);
        }
    }

    // The connection the first request to `target` came on, or 0.
    int connectionOf(const QByteArray &target) const
    {
        for (const Seen &seen : requests) {
            if (seen.target == target)
                return seen.connection;
        }
        return 0;
    }
};
