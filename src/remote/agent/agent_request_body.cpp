/*
 * Turns a request's raw bytes into a JSON object and hands out its members as typed optionals.
 * `read` settles encoding and syntax first, so the accessors check only presence and type.
 */
#include "remote/agent/agent_request_body.h"

#include "core/models/json_errors.h"
#include "remote/agent/agent_texts.h"

namespace remote {

using platform::OrderedJson;

AgentRequestBody::AgentRequestBody(OrderedJson json)
    : m_json(std::move(json))
{
}

AgentRequestBody AgentRequestBody::read(const QByteArray &body)
{
    // fromUtf8 replaces what is no UTF-8 without a word; the round trip notices.
    const QString text = QString::fromUtf8(body);
    // A lone byte FF decodes to U+FFFD, which encodes back as EF BF BD and so differs from the
    // body.
    if (text.toUtf8() != body)
        throw core::JsonFormatError(agent_texts::agentBodyNotUtf8);
    if (text.trimmed().isEmpty())
        return AgentRequestBody(OrderedJson::object());
    QString error;
    const std::optional<OrderedJson> parsed = OrderedJson::parse(body, &error);
    if (!parsed)
        throw core::JsonFormatError(agent_texts::agentBodyNotJson + error);
    // For `[1]` the content is dropped and every member then reads as absent.
    return AgentRequestBody(parsed->isObject() ? *parsed : OrderedJson::object());
}

std::optional<QString> AgentRequestBody::text(const QString &key) const
{
    // Null has to be handled before the type check, which would raise for it.
    if (!m_json.contains(key) || m_json.value(key).isNull())
        return std::nullopt;
    const OrderedJson value = m_json.value(key);
    if (!value.isString())
        throw core::JsonTypeError(agent_texts::agentBodyWrongType + key);
    return value.toString();
}

std::optional<int> AgentRequestBody::integer(const QString &key) const
{
    if (!m_json.contains(key) || m_json.value(key).isNull())
        return std::nullopt;
    const OrderedJson value = m_json.value(key);
    if (!value.isInteger())
        throw core::JsonTypeError(agent_texts::agentBodyWrongType + key);
    return int(value.toInteger());
}

} // namespace remote
