#pragma once

#include "core/network/api_error.h"
#include "core/network/app_failure.h"
#include "shared/utils/optimistic_mutation.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace korvella {

namespace detail {
void logConflictRefetchFailure(const std::exception_ptr& error) noexcept;
} // namespace detail

// The steps of one optimistic update of a stored entity. Like OptimisticMutation, plus the
// conflict path: on HTTP 409 `refetch` loads the server's copy and `conflictApply` shows it.
template <class T>
struct OptimisticUpdate {
    std::function<void()> apply;
    std::function<QCoro::Task<T>()> commit;
    detail::MaybeAsync<void, const T&> onSuccess;
    detail::MaybeAsync<T> fallback;
    std::function<QCoro::Task<T>()> refetch;
    std::function<void()> rollback;
    std::function<void(const T&)> conflictApply;
    // When set, an unreadable answer yields this instead of a rollback.
    detail::MaybeAsync<T> onUnreadable;
};

// Applies, commits and adopts the answer. Queued offline: the fallback's value, nothing reported.
// 409: the server's copy replaces the local edit (rolled back only when it cannot be fetched) and
// the error goes on. Any other failure rolls back and goes on. A write the server accepted is never
// rolled back because adopting its answer failed.
template <class T>
QCoro::Task<T> runOptimisticUpdate(OptimisticUpdate<T> update) {
    if (update.apply) update.apply();
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        auto commit = update.commit();
        result.emplace(co_await commit);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (update.onSuccess) {
            std::exception_ptr adoptFailure;
            try {
                auto adopt = update.onSuccess(*result);
                co_await adopt;
            } catch (...) {
                adoptFailure = std::current_exception();
            }
            if (adoptFailure) detail::logAdoptFailure(adoptFailure);
        }
        co_return std::move(*result);
    }
    if (isOfflineQueuedError(failure)) {
        auto queued = update.fallback();
        co_return co_await queued;
    }
    std::optional<int> status;
    bool unreadable = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        status = error.statusCode();
        unreadable = error.isParseError();
    } catch (...) {
    }
    if (unreadable && update.onUnreadable) {
        auto instead = update.onUnreadable();
        co_return co_await instead;
    }
    if (status == 409 && update.refetch) {
        std::exception_ptr refetchFailure;
        try {
            auto fresh = update.refetch();
            T current = co_await fresh;
            if (update.conflictApply) update.conflictApply(current);
        } catch (...) {
            refetchFailure = std::current_exception();
        }
        if (!refetchFailure) std::rethrow_exception(failure);
        detail::logConflictRefetchFailure(refetchFailure);
    }
    if (update.rollback) {
        try {
            update.rollback();
        } catch (...) {
            detail::logRollbackFailure(std::current_exception());
        }
    }
    std::rethrow_exception(failure);
}

} // namespace korvella
