#pragma once

#include "platform/app_error.h"

#include <QString>

namespace core {

// Backend answers and cached records are read strictly. The two failures are kept apart from
// BackendRequestException so that callers can tell "the server refused" from "the server
// answered something we cannot read".

// A value of the wrong JSON type, or a missing required value. The message names the key.
class JsonTypeError : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

// Text that does not decode as JSON at all.
class JsonFormatError : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

} // namespace core
