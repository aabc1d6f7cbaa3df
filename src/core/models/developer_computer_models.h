#pragma once

#include "platform/ordered_json.h"

#include <QString>

namespace core {

// This computer's registration with the service. `agentToken` is a secret: it never goes
// into logs or reports.
struct DeveloperComputerRegistration
{
    QString id;
    QString agentToken;
    QString randomHostname;
    QString publicHostname;
    QString overviewUrl;
};

// Reads the registration call's answer: the computer's facts sit in its "computer" object,
// the agent token beside it. Throws JsonTypeError on a value of the wrong JSON type.
DeveloperComputerRegistration parseDeveloperComputerRegistration(const platform::OrderedJson &answer);

} // namespace core
