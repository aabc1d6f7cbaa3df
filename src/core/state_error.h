#pragma once

#include "platform/app_error.h"

#include <QString>

namespace core {

// The app was asked for something its current state cannot give, such as a build-time
// setting that the build left unconfigured.
class StateError : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

} // namespace core
