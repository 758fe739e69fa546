#pragma once

#include "core/async/cancelled_error.h"
#include "core/network/app_failure.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace korvella {

namespace detail {

// The callbacks that take or stand in for the server's answer; for a write without an answer they take nothing.
template <class T> struct WriteAnswerSteps {
    using Adopt = std::function<void(const T&)>;
    using FollowUp = std::function<QCoro::Task<>(const T&)>;
    using Queued = std::function<T()>;
};
template <> struct WriteAnswerSteps<void> {
    using Adopt = std::function<void()>;
    using FollowUp = std::function<QCoro::Task<>()>;
    using Queued = std::function<void()>;
};

// Logs that adopting the server's answer failed although the server accepted the write.
void logAdoptFailure(const std::exception_ptr& error) noexcept;
// Logs a rollback that failed while a commit failure was being passed on.
void logRollbackFailure(const std::exception_ptr& error) noexcept;
// Logs that the server's copy could not be loaded after a version conflict.
void logConflictRefetchFailure(const std::exception_ptr& error) noexcept;
// True for an ApiError with HTTP status 409.
bool isVersionConflict(const std::exception_ptr& error) noexcept;

} // namespace detail

// The steps of one optimistic write. Only `commit` is required. Callbacks that await are named coroutine
// functions (bound or called from a plain lambda), never capturing lambda coroutines.
template <class T = void> struct OptimisticWrite {
    // Shows the change at once.
    std::function<void()> apply;
    // Sends the write to the server.
    std::function<QCoro::Task<T>()> commit;
    // Takes the server's answer into the local state.
    typename detail::WriteAnswerSteps<T>::Adopt onSuccess;
    // Work awaited after the answer was taken (planning reminders); its failure is logged, never reported.
    typename detail::WriteAnswerSteps<T>::FollowUp afterSuccess;
    // Queued offline: what the write yields instead of the server's answer (a default value when empty).
    typename detail::WriteAnswerSteps<T>::Queued onQueued;
    // Takes the change back after a failure.
    std::function<void()> rollback;
    // Work awaited after the rollback (planning reminders again); its failure is logged, the commit's error goes on.
    std::function<QCoro::Task<>()> afterRollback;
    // On a version conflict (409): loads the server's copy, which `onConflict` shows in place of the local
    // edit; only when that load fails is the change rolled back. The conflict goes on to the caller either way.
    std::function<QCoro::Task<T>()> refetch;
    typename detail::WriteAnswerSteps<T>::Adopt onConflict;
    // Whether the owner of the state is still there; asked after every suspension. Once false the write
    // unwinds with a CancelledError and touches nothing more.
    std::function<bool()> alive;
};

// Applies the change, commits it and adopts the server's answer.
// - Queued offline (isOfflineQueuedError): the change stays, nothing is rolled back or reported, and the write
//   yields what `onQueued` gives.
// - Accepted: never rolled back; a failing `onSuccess` or `afterSuccess` is logged and the answer returned.
// - Any other failure: rolled back (a failing rollback is logged) and rethrown unchanged.
// A failure of `apply` itself reaches the caller with nothing committed or rolled back.
template <class T = void> QCoro::Task<T> runOptimisticWrite(OptimisticWrite<T> write) {
    if (!write.commit)
        throw std::invalid_argument("runOptimisticWrite: commit is required");
    const auto unwindIfGone = [&write] {
        if (write.alive && !write.alive())
            throw CancelledError("the owner of an optimistic write went away");
    };
    if (write.apply)
        write.apply();

    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr failure;
    try {
        // Named locals: GCC 12 may destroy a temporary awaited in place twice.
        auto commit = write.commit();
        if constexpr (std::is_void_v<T>) {
            co_await commit;
            result.emplace(true);
        } else {
            result.emplace(co_await commit);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    unwindIfGone();

    if (!failure) {
        std::exception_ptr adoptFailure;
        try {
            if constexpr (std::is_void_v<T>) {
                if (write.onSuccess)
                    write.onSuccess();
                if (write.afterSuccess) {
                    auto follow = write.afterSuccess();
                    co_await follow;
                }
            } else {
                if (write.onSuccess)
                    write.onSuccess(*result);
                if (write.afterSuccess) {
                    auto follow = write.afterSuccess(*result);
                    co_await follow;
                }
            }
        } catch (...) {
            adoptFailure = std::current_exception();
        }
        if (adoptFailure)
            detail::logAdoptFailure(adoptFailure);
        if constexpr (std::is_void_v<T>) {
            co_return;
        } else {
            co_return std::move(*result);
        }
    }

    if (isOfflineQueuedError(failure)) {
        if constexpr (std::is_void_v<T>) {
            if (write.onQueued)
                write.onQueued();
            co_return;
        } else {
            if (write.onQueued)
                co_return write.onQueued();
            if constexpr (std::is_default_constructible_v<T>) {
                co_return T{};
            } else {
                throw std::logic_error("runOptimisticWrite: queued offline without onQueued");
            }
        }
    }

    if (write.refetch && detail::isVersionConflict(failure)) {
        std::exception_ptr refetchFailure;
        try {
            auto fresh = write.refetch();
            if constexpr (std::is_void_v<T>) {
                co_await fresh;
            } else {
                result.emplace(co_await fresh);
            }
        } catch (...) {
            refetchFailure = std::current_exception();
        }
        unwindIfGone();
        if (!refetchFailure && write.onConflict) {
            try {
                if constexpr (std::is_void_v<T>) {
                    write.onConflict();
                } else {
                    write.onConflict(*result);
                }
            } catch (...) {
                refetchFailure = std::current_exception();
            }
        }
        if (!refetchFailure)
            std::rethrow_exception(failure);
        detail::logConflictRefetchFailure(refetchFailure);
    }

    if (write.rollback) {
        try {
            write.rollback();
        } catch (...) {
            detail::logRollbackFailure(std::current_exception());
        }
    }
    if (write.afterRollback) {
        std::exception_ptr afterFailure;
        try {
            auto after = write.afterRollback();
            co_await after;
        } catch (...) {
            afterFailure = std::current_exception();
        }
        if (afterFailure)
            detail::logRollbackFailure(afterFailure);
    }
    std::rethrow_exception(failure);
}

} // namespace korvella
