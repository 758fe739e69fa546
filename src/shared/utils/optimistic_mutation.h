#pragma once

#include "core/network/app_failure.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace korvella {

namespace detail {

// A callback that may return a value or a task of it; stored as one that always returns a task.
template <class R, class... Args>
class MaybeAsync {
public:
    MaybeAsync() = default;
    MaybeAsync(std::nullptr_t) {}
    template <class F>
        requires(!std::same_as<std::decay_t<F>, MaybeAsync> && std::invocable<F&, Args...>)
    MaybeAsync(F f) {
        using Result = std::invoke_result_t<F&, Args...>;
        if constexpr (std::same_as<Result, QCoro::Task<R>>) {
            m_fn = std::move(f);
        } else {
            // Runs to the end before the wrapper returns, so the captured callback is never used after.
            m_fn = [f = std::move(f)](Args... args) mutable -> QCoro::Task<R> {
                if constexpr (std::is_void_v<R>) {
                    f(std::forward<Args>(args)...);
                    co_return;
                } else {
                    co_return f(std::forward<Args>(args)...);
                }
            };
        }
    }
    explicit operator bool() const { return static_cast<bool>(m_fn); }
    QCoro::Task<R> operator()(Args... args) const { return m_fn(std::forward<Args>(args)...); }

private:
    std::function<QCoro::Task<R>(Args...)> m_fn;
};

template <class T>
struct SuccessStep {
    using Type = MaybeAsync<void, const T&>;
};
template <>
struct SuccessStep<void> {
    using Type = MaybeAsync<void>;
};

// Logs that adopting the server's answer failed although the server accepted the write.
void logAdoptFailure(const std::exception_ptr& error) noexcept;
// Logs a rollback that failed while a commit failure was being passed on.
void logRollbackFailure(const std::exception_ptr& error) noexcept;

} // namespace detail

// The five steps of one optimistic write. `apply` and `rollback` are synchronous; `commit` talks to the
// server; `onSuccess` and `onQueued` may be synchronous or return a task.
template <class T = void>
struct OptimisticMutation {
    std::function<void()> apply;
    std::function<QCoro::Task<T>()> commit;
    typename detail::SuccessStep<T>::Type onSuccess;
    std::function<void()> rollback;
    // What to return when the write went into the offline queue; a default value when left empty.
    detail::MaybeAsync<T> onQueued;
};

// Applies the change, commits it and adopts the server's answer. A write queued offline keeps the change and
// returns what `onQueued` yields; any other commit failure rolls the change back and is rethrown unchanged.
// Once the server has accepted the write it is never rolled back: a failing `onSuccess` is logged and the
// server's answer is returned, so the user never sees a saved write reported as failed.
// A failure of `apply` itself reaches the caller with nothing rolled back.
template <class T = void>
QCoro::Task<T> runOptimisticMutation(OptimisticMutation<T> mutation) {
    if (!mutation.commit) throw std::invalid_argument("runOptimisticMutation: commit is required");
    if (mutation.apply) mutation.apply();

    std::exception_ptr failure;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    try {
        auto commit = mutation.commit();
        if constexpr (std::is_void_v<T>) {
            co_await commit;
            result.emplace(true);
        } else {
            result.emplace(co_await commit);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        if (mutation.onSuccess) {
            std::exception_ptr adoptFailure;
            try {
                if constexpr (std::is_void_v<T>) {
                    auto adopt = mutation.onSuccess();
                    co_await adopt;
                } else {
                    auto adopt = mutation.onSuccess(*result);
                    co_await adopt;
                }
            } catch (...) {
                adoptFailure = std::current_exception();
            }
            if (adoptFailure) detail::logAdoptFailure(adoptFailure);
        }
        if constexpr (std::is_void_v<T>) {
            co_return;
        } else {
            co_return std::move(*result);
        }
    }

    if (isOfflineQueuedError(failure)) {
        if (mutation.onQueued) {
            auto queued = mutation.onQueued();
            if constexpr (std::is_void_v<T>) {
                co_await queued;
                co_return;
            } else {
                co_return co_await queued;
            }
        }
        if constexpr (std::is_void_v<T>) {
            co_return;
        } else if constexpr (std::is_default_constructible_v<T>) {
            co_return T{};
        } else {
            throw std::logic_error("runOptimisticMutation: queued offline without onQueued");
        }
    }

    if (mutation.rollback) {
        try {
            mutation.rollback();
        } catch (...) {
            detail::logRollbackFailure(std::current_exception());
        }
    }
    std::rethrow_exception(failure);
}

} // namespace korvella
