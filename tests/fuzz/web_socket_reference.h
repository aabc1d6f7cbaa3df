#pragma once

// A small reader of WebSocket frames (RFC 6455, section 5), written from the RFC and kept
// apart from the client it checks: it tells what a client must do with a server's bytes, and
// reads back what the client wrote.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace web_socket_reference {

enum Opcode : int { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xa };

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool isUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned c = p[i];
        int extra = 0;
        uint32_t point = 0;
        uint32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1, point = c & 0x1f, least = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, point = c & 0x0f, least = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, point = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= size)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (p[i + k] & 0x3f);
        }
        if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += 1 + extra;
    }
    return true;
}

// Section 7.4: the codes an endpoint may send; 1004 to 1006 and 1015 never go on the wire.
inline bool isSendableCloseCode(int code)
{
    if (code >= 3000 && code <= 4999)
        return true;
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014);
}

struct Frame
{
    bool fin = false;
    int reserved = 0; // the three bits
    int opcode = 0;
    bool masked = false;
    bool minimalLength = true; // the length in the fewest bytes (section 5.2)
    quint64 length = 0;
    QByteArray payload; // unmasked
    qsizetype headSize = 0;
};

// The frame at `at`, or none when its head or payload is not all there. With `headOnly`, a
// frame whose head is complete is returned without its payload.
inline std::optional<Frame> frameAt(const QByteArray &bytes, qsizetype at, bool headOnly = false)
{
    const auto byte = [&](qsizetype i) { return quint64(uchar(bytes[at + i])); };
    const qsizetype left = bytes.size() - at;
    if (left < 2)
        return std::nullopt;
    Frame f;
    f.fin = byte(0) & 0x80;
    f.reserved = int((byte(0) >> 4) & 0x7);
    f.opcode = int(byte(0) & 0x0f);
    f.masked = byte(1) & 0x80;
    const int code = int(byte(1) & 0x7f);
    qsizetype head = 2 + (code == 126 ? 2 : code == 127 ? 8 : 0) + (f.masked ? 4 : 0);
    if (left < head)
        return std::nullopt;
    if (code == 126) {
        f.length = (byte(2) << 8) | byte(3);
        f.minimalLength = f.length >= 126;
    } else if (code == 127) {
        for (int i = 0; i < 8; ++i)
            f.length = (f.length << 8) | byte(2 + i);
        f.minimalLength = f.length > 0xffff;
    } else {
        f.length = quint64(code);
    }
    f.headSize = head;
    if (headOnly)
        return f;
    if (f.length > quint64(left - head))
        return std::nullopt;
    f.payload = bytes.mid(at + head, qsizetype(f.length));
    if (f.masked) {
        const QByteArray key = bytes.mid(at + head - 4, 4);
        for (qsizetype i = 0; i < f.payload.size(); ++i)
            f.payload[i] = char(f.payload[i] ^ key[i % 4]);
    }
    return f;
}

// What a client must make of a server's frames: the pings it answers, the messages it
// delivers and how it closes, with messages limited to `maxMessageBytes`.
struct ServerStream
{
    QList<QByteArray> pings;
    QList<std::pair<int, QByteArray>> messages;
    // The code of the client's close; none when the bytes call for none.
    std::optional<int> clientCloseCode;
    // The server closed: its code (1005 for none) and reason, and where its close ended.
    bool serverClosed = false;
    int serverCode = 1005;
    QByteArray serverReason;
    qsizetype serverCloseEnd = -1;
};

inline ServerStream readServerStream(const QByteArray &bytes, qsizetype at, qint64 maxMessageBytes)
{
    ServerStream out;
    int messageOpcode = 0;
    QByteArray message;
    const auto fail = [&](int code) {
        out.clientCloseCode = code;
        return out;
    };
    while (true) {
        const std::optional<Frame> head = frameAt(bytes, at, true);
        if (!head)
            return out;
        const bool control = head->opcode >= 0x8;
        const bool known = head->opcode == continuation || head->opcode == text || head->opcode == binary ||
            head->opcode == close || head->opcode == ping || head->opcode == pong;
        // Section 5.1: a server never masks; 5.2: no extension was agreed; 5.5: control frames
        // are short and whole; 5.4: fragments continue a message, and only one at a time.
        if (head->masked || head->reserved != 0 || !known || (control && (!head->fin || head->length > 125)) ||
            (head->opcode == continuation && messageOpcode == 0) ||
            ((head->opcode == text || head->opcode == binary) && messageOpcode != 0) || (head->length >> 63))
            return fail(1002);
        if (!control && head->length > quint64(maxMessageBytes - message.size()))
            return fail(1009);
        const std::optional<Frame> frame = frameAt(bytes, at);
        if (!frame)
            return out;
        at += frame->headSize + qsizetype(frame->length);
        if (frame->opcode == ping) {
            out.pings.append(frame->payload);
        } else if (frame->opcode == close) {
            if (frame->payload.size() == 1)
                return fail(1002);
            if (frame->payload.size() >= 2) {
                const int code = (uchar(frame->payload[0]) << 8) | uchar(frame->payload[1]);
                if (!isSendableCloseCode(code))
                    return fail(1002);
                if (!isUtf8(frame->payload.mid(2)))
                    return fail(1007);
                out.serverCode = code;
                out.serverReason = frame->payload.mid(2);
            }
            // Section 5.5.1: echo the code, 1000 when the server gave none.
            out.serverClosed = true;
            out.serverCloseEnd = at;
            out.clientCloseCode = out.serverCode == 1005 ? 1000 : out.serverCode;
            return out;
        } else if (!control) {
            if (frame->opcode != continuation)
                messageOpcode = frame->opcode;
            message += frame->payload;
            if (frame->fin) {
                if (messageOpcode == text && !isUtf8(message))
                    return fail(1007);
                out.messages.append({messageOpcode, message});
                message.clear();
                messageOpcode = 0;
            }
        }
    }
}

} // namespace web_socket_reference
