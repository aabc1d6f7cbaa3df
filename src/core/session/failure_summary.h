#pragma once

#include <QString>
#include <exception>

namespace core {

// A failure as the log may see it on paths that carry secrets: its kind and, for an answer,
// the status; never the text of an answer, which may echo a code or a token back.
QString describeFailureForLog(std::exception_ptr failure);

} // namespace core
