#pragma once

// The workspace context now lives with the session; this keeps older includes building until
// they name the new place.
#include "core/session/workspace_context_service.h"
