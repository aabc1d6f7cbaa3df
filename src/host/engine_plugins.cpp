/*
 * Gets a registrar from the engine for each plug-in and passes it straight to that plug-in's
 * register function.
 */
#include "host/engine_plugins.h"

namespace host {

void registerPlugins(CorvaneEngine *engine)
{
    corvane_deep_link_plugin_register(corvane_engine_plugin_registrar(engine, CORVANE_DEEP_LINK_PLUGIN_REGISTRAR));
    corvane_url_opener_plugin_register(corvane_engine_plugin_registrar(engine, CORVANE_URL_OPENER_PLUGIN_REGISTRAR));
}

} // namespace host
