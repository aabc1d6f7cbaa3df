#include "host/core/engine_project.h"

namespace host {

EngineProject EngineProject::inExecutableFolder(const std::string &executableFolder, std::vector<std::string> arguments)
{
    // Without the executable's own folder there is no safe place to load from: the paths stay
    // empty and the engine refuses them, rather than falling back to the current folder.
    if (executableFolder.empty()) {
        EngineProject project;
        project.entryPointArguments = std::move(arguments);
        return project;
    }
    std::string data = executableFolder;
    if (!data.empty() && data.back() != kSeparator)
        data += kSeparator;
    data += kDataFolderName;

    EngineProject project;
    project.assetsPath = data + kSeparator + kAssetsFolderName;
    project.icuDataPath = data + kSeparator + kIcuDataFileName;
    project.appLibraryPath = data + kSeparator + kAppLibraryFileName;
    project.entryPointArguments = std::move(arguments);
    return project;
}

} // namespace host
