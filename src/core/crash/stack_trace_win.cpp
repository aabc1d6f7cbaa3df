/*
 * Captures the calling thread's stack on Windows as addresses with module file names; function
 * stays empty, as no symbols are looked up.
 */
#include "core/crash/error_report.h"

#include <QFileInfo>
#include <windows.h>

namespace core::crash {

QList<StackFrame> currentStack(int skip)
{
    constexpr int maxFrames = 64;
    void *addresses[maxFrames];
    // The extra 1 leaves out currentStack() itself, so a skip of 1 also drops its caller.
    const USHORT count = ::CaptureStackBackTrace(static_cast<DWORD>(skip + 1), maxFrames, addresses, nullptr);
    QList<StackFrame> frames;
    for (USHORT i = 0; i < count; ++i) {
        StackFrame frame;
        frame.address = reinterpret_cast<quintptr>(addresses[i]);
        HMODULE module = nullptr;
        // The lookup takes no reference on the module, so there is none to release.
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(addresses[i]), &module)) {
            wchar_t path[MAX_PATH];
            const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
            // The module's folder can name the user (a profile folder); the file name is enough.
            if (length > 0)
                frame.module = QFileInfo(QString::fromWCharArray(path, static_cast<int>(length))).fileName();
        }
        // The capture starts at the innermost frame; prepending puts the outermost first.
        frames.prepend(frame);
    }
    return frames;
}

} // namespace core::crash
