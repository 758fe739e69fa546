#pragma once

#include "core/async/failure_of.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>
#include <vector>

namespace korvella {

// Awaits every task (all already running, as QCoro tasks start at once) and then fails with the first failure
// among them, if any: work started together always ends together, also when one part fails early.
template <class T> QCoro::Task<> awaitAll(std::vector<QCoro::Task<T>> tasks) {
    std::exception_ptr first;
    for (auto& task : tasks) {
        const Settled settled = co_await failureOf([&task] { return std::move(task); });
        if (settled.failure && !first)
            first = settled.failure;
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace korvella
