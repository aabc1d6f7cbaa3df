#include "core/di.h"

ServiceRegistry di;
