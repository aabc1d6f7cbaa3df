/*
 * Flattens the registration answer into one struct. Absent or null values become empty strings
 * instead of errors, so a caller must check the fields it depends on.
 */
#include "core/models/developer_computer_models.h"

#include "core/models/json_read.h"

namespace core {

DeveloperComputerRegistration parseDeveloperComputerRegistration(const platform::OrderedJson &answer)
{
    // Without a "computer" object an empty one stands in, so the reads below find nothing and the
    // agent token is still picked up.
    const platform::OrderedJson computer =
        JsonRead::optionalObject(answer, QStringLiteral("computer")).value_or(platform::OrderedJson::object());

    DeveloperComputerRegistration registration;
    registration.id = JsonRead::optionalString(computer, QStringLiteral("id")).value_or(QString());
    registration.randomHostname =
        JsonRead::optionalString(computer, QStringLiteral("randomHostname")).value_or(QString());
    registration.publicHostname =
        JsonRead::optionalString(computer, QStringLiteral("publicHostname")).value_or(QString());
    registration.agentToken = JsonRead::optionalString(answer, QStringLiteral("agentToken")).value_or(QString());
    registration.overviewUrl = JsonRead::optionalString(computer, QStringLiteral("overviewUrl")).value_or(QString());
    if (registration.overviewUrl.isEmpty() && !registration.publicHostname.isEmpty())
        registration.overviewUrl = QStringLiteral("https://") + registration.publicHostname + u'/';
    return registration;
}

} // namespace core
