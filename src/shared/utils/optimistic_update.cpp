#include "shared/utils/optimistic_update.h"

#include "core/log/log.h"

namespace korvella::detail {

void logConflictRefetchFailure(const std::exception_ptr& error) noexcept {
    try {
        logError(QStringLiteral("[runOptimisticUpdate]"), QStringLiteral("Conflict refetch failed"), error);
    } catch (...) {
    }
}

} // namespace korvella::detail
