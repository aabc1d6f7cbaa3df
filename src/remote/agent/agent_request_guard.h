#pragma once

#include "platform/http/http_message.h"

#include <QStringList>

#include <functional>

namespace remote {

class RemoteDevelopmentConfigService;

// The checks every request to the agent passes before it is routed. The agent drives editors
// and starts containers, so a web page the user happens to visit must not reach it: by DNS
// rebinding (a name of the attacker's resolving to this computer: the Host check) or by a
// cross-site form or WebSocket (the Origin check).
struct AgentRequestGuard
{
    enum class Verdict { allowed, foreignHost, foreignOrigin };

    // Besides IP literals and "localhost": the computer's own name and the cloud host name.
    QStringList hostNames;
    // Besides the request's own host: the overview URL's origin and the cloud origin.
    QStringList origins;

    Verdict check(const platform::http::Request &request) const;
    // The same verdict, with the guard built by `guard` only when the request needs its names
    // or origins (not for a GET whose host is an IP literal or "localhost").
    static Verdict check(const platform::http::Request &request, const std::function<AgentRequestGuard()> &guard);

    // The names and origins the network access gives: the computer's host name, the cloud
    // host, and the origins of the overview URL and of the cloud.
    static AgentRequestGuard forConfig(const RemoteDevelopmentConfigService &config);

    // "scheme://host[:port]" in lower case without a default port; empty for no origin.
    static QString normalizedOrigin(const QString &url);
    // The host of a Host field without its port (an IPv6 literal without its brackets).
    static QString hostOf(const QByteArray &hostField);
};

} // namespace remote
