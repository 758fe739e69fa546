#include "core/async/detached.h"

#include "core/log/log.h"

#include <mutex>

namespace korvella {

namespace {
std::mutex reporterMutex;
NonFatalReporter& reporterSlot() {
    static NonFatalReporter reporter;
    return reporter;
}
} // namespace

NonFatalReporter setNonFatalReporter(NonFatalReporter reporter) {
    std::lock_guard lock(reporterMutex);
    return std::exchange(reporterSlot(), std::move(reporter));
}

namespace detail {

void reportDetachedFailure(const QString& sourceTag, std::exception_ptr error) noexcept {
    try {
        logLine(sourceTag + QStringLiteral(" non-fatal: ") + errorText(error));
        NonFatalReporter reporter;
        {
            std::lock_guard lock(reporterMutex);
            reporter = reporterSlot();
        }
        if (reporter) {
            reporter(sourceTag, error);
        }
    } catch (...) {
        // Nothing may leave a detached task, not even a failing reporter.
    }
}

} // namespace detail
} // namespace korvella
