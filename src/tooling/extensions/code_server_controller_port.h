#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tooling {

// What the editor extension manager needs of the code-server controller, which lives in the
// remote-development library above this one and implements this interface there.
class CodeServerControllerPort
{
public:
    virtual ~CodeServerControllerPort() = default;

    // The extensions folder that every project's code-server container mounts. Neither creates
    // the folder nor fails.
    virtual QCoro::Task<QString> sharedExtensionsDirectoryPath() = 0;
    // Stops every code-server instance the controller knows and removes its container; when it
    // returns, no project container of the app runs. Raises the first failure (a container that
    // could not be removed, the state file that could not be written).
    virtual QCoro::Task<void> stopAllLocal() = 0;
};

// Asked each time it matters, because the controller is registered only once it has restored
// its state: an empty function, or one that answers null, means no controller is registered.
// The service registry owns the controller and destroys it at quit, before the services that
// were registered ahead of it (the ones holding this lookup); from then on the lookup answers
// null, so an answer serves the call at hand and is not kept.
using CodeServerControllerLookup = std::function<CodeServerControllerPort *()>;

} // namespace tooling
