/*
 * Turns the stored text into a port number, answering with the default for whatever does not
 * parse.
 */
#include "app/startup/agent_port_setting.h"

#include "app/startup/startup_names.h"
#include "app/startup/startup_texts.h"
#include "platform/key_value_store.h"

#include <optional>

namespace app {

quint16 workspaceAgentPortSetting(const platform::KeyValueStore &store)
{
    const std::optional<QString> stored = store.value(startup_names::workspaceAgentPortKey);
    if (!stored)
        return kDefaultWorkspaceAgentPort;
    const QString text = stored->trimmed();
    // toUInt alone would take a sign or a "0x" prefix.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return kDefaultWorkspaceAgentPort;
    }
    // An empty text passes the digit loop and fails here, as does one too large for uint; " 8080 "
    // gives 8080, "70000" the default.
    bool ok = false;
    const uint port = text.toUInt(&ok, 10);
    if (!ok || port == 0 || port > 65535)
        return kDefaultWorkspaceAgentPort;
    return quint16(port);
}

} // namespace app
