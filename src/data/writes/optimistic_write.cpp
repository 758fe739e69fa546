#include "data/writes/optimistic_write.h"

#include "core/log/log.h"
#include "core/network/api_error.h"

namespace korvella::detail {

void logAdoptFailure(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        // The owner went away while adopting; the write itself stands.
    } catch (...) {
        logError(QStringLiteral("runOptimisticWrite:"),
                 QStringLiteral("the server accepted the write but adopting its answer failed"),
                 std::current_exception());
    }
}

void logRollbackFailure(const std::exception_ptr& error) noexcept {
    logError(QStringLiteral("runOptimisticWrite:"), QStringLiteral("rollback failed"), error);
}

void logConflictRefetchFailure(const std::exception_ptr& error) noexcept {
    logError(QStringLiteral("runOptimisticWrite:"), QStringLiteral("conflict refetch failed"), error);
}

bool isVersionConflict(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError.statusCode() == 409;
    } catch (...) {
    }
    return false;
}

} // namespace korvella::detail
