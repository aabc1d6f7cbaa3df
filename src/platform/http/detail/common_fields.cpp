/*
 * Finds a ready-made QByteArray for a piece of header text, so that the caller can share it
 * instead of allocating a copy. The known texts are sorted by length into a table built on the
 * first lookup and only read afterwards. A lookup goes straight to the bucket of its length and
 * compares bytes there, so spellings that differ in case are different texts.
 */
#include "platform/http/detail/common_fields.h"

#include <array>
#include <cstring>
#include <vector>

namespace platform::http::detail {

namespace {

// The longest text the table has a bucket for. The array has one element more, so that a length of
// 32 is itself a valid index; a longer text in the list below would index past its end.
constexpr qsizetype kLongest = 32;

using Buckets = std::array<std::vector<QByteArray>, kLongest + 1>;

// Both spellings where both are common: browsers write "Accept-Encoding", clients behind an
// HTTP/2 front end and the editor's own requests "accept-encoding".
const Buckets &buckets()
{
    // A local static is initialised once, even when several threads make the first call together,
    // and the reference returned stays valid for later lookups.
    static const Buckets byLength = [] {
        // QByteArrayLiteral puts the bytes into static data, so the copies made into the buckets,
        // and those given to callers, share them without a heap allocation.
        const QByteArray texts[] = {
            QByteArrayLiteral("Host"), QByteArrayLiteral("host"), QByteArrayLiteral("Connection"),
            QByteArrayLiteral("connection"), QByteArrayLiteral("User-Agent"), QByteArrayLiteral("user-agent"),
            QByteArrayLiteral("Accept"), QByteArrayLiteral("accept"), QByteArrayLiteral("Accept-Encoding"),
            QByteArrayLiteral("accept-encoding"), QByteArrayLiteral("Accept-Language"),
            QByteArrayLiteral("accept-language"), QByteArrayLiteral("Cookie"), QByteArrayLiteral("cookie"),
            QByteArrayLiteral("Referer"), QByteArrayLiteral("referer"), QByteArrayLiteral("Origin"),
            QByteArrayLiteral("origin"), QByteArrayLiteral("Upgrade"), QByteArrayLiteral("upgrade"),
            QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("cache-control"), QByteArrayLiteral("Pragma"),
            QByteArrayLiteral("If-None-Match"), QByteArrayLiteral("if-none-match"),
            QByteArrayLiteral("If-Modified-Since"), QByteArrayLiteral("if-modified-since"),
            QByteArrayLiteral("Content-Type"), QByteArrayLiteral("content-type"), QByteArrayLiteral("Content-Length"),
            QByteArrayLiteral("content-length"), QByteArrayLiteral("Transfer-Encoding"),
            QByteArrayLiteral("transfer-encoding"), QByteArrayLiteral("Content-Encoding"),
            QByteArrayLiteral("content-encoding"), QByteArrayLiteral("Keep-Alive"), QByteArrayLiteral("keep-alive"),
            QByteArrayLiteral("Server"), QByteArrayLiteral("server"), QByteArrayLiteral("Date"),
            QByteArrayLiteral("date"), QByteArrayLiteral("ETag"), QByteArrayLiteral("etag"),
            QByteArrayLiteral("Last-Modified"), QByteArrayLiteral("last-modified"), QByteArrayLiteral("Set-Cookie"),
            QByteArrayLiteral("set-cookie"), QByteArrayLiteral("Location"), QByteArrayLiteral("location"),
            QByteArrayLiteral("Vary"), QByteArrayLiteral("vary"), QByteArrayLiteral("Accept-Ranges"),
            QByteArrayLiteral("accept-ranges"), QByteArrayLiteral("Expires"), QByteArrayLiteral("Sec-Fetch-Dest"),
            QByteArrayLiteral("Sec-Fetch-Mode"), QByteArrayLiteral("Sec-Fetch-Site"),
            QByteArrayLiteral("Sec-WebSocket-Key"), QByteArrayLiteral("Sec-WebSocket-Version"),
            QByteArrayLiteral("Sec-WebSocket-Extensions"), QByteArrayLiteral("X-Forwarded-For"),
            QByteArrayLiteral("x-forwarded-for"), QByteArrayLiteral("X-Forwarded-Host"),
            QByteArrayLiteral("x-forwarded-host"), QByteArrayLiteral("X-Forwarded-Proto"),
            QByteArrayLiteral("x-forwarded-proto"), QByteArrayLiteral("X-Content-Type-Options"),
            // Values
            QByteArrayLiteral("close"), QByteArrayLiteral("chunked"), QByteArrayLiteral("identity"),
            QByteArrayLiteral("gzip"), QByteArrayLiteral("bytes"), QByteArrayLiteral("websocket"),
            QByteArrayLiteral("nosniff"), QByteArrayLiteral("no-cache"), QByteArrayLiteral("*/*"),
            QByteArrayLiteral("text/plain"), QByteArrayLiteral("text/html"),
            QByteArrayLiteral("text/html; charset=utf-8"), QByteArrayLiteral("application/json"),
            QByteArrayLiteral("application/javascript"), QByteArrayLiteral("text/css"), QByteArrayLiteral("0")};
        Buckets made;
        for (const QByteArray &text : texts)
            made[size_t(text.size())].push_back(text);
        return made;
    }();
    return byLength;
}

} // namespace

// "Host" has four bytes and is compared only with the texts of bucket 4, such as "Host", "date"
// and "gzip". "HOST" passes the first-byte test against "Host", fails the full comparison and
// yields null.
QByteArray commonFieldText(QByteArrayView text)
{
    // Checked before the length becomes an index, and before front() is called, which needs at
    // least one byte.
    if (text.size() < 1 || text.size() > kLongest)
        return QByteArray();
    for (const QByteArray &known : buckets()[size_t(text.size())]) {
        // Same length by the bucket.
        if (known.front() == text.front() && std::memcmp(known.constData(), text.data(), size_t(text.size())) == 0)
            return known;
    }
    // Null rather than merely empty: HeaderCollector tests isNull() to decide that it must make
    // its own copy.
    return QByteArray();
}

} // namespace platform::http::detail
