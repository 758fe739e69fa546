#include "shared/utils/optimistic_mutation.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"

namespace korvella::detail {

void logAdoptFailure(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        // The owner went away while adopting; the write itself stands.
    } catch (...) {
        logError(QStringLiteral("runOptimisticMutation:"),
                 QStringLiteral("the server accepted the write but adopting its answer failed"),
                 std::current_exception());
    }
}

void logRollbackFailure(const std::exception_ptr& error) noexcept {
    logError(QStringLiteral("runOptimisticMutation:"), QStringLiteral("rollback failed"), error);
}

} // namespace korvella::detail
