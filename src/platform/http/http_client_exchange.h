#pragma once

#include "platform/app_error.h"
#include "platform/http/http_message.h"
#include "platform/http/response_parser.h"

#include <QCoroTask>
#include <QHostAddress>

#include <chrono>

namespace platform::http {

class HttpExchangeError : public platform::AppError
{
public:
    using AppError::AppError;
};

struct ClientRequest
{
    QByteArray method;
    QByteArray target; // sent as given: a path and query already percent-encoded
    // Written in this order and with these values; nothing is added but a Content-Length that
    // matches a non-empty body (it replaces a given one).
    Headers headers;
    QByteArray body;
};

struct ExchangeOptions
{
    std::chrono::milliseconds connectTimeout{10000};
    ResponseParser::Limits limits;
};

// One request and its answer on a connection of its own, closed (forcibly) afterwards, so
// nothing of one exchange can leak into another. Redirects are answers like any other and the
// body comes back as sent (no content decoding). Raises HttpExchangeError when the peer cannot
// be reached, breaks the connection or answers something that is not HTTP/1.x.
QCoro::Task<ClientResponse> exchange(QHostAddress address, quint16 port, ClientRequest request,
                                     ExchangeOptions options = {});

// The request as it goes over the wire.
QByteArray serializeRequest(const ClientRequest &request);

} // namespace platform::http
