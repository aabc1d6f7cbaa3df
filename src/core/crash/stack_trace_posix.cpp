#include "core/crash/error_report.h"

#include <QFileInfo>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace core::crash {

QList<StackFrame> currentStack(int skip)
{
    constexpr int maxFrames = 64;
    void *addresses[maxFrames + 16];
    const int count = ::backtrace(addresses, maxFrames + 16);
    QList<StackFrame> frames;
    // backtrace() gives the innermost frame first; this function's own frame is skipped too.
    for (int i = skip + 1; i < count && frames.size() < maxFrames; ++i) {
        StackFrame frame;
        frame.address = reinterpret_cast<quintptr>(addresses[i]);
        Dl_info info{};
        if (::dladdr(addresses[i], &info) != 0) {
            // The module's folder can name the user (a home folder); the file name is enough.
            if (info.dli_fname)
                frame.module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
            if (info.dli_sname) {
                int status = 0;
                char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                frame.function = QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname);
                std::free(demangled);
            }
        }
        frames.prepend(frame);
    }
    return frames;
}

} // namespace core::crash
