#pragma once

#include "core/async/cancelled_error.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace korvella {

// Told of every failure that ends a detached task (the crash reporter installs one).
using NonFatalReporter = std::function<void(const QString& sourceTag, std::exception_ptr error)>;

// Replaces the reporter; an empty function removes it. Returns the previous one.
NonFatalReporter setNonFatalReporter(NonFatalReporter reporter);

namespace detail {
// Logs "<sourceTag> non-fatal: <error>" and hands the error to the reporter.
void reportDetachedFailure(const QString& sourceTag, std::exception_ptr error) noexcept;

template <typename T> QCoro::Task<> runDetached(QCoro::Task<T> task, QString sourceTag) {
    try {
        co_await task;
    } catch (const CancelledError&) {
        // The owner went away; unwinding is the expected outcome.
    } catch (...) {
        reportDetachedFailure(sourceTag, std::current_exception());
    }
}
} // namespace detail

// Runs `task` to completion with nobody awaiting it. Every exception it ends with
// is caught, logged as "<sourceTag> non-fatal: <error>" and passed to the
// non-fatal reporter, so none reaches the event loop. A CancelledError is the
// normal way for abandoned work to unwind and is dropped silently.
template <typename T> void detach(QCoro::Task<T> task, QString sourceTag) {
    // The returned task is dropped on purpose: QCoro tasks run eagerly and
    // free themselves once they finish.
    detail::runDetached(std::move(task), std::move(sourceTag));
}

} // namespace korvella
