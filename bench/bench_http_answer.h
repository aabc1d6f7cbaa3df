#pragma once

// What the HTTP benchmarks share: a server on a thread of its own, reading one answer off a
// kept-alive connection, and keeping a thread on one CPU.
#include "platform/http/http_server.h"

#include <QByteArray>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>

#include <pthread.h>

#include <functional>
#include <future>
#include <memory>

// Keeps the calling thread on `cpu`; -1 leaves it where it is. Threads and processes it starts
// from then on begin on that CPU as well.
inline void pinThisThread(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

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

// A server with its handler on a thread of its own; the port is known once it listens.
class ServerThread
{
public:
    explicit ServerThread(std::function<std::unique_ptr<platform::http::Handler>()> makeHandler,
                          platform::http::Server::Options options = defaultOptions())
    {
        std::promise<quint16> port;
        std::future<quint16> listening = port.get_future();
        m_thread.reset(QThread::create([makeHandler = std::move(makeHandler), options, &port] {
            const std::unique_ptr<platform::http::Handler> handler = makeHandler();
            platform::http::Server server(*handler, options);
            server.listen();
            port.set_value(server.port());
            QEventLoop loop;
            loop.exec();
        }));
        m_thread->start();
        m_port = listening.get();
    }
    ~ServerThread()
    {
        m_thread->quit();
        m_thread->wait();
    }
    quint16 port() const { return m_port; }

    static platform::http::Server::Options defaultOptions()
    {
        platform::http::Server::Options options;
        options.maxConnections = 64;
        return options;
    }

private:
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
};
