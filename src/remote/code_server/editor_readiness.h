#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>

namespace remote {

// Waits until something accepts TCP connections on 127.0.0.1 at `port`: one connection
// attempt after another, `pollInterval` apart, until `timeout` after the start. Each accepted
// connection is closed at once. Stops early, with false, as soon as `keepWaiting` says no.
QCoro::Task<bool> waitForLoopbackPort(int port, std::chrono::milliseconds timeout,
                                      std::chrono::milliseconds pollInterval, std::function<bool()> keepWaiting = {});

} // namespace remote
