#pragma once

#include <QLatin1StringView>

namespace remote::tunnel_texts {

inline constexpr QLatin1StringView tunnelPath{"/remote-development-tunnel"};
inline constexpr QLatin1StringView computerHeader{"X-Computer-Agent-Token"};
inline constexpr QLatin1StringView workspaceHeader{"X-Workspace-Agent-Token"};

inline constexpr QLatin1StringView logConnectedFor{"[RemoteDevTunnel] connected for "};
inline constexpr QLatin1StringView logConnectFailed{"[RemoteDevTunnel] connect failed"};
inline constexpr QLatin1StringView logSchedulingReconnect{"[RemoteDevTunnel] scheduling reconnect ("};
inline constexpr QLatin1StringView logForcingReconnect{"[RemoteDevTunnel] forcing reconnect ("};
inline constexpr QLatin1StringView logSendFailed{"[RemoteDevTunnel] send failed"};
inline constexpr QLatin1StringView logMessageHandlingFailed{"[RemoteDevTunnel] message handling failed"};
// The token would cross the network in the clear: a plain ws:// address is used only on loopback.
inline constexpr QLatin1StringView logInsecureRefused{
    "[RemoteDevTunnel] refused: the backend address is neither wss:// nor loopback"};
inline constexpr QLatin1StringView logPendingFramesDropped{
    "[RemoteDevTunnel] pending frames dropped for a relay that did not open"};

inline constexpr QLatin1StringView errorBadPath{"The request path must begin with \"/\""};
inline constexpr QLatin1StringView errorHeadTimeout{"The agent did not answer in time"};
inline constexpr QLatin1StringView errorBodyTooLarge{"The agent's answer is too large for the tunnel"};

inline constexpr QLatin1StringView errorWebSocketScheme{"The WebSocket address is neither ws:// nor wss://"};
inline constexpr QLatin1StringView errorWebSocketTimeout{"The WebSocket handshake was not answered in time"};
inline constexpr QLatin1StringView errorWebSocketRefused{"The WebSocket handshake was refused: "};
inline constexpr QLatin1StringView errorWebSocketHandshake{"The WebSocket handshake's answer is not valid"};
inline constexpr QLatin1StringView errorWebSocketProtocol{"WebSocket protocol error"};
inline constexpr QLatin1StringView errorWebSocketTooLarge{"Message too big"};
inline constexpr QLatin1StringView errorWebSocketNotUtf8{"Text message is not UTF-8"};
inline constexpr QLatin1StringView errorWebSocketClosed{"The WebSocket connection ended without a close"};

} // namespace remote::tunnel_texts
