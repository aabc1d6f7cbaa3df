/*
 * Turns caught failures into text: the exception_ptr overload rethrows what it holds to recover
 * its type, then passes any std::exception to the other overload.
 */
#include "platform/app_error.h"

namespace platform {

namespace {
const QString kUnknownError = QStringLiteral("unknown error");
} // namespace

QString errorText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppError *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    // std::rethrow_exception needs a non-null pointer.
    if (!error)
        return kUnknownError;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return kUnknownError;
    }
}

} // namespace platform
