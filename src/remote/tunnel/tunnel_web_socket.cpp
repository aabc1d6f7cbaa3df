#include "remote/tunnel/tunnel_web_socket.h"

#include "remote/tunnel/tunnel_texts.h"

#include "platform/http/socket_send.h"

#include <QAbstractEventDispatcher>
#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstring>
#include <utility>

namespace remote {

namespace {

constexpr int kContinuation = 0x0;
constexpr int kText = 0x1;
constexpr int kBinary = 0x2;
constexpr int kClose = 0x8;
constexpr int kPing = 0x9;
constexpr int kPong = 0xa;

constexpr qsizetype kMaxHandshakeBytes = 16 * 1024;
// Messages up to this size go out as one write of frame head and masked payload.
constexpr qsizetype kWholeFrameBytes = 16 * 1024;

constexpr qsizetype kMaxFrameHead = 14;

// Writes a masked frame's head to `out` (kMaxFrameHead room); returns its size.
qsizetype writeFrameHead(char *out, int opcode, qint64 length, quint32 mask)
{
    char *p = out;
    *p++ = char(0x80 | opcode);
    if (length < 126) {
        *p++ = char(0x80 | length);
    } else if (length <= 0xffff) {
        *p++ = char(0x80 | 126);
        *p++ = char(length >> 8);
        *p++ = char(length & 0xff);
    } else {
        *p++ = char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            *p++ = char((quint64(length) >> shift) & 0xff);
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        *p++ = char((mask >> shift) & 0xff);
    return p - out;
}

QByteArray frameHead(int opcode, qint64 length, quint32 mask)
{
    char head[kMaxFrameHead];
    return QByteArray(head, writeFrameHead(head, opcode, length, mask));
}

// XORs the bytes with the mask as if they began `offset` bytes into the payload.
void applyMask(char *data, qsizetype size, quint32 mask, qsizetype offset)
{
    uchar key[8];
    for (int i = 0; i < 8; ++i)
        key[i] = uchar(mask >> (24 - 8 * ((offset + i) & 3)));
    quint64 word;
    std::memcpy(&word, key, 8);
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 chunk;
        std::memcpy(&chunk, data + i, 8);
        chunk ^= word;
        std::memcpy(data + i, &chunk, 8);
    }
    for (; i < size; ++i)
        data[i] = char(uchar(data[i]) ^ key[i & 7]);
}

QByteArray acceptFor(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

bool isValidCloseCode(int code)
{
    if (code >= 3000 && code <= 4999)
        return true;
    return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

bool hasToken(const QByteArray &list, const QByteArray &token)
{
    for (const QByteArray &part : list.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool isValidUtf8(const char *begin, qsizetype size)
{
    const auto *p = reinterpret_cast<const uchar *>(begin);
    const auto *stop = p + size;
    while (p < stop) {
        // Runs of ASCII eight at a time.
        while (stop - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= stop)
            break;
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const int length = utf8SequenceLength(reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(stop));
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

TunnelWebSocket::TunnelWebSocket(QObject *parent)
    : TunnelWebSocket(Options{}, parent)
{
}

TunnelWebSocket::TunnelWebSocket(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    m_options.base64PieceBytes = std::max<qsizetype>(3, m_options.base64PieceBytes / 3 * 3);
}

TunnelWebSocket::~TunnelWebSocket()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void TunnelWebSocket::open(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    if (m_state != State::idle)
        return;
    m_url = url;
    m_headers = headers;
    const bool secure = url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
    if (!secure && url.scheme().compare(QLatin1String("ws"), Qt::CaseInsensitive) != 0) {
        m_state = State::connecting;
        QTimer::singleShot(0, this, [this] { _fail(tunnel_texts::errorWebSocketScheme); });
        return;
    }
    // A plain connection without the TLS socket's layer: it would pass every byte through a
    // buffer of its own.
    QSslSocket *tls = secure ? new QSslSocket(this) : nullptr;
    m_socket = tls ? tls : new QTcpSocket(this);
    // As the tunnel always did: straight to the backend, never through a configured proxy.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_state == State::closing)
            _finishClosed();
        else if (m_state == State::connecting || m_state == State::handshake)
            _fail(tunnel_texts::errorWebSocketTimeout);
    });
    if (tls)
        connect(tls, &QSslSocket::encrypted, this, &TunnelWebSocket::_onConnected);
    else
        connect(m_socket, &QTcpSocket::connected, this, &TunnelWebSocket::_onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TunnelWebSocket::_onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TunnelWebSocket::_pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &TunnelWebSocket::_onSocketGone);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            _onSocketGone();
        else
            _fail(m_socket->errorString());
    });
    m_state = State::connecting;
    _startTimer(m_options.openTimeout);
    if (tls)
        tls->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else
        m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

void TunnelWebSocket::_startTimer(std::chrono::milliseconds timeout)
{
    m_timer->start(timeout);
}

void TunnelWebSocket::_onConnected()
{
    if (m_state != State::connecting)
        return;
    // Small messages must not wait for the acknowledgement of the one before.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
    m_key = nonce.toBase64();
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
        "\r\nSec-WebSocket-Version: 13\r\n";
    for (const auto &header : m_headers)
        request += header.first + ": " + header.second + "\r\n";
    request += "\r\n";
    m_state = State::handshake;
    m_socket->write(request);
}

void TunnelWebSocket::_onReadyRead()
{
    if (m_state == State::handshake)
        _readHandshake();
    if (m_state == State::open || m_state == State::closing)
        _readFrames();
}

void TunnelWebSocket::_readHandshake()
{
    m_handshake += m_socket->read(kMaxHandshakeBytes + 4 - m_handshake.size());
    const qsizetype end = m_handshake.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_handshake.size() > kMaxHandshakeBytes)
            _fail(tunnel_texts::errorWebSocketHandshake);
        return;
    }
    m_early = m_handshake.mid(end + 4);
    m_earlyAt = 0;
    const QList<QByteArray> lines = m_handshake.left(end).split('\n');
    m_handshake.clear();
    const QByteArray statusLine = lines.first().trimmed();
    const QList<QByteArray> status = statusLine.split(' ');
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.") || status.at(1) != "101") {
        _fail(tunnel_texts::errorWebSocketRefused + QString::fromLatin1(statusLine.left(200)));
        return;
    }
    QByteArray upgrade, connection, accept, unasked;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection = connection.isEmpty() ? value : connection + ", " + value;
        else if (name == "sec-websocket-accept")
            accept = value;
        else if ((name == "sec-websocket-extensions" || name == "sec-websocket-protocol") && !value.isEmpty())
            unasked = name;
    }
    // Anything but the answer to this handshake's key means the peer is no WebSocket server
    // that read this request.
    if (upgrade.compare("websocket", Qt::CaseInsensitive) != 0 || !hasToken(connection, "upgrade") ||
        accept != acceptFor(m_key) || !unasked.isEmpty()) {
        _fail(tunnel_texts::errorWebSocketHandshake);
        return;
    }
    m_state = State::open;
    m_timer->stop();
    Q_EMIT opened();
}

qint64 TunnelWebSocket::_available() const
{
    return (m_early.size() - m_earlyAt) + (m_socket ? m_socket->bytesAvailable() : 0);
}

qint64 TunnelWebSocket::_read(char *to, qint64 size)
{
    qint64 done = 0;
    if (m_earlyAt < m_early.size()) {
        done = std::min<qint64>(size, m_early.size() - m_earlyAt);
        std::memcpy(to, m_early.constData() + m_earlyAt, size_t(done));
        m_earlyAt += done;
        if (m_earlyAt == m_early.size()) {
            m_early.clear();
            m_earlyAt = 0;
        }
    }
    if (done < size && m_socket)
        done += std::max<qint64>(0, m_socket->read(to + done, size - done));
    return done;
}

bool TunnelWebSocket::_readFrameHead()
{
    // The head goes into a fixed buffer of the largest head's size: a message's head is read
    // for every message, and an array of its own would be an allocation for each.
    auto need = [this]() -> qsizetype {
        if (m_frameHeadSize < 2)
            return 2;
        const int code = uchar(m_frameHead[1]) & 0x7f;
        const qsizetype mask = (uchar(m_frameHead[1]) & 0x80) ? 4 : 0;
        return 2 + (code == 126 ? 2 : code == 127 ? 8 : 0) + mask;
    };
    while (m_frameHeadSize < need()) {
        const qsizetype missing = need() - m_frameHeadSize;
        if (_available() <= 0)
            return false;
        const qint64 got = _read(m_frameHead + m_frameHeadSize, missing);
        if (got <= 0)
            return false;
        m_frameHeadSize += qsizetype(got);
    }
    const auto *head = reinterpret_cast<const uchar *>(m_frameHead);
    const bool reserved = head[0] & 0x70;
    const bool fin = head[0] & 0x80;
    const int opcode = head[0] & 0x0f;
    const bool masked = head[1] & 0x80;
    const int code = head[1] & 0x7f;
    quint64 length = quint64(code);
    if (code == 126) {
        length = (quint64(head[2]) << 8) | head[3];
    } else if (code == 127) {
        length = 0;
        for (int i = 2; i < 10; ++i)
            length = (length << 8) | head[i];
    }
    m_frameHeadSize = 0;
    const bool control = opcode >= 0x8;
    const bool known = opcode == kContinuation || opcode == kText || opcode == kBinary || opcode == kClose ||
        opcode == kPing || opcode == kPong;
    // A server never masks; reserved bits mean an extension this end did not ask for.
    if (reserved || masked || !known || (control && (!fin || length > 125)) ||
        (opcode == kContinuation && m_messageOpcode == 0) ||
        ((opcode == kText || opcode == kBinary) && m_messageOpcode != 0) || (length >> 63)) {
        _protocolClose(1002, tunnel_texts::errorWebSocketProtocol);
        return false;
    }
    if (!control) {
        if (qint64(length) > m_options.maxIncomingMessageBytes - m_message.size()) {
            _protocolClose(1009, tunnel_texts::errorWebSocketTooLarge);
            return false;
        }
        if (opcode != kContinuation) {
            m_messageOpcode = opcode;
            m_message = QByteArray();
            // A whole message in one frame gets its buffer at once, not by doubling.
            if (fin)
                m_message.reserve(qsizetype(length));
        }
    }
    m_frameOpcode = opcode;
    m_frameFin = fin;
    m_frameRemaining = qint64(length);
    m_control.clear();
    return true;
}

void TunnelWebSocket::_readFrames()
{
    while (m_state == State::open || m_state == State::closing) {
        if (m_discardInput) {
            m_early.clear();
            m_earlyAt = 0;
            m_socket->readAll();
            return;
        }
        if (m_frameRemaining < 0 && !_readFrameHead())
            return;
        const bool control = m_frameOpcode >= 0x8;
        QByteArray &into = control ? m_control : m_message;
        while (m_frameRemaining > 0) {
            const qint64 available = _available();
            if (available <= 0)
                return;
            const qint64 take = std::min(available, m_frameRemaining);
            const qsizetype at = into.size();
            into.resize(at + qsizetype(take));
            const qint64 got = _read(into.data() + at, take);
            into.resize(at + qsizetype(got));
            m_frameRemaining -= got;
            if (got <= 0)
                return;
        }
        m_frameRemaining = -1;
        if (control) {
            const QByteArray payload = std::exchange(m_control, QByteArray());
            _onControl(m_frameOpcode, payload);
        } else if (m_frameFin) {
            _onMessage();
        }
    }
}

void TunnelWebSocket::_onMessage()
{
    const int opcode = std::exchange(m_messageOpcode, 0);
    // Taken out of the member, so the message is released as soon as the listeners are done.
    const QByteArray message = std::exchange(m_message, QByteArray());
    if (m_closeSent)
        return; // the peer's data after this end's close is not delivered
    if (opcode == kText) {
        if (!isValidUtf8(message.constData(), message.size())) {
            _protocolClose(1007, tunnel_texts::errorWebSocketNotUtf8);
            return;
        }
        Q_EMIT textMessageReceived(message);
    } else {
        Q_EMIT binaryMessageReceived(message);
    }
}

void TunnelWebSocket::_onControl(int opcode, const QByteArray &payload)
{
    if (opcode == kPing) {
        if (!m_closeSent) {
            WireMessage pong;
            pong.head = payload;
            _queueFrame(kPong, pong, true);
        }
        return;
    }
    if (opcode != kClose)
        return;
    int code = 1005;
    QString reason;
    if (payload.size() == 1) {
        _protocolClose(1002, tunnel_texts::errorWebSocketProtocol);
        return;
    }
    if (payload.size() >= 2) {
        code = (uchar(payload[0]) << 8) | uchar(payload[1]);
        if (!isValidCloseCode(code)) {
            _protocolClose(1002, tunnel_texts::errorWebSocketProtocol);
            return;
        }
        if (!isValidUtf8(payload.constData() + 2, payload.size() - 2)) {
            _protocolClose(1007, tunnel_texts::errorWebSocketNotUtf8);
            return;
        }
        reason = QString::fromUtf8(payload.constData() + 2, payload.size() - 2);
    }
    m_closeReceived = true;
    if (m_closeSent) {
        // Both closes are through; the server ends the connection, or the timer does.
        if (!m_timer->isActive())
            _startTimer(m_options.closeTimeout);
        return;
    }
    m_closeCode = code;
    m_closeReason = reason;
    m_state = State::closing;
    _startTimer(m_options.closeTimeout);
    _dropUnstarted();
    _queueClose(code == 1005 ? 1000 : code, QString());
}

void TunnelWebSocket::_dropUnstarted()
{
    // Messages not yet begun are dropped; a frame half written must be finished first. Pongs
    // stay: a ping that arrived before the close is still answered, ahead of this end's close.
    for (auto at = m_outgoing.begin(); at != m_outgoing.end();) {
        if (at->headWritten || at->opcode >= kClose) {
            ++at;
            continue;
        }
        m_outgoingBytes -= at->payload.size();
        at = m_outgoing.erase(at);
    }
}

void TunnelWebSocket::_queueClose(int code, const QString &reason)
{
    WireMessage close;
    close.head.append(char(code >> 8));
    close.head.append(char(code & 0xff));
    QByteArray text = reason.toUtf8();
    while (text.size() > 123) {
        // Cut at a character's start, so the reason stays UTF-8.
        qsizetype cut = 123;
        while (cut > 0 && (uchar(text[cut]) & 0xc0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    close.head += text;
    _queueFrame(kClose, close);
    m_closeSent = true;
}

bool TunnelWebSocket::sendText(WireMessage message)
{
    if (m_state != State::open)
        return false;
    _queueFrame(kText, std::move(message));
    return true;
}

bool TunnelWebSocket::sendBinary(const QByteArray &bytes)
{
    if (m_state != State::open)
        return false;
    WireMessage message;
    message.head = bytes;
    _queueFrame(kBinary, message);
    return true;
}

void TunnelWebSocket::close(int code, const QString &reason)
{
    if (m_state == State::connecting || m_state == State::handshake) {
        abort();
        return;
    }
    if (m_state != State::open)
        return;
    m_closeCode = code;
    m_closeReason = reason;
    m_state = State::closing;
    // Also when the close cannot go out behind a message the peer does not read.
    _startTimer(m_options.closeTimeout);
    _queueClose(code, reason);
}

void TunnelWebSocket::abort()
{
    m_state = State::done;
    m_outgoing.clear();
    m_outgoingBytes = 0;
    if (m_timer)
        m_timer->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

qint64 TunnelWebSocket::queuedBytes() const
{
    return m_outgoingBytes + (m_socket ? m_socket->bytesToWrite() : 0);
}

void TunnelWebSocket::_queueFrame(int opcode, WireMessage message, bool ahead)
{
    if (m_closeSent)
        return;
    Outgoing frame;
    frame.opcode = opcode;
    frame.payload = std::move(message);
    frame.mask = QRandomGenerator::global()->generate();
    m_outgoingBytes += frame.payload.size();
    if (ahead) {
        // A control frame may go between two frames, never into one, and behind the control
        // frames queued before it: the peer matches pongs to its pings by their order.
        auto at = m_outgoing.begin();
        if (at != m_outgoing.end() && at->headWritten)
            ++at;
        while (at != m_outgoing.end() && at->opcode >= kClose)
            ++at;
        m_outgoing.insert(at, std::move(frame));
    } else {
        m_outgoing.push_back(std::move(frame));
    }
    _pumpSoon();
}

void TunnelWebSocket::_pumpSoon()
{
    // The messages queued in one pass of the event loop (the answers that came in it) go out
    // together when the pass ends, in one send past the socket's buffer: writing each through
    // the buffer switched its write notifier on and off for every pass, and with the GLib event
    // dispatcher each switch wakes the loop for one more pass before anything went out.
    if (m_pumpPending)
        return;
    m_pumpPending = true;
    if (!m_passEndWatched) {
        m_passEndWatched = true;
        // GLib's dispatcher emits one of the two at the start of every pass, the others where
        // they wait; a pass with neither leaves it to the timer below.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TunnelWebSocket::_onPassEnd);
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TunnelWebSocket::_onPassEnd);
        }
    }
    // Should no pass end be told (a dispatcher kept busy without waiting), the next turn of the
    // loop sends them. A timer of the loop's own, not a posted event: posting one wakes the loop.
    m_pumpTimer.start(0, this);
}

void TunnelWebSocket::_onPassEnd()
{
    if (!std::exchange(m_pumpPending, false))
        return;
    m_pumpTimer.stop();
    _pump();
}

void TunnelWebSocket::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_pumpTimer.timerId())
        _onPassEnd();
    else
        QObject::timerEvent(event);
}

qsizetype TunnelWebSocket::_smallFramesAhead() const
{
    qsizetype bytes = 0;
    for (const Outgoing &frame : m_outgoing) {
        if (frame.headWritten || frame.payload.size() > kWholeFrameBytes || bytes >= m_options.writeBufferBytes)
            break;
        bytes += kMaxFrameHead + frame.payload.size();
    }
    return bytes;
}

void TunnelWebSocket::_pump()
{
    if (!m_socket || (m_state != State::open && m_state != State::closing) ||
        m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Whole small frames are gathered and sent together; anything written otherwise goes out
    // after what was gathered before it.
    QByteArray batch;
    const auto sendBatch = [this, &batch] {
        if (!batch.isEmpty())
            platform::http::sendPastBuffer(*m_socket, std::exchange(batch, QByteArray()));
    };
    while (!m_outgoing.empty() && m_socket->bytesToWrite() < m_options.writeBufferBytes) {
        Outgoing &frame = m_outgoing.front();
        const WireMessage &text = frame.payload;
        const qsizetype total = text.size();
        if (!frame.headWritten && total <= kWholeFrameBytes) {
            // Head and text are written into the bytes that go to the socket, and masked there:
            // no copy of the text of its own.
            if (batch.isEmpty())
                batch.reserve(_smallFramesAhead());
            char head[kMaxFrameHead];
            const qsizetype headSize = writeFrameHead(head, frame.opcode, total, frame.mask);
            const qsizetype at = batch.size();
            batch.resize(at + headSize + total);
            std::memcpy(batch.data() + at, head, size_t(headSize));
            text.writeTo(batch.data() + at + headSize);
            applyMask(batch.data() + at + headSize, total, frame.mask, 0);
            frame.written = total;
            if (batch.size() >= m_options.writeBufferBytes)
                sendBatch();
        } else {
            sendBatch();
            if (!frame.headWritten)
                m_socket->write(frameHead(frame.opcode, total, frame.mask));
            frame.headWritten = true;
            const qsizetype bodyText = text.base64Of.isEmpty() ? 0 : base64Length(text.base64Of.size());
            const qsizetype pieceText = m_options.base64PieceBytes / 3 * 4;
            while (frame.written < total && m_socket->bytesToWrite() < m_options.writeBufferBytes) {
                QByteArray piece;
                const qsizetype at = frame.written;
                if (at < text.head.size()) {
                    piece = text.head.mid(at, pieceText);
                } else if (at < text.head.size() + bodyText) {
                    // Pieces begin on whole groups of four, so each encodes whole bytes.
                    const qsizetype textAt = at - text.head.size();
                    const qsizetype byteAt = textAt / 4 * 3;
                    const qsizetype bytes = std::min(m_options.base64PieceBytes, text.base64Of.size() - byteAt);
                    piece.resize(base64Length(bytes));
                    writeBase64(text.base64Of.constData() + byteAt, bytes, piece.data());
                } else {
                    piece = text.tail.mid(at - text.head.size() - bodyText, pieceText);
                }
                applyMask(piece.data(), piece.size(), frame.mask, at);
                m_socket->write(piece);
                frame.written += piece.size();
            }
            if (frame.written < total)
                return; // on bytesWritten
        }
        const bool wasClose = frame.opcode == kClose;
        m_outgoingBytes -= total;
        m_outgoing.pop_front();
        if (wasClose) {
            sendBatch();
            m_outgoing.clear();
            m_outgoingBytes = 0;
            if (m_closeReceived) {
                // The peer began the close: this end's answer is written, so the connection
                // can end once it has gone out.
                m_socket->disconnectFromHost();
            }
            _startTimer(m_options.closeTimeout);
            return;
        }
    }
    sendBatch();
}

void TunnelWebSocket::_onSocketGone()
{
    if (m_state == State::done || m_state == State::idle)
        return;
    if (m_state == State::open || m_state == State::closing) {
        // What arrived just before the end still counts: it may hold the peer's close.
        if (_available() > 0)
            _readFrames();
        if (m_state == State::done)
            return;
    }
    if (m_state == State::closing && (m_closeSent || m_closeReceived)) {
        _finishClosed();
        return;
    }
    const QString error = m_socket->errorString();
    _fail(error.isEmpty() ? tunnel_texts::errorWebSocketClosed : error);
}

void TunnelWebSocket::_fail(const QString &error)
{
    if (m_state == State::done)
        return;
    m_error = error;
    abort();
    Q_EMIT failed(error);
}

void TunnelWebSocket::_protocolClose(int code, const QString &reason)
{
    if (m_closeSent) {
        m_discardInput = true;
        return;
    }
    m_discardInput = true;
    m_closeCode = code;
    m_closeReason = reason;
    m_state = State::closing;
    _startTimer(m_options.closeTimeout);
    _dropUnstarted();
    _queueClose(code, reason);
}

void TunnelWebSocket::_finishClosed()
{
    if (m_state == State::done)
        return;
    const int code = m_closeCode;
    const QString reason = m_closeReason;
    m_state = State::done;
    m_timer->stop();
    m_outgoing.clear();
    m_outgoingBytes = 0;
    m_socket->disconnect(this);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->disconnectFromHost();
    Q_EMIT closed(code, reason);
}

} // namespace remote
