/*
 * Turns a caught exception into a short log text by rethrowing it and letting the catch clauses
 * sort it by type.
 */
#include "core/session/failure_summary.h"

#include "core/http/backend_errors.h"
#include "core/models/json_errors.h"
#include "core/session/bounded_store_calls.h"
#include "platform/protected_store.h"

namespace core {

namespace {

QString connectionKind(BackendConnectionError::Kind kind)
{
    switch (kind) {
    case BackendConnectionError::Kind::connection:
        return QStringLiteral("no connection");
    case BackendConnectionError::Kind::timeout:
        return QStringLiteral("no answer in time");
    case BackendConnectionError::Kind::redirectRefused:
        return QStringLiteral("redirect to another origin refused");
    }
    // Reached only for a value outside the enumerators; without a default label the compiler can
    // warn about a new kind that has no text.
    return QStringLiteral("connection failure");
}

} // namespace

QString describeFailureForLog(std::exception_ptr failure)
{
    try {
        // The pointer must hold an exception, as rethrowing a null one is undefined. Clauses are
        // tried from top to bottom, so derived types such as ProtectedStoreTimeout must stand
        // above AppError.
        std::rethrow_exception(failure);
    } catch (const BackendRequestException &e) {
        return e.statusCode() ? QStringLiteral("error answer with status %1").arg(*e.statusCode())
                              : e.message(); // without a status it is one of the app's own texts
    } catch (const BackendConnectionError &e) {
        return connectionKind(e.kind());
    } catch (const JsonFormatError &) {
        return QStringLiteral("answer is not JSON");
    } catch (const JsonTypeError &) {
        return QStringLiteral("answer has a value of the wrong type");
    } catch (const ProtectedStoreTimeout &) {
        return QStringLiteral("protected store did not answer in time");
    } catch (const platform::ProtectedStoreError &) {
        return QStringLiteral("protected store failed");
    } catch (const platform::AppError &e) {
        // The app's own failures (not answers) say nothing secret.
        return e.message();
    } catch (const std::exception &) {
        // The text of a foreign exception is withheld, because nothing here tells what it
        // contains.
        return QStringLiteral("unexpected failure");
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace core
