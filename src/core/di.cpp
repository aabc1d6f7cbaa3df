#include "core/di.h"

namespace core {

ServiceRegistry di;

} // namespace core
