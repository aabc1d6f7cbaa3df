#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace platform::http::detail {

// The text of a common field name or value (as browsers, editors and servers write them, byte
// for byte), held in static storage, or a null array for any other text. A parsed message
// shares these instead of allocating each name: most of a message's fields are ones every
// message has, and their allocations were a good part of what parsing a head cost.
QByteArray commonFieldText(QByteArrayView text);

} // namespace platform::http::detail
