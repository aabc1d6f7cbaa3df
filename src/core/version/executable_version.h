#pragma once

#include <QString>

namespace core {

// The product version of the running executable ("<version>+<build>"): on Windows from its
// version resource, elsewhere the values the build compiled in. Empty when there is none.
QString executableProductVersion();

} // namespace core
