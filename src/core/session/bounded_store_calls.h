#pragma once

#include "platform/app_error.h"

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <vector>

namespace core {

// A keyring that does not answer (no Secret Service, a prompt nobody sees) would hold every
// call for the store's own long time-out, one after the other. Paths the developer waits on
// run their calls together and give up after a short bound instead.
class ProtectedStoreTimeout : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

using StoreCall = std::function<QCoro::Task<void>()>;

// Starts every call at once and waits until all have finished, at most `bound`. Throws the
// first failure, or ProtectedStoreTimeout when a call is still running after `bound` (it runs
// on unobserved; its store must outlive it, as the process's stores do).
QCoro::Task<void> runStoreCallsTogether(std::vector<StoreCall> calls, std::chrono::milliseconds bound);

} // namespace core
