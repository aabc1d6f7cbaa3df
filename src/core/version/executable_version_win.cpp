/*
 * Finds the path of the running executable and reads the product version from that file's version
 * resource. executableProductVersion() obtains the path, and productVersionOf() loads the resource
 * and looks up the string. A Windows call that fails on the way gives an empty string.
 */
#include "core/version/executable_version.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace core {

namespace {

// The "ProductVersion" string of the file's version resource, in the first language the
// resource lists; empty when the file has none.
QString productVersionOf(const wchar_t *path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return {};
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return {};

    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    // The query sets this pointer to a place inside data, so it must not be freed and is valid
    // only while data lives.
    Translation *translations = nullptr;
    UINT translationBytes = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                        &translationBytes) ||
        translationBytes < sizeof(Translation))
        return {};

    wchar_t key[64];
    // Language 0x0409 with code page 0x04b0 gives the key \StringFileInfo\040904b0\ProductVersion.
    swprintf(key, sizeof(key) / sizeof(key[0]), L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[0].language,
             translations[0].codePage);
    wchar_t *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), key, reinterpret_cast<void **>(&value), &length) || length == 0)
        return {};
    // The length counts the terminating null character when there is one.
    QString text = QString::fromWCharArray(value, static_cast<qsizetype>(length));
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

} // namespace

QString executableProductVersion()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD written = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (written == 0)
            return {};
        // A path that does not fit is cut off and the full buffer size returned, so only a smaller
        // count means success. The buffer doubles from 260 and the search gives up after 33280
        // characters.
        if (written < path.size())
            break;
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    return productVersionOf(path.data());
}

} // namespace core
