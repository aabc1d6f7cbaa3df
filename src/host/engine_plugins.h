#pragma once

#include "engine/corvane_engine.h"

namespace host {

// The native plug-ins, in their fixed order: the deep-link receiver, then the URL opener.
void registerPlugins(CorvaneEngine *engine);

} // namespace host
