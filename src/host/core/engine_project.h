#pragma once

#include <string>
#include <vector>

namespace host {

// What the engine loads. The "data" folder is the one beside the executable: its paths are made
// absolute from the executable's own folder, never from the current folder, so a "data" folder
// planted wherever the program happens to be started from is never loaded.
struct EngineProject
{
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::vector<std::string> entryPointArguments;

    static constexpr const char *kDataFolderName = "data";
    static constexpr const char *kAssetsFolderName = "engine_assets";
    static constexpr const char *kIcuDataFileName = "icudtl.dat";
    static constexpr const char *kAppLibraryFileName = "app.so";
#if defined(_WIN32)
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif

    // executableFolder: absolute, without a trailing separator.
    static EngineProject inExecutableFolder(const std::string &executableFolder, std::vector<std::string> arguments);
};

} // namespace host
