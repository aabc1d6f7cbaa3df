#pragma once

#include "platform/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace remote {

// The JSON object that a request to one of the agent's own routes brings. A start or a stop
// needs no body, so a blank one, and JSON that is no object, read as the empty object.
class AgentRequestBody
{
public:
    // Raises core::JsonFormatError with the text that the 500 answer carries: the body is not
    // UTF-8, or it is text that is no JSON.
    static AgentRequestBody read(const QByteArray &body);

    // A member; none when absent or null. A value of another type raises core::JsonTypeError
    // naming the key.
    std::optional<QString> text(const QString &key) const;
    std::optional<int> integer(const QString &key) const;

    const platform::OrderedJson &json() const { return m_json; }

private:
    explicit AgentRequestBody(platform::OrderedJson json);

    platform::OrderedJson m_json;
};

} // namespace remote
