// The exported entry point of the app library ("data/app.so"): the engine finds it by name.

#include "app/app_entry.h"
#include "app/corvane_app.h"

#include <exception>
#include <string>
#include <vector>

extern "C" CORVANE_APP_EXPORT void *corvane_app_main(int argumentCount, const char *const *arguments,
                                                     CorvaneAppLifecycle *lifecycle)
{
    std::vector<std::string> entryPointArguments;
    for (int i = 0; i < argumentCount && arguments; ++i)
        entryPointArguments.emplace_back(arguments[i] ? arguments[i] : "");
    try {
        return app::startCorvaneApp(std::move(entryPointArguments), lifecycle);
    } catch (const std::exception &) {
        // Nothing may cross the C boundary; no view makes the host exit with code 1.
        return nullptr;
    }
}
