#pragma once

#include "support/manual_timers.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace korvella::test {

// The outcome of a task driven by hand: its value or its exception.
template <typename T> struct DrivenTask {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;

    // Rethrows a failure; gives the value.
    Stored get() const {
        if (!done) {
            throw std::runtime_error("task still running");
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return *value;
    }
    template <typename E> std::optional<E> errorAs() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {
template <typename T> QCoro::Task<> watchDriven(QCoro::Task<T> task, std::shared_ptr<DrivenTask<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace();
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
} // namespace detail

// Starts `task` and keeps it observable without running any event loop.
template <typename T> std::shared_ptr<DrivenTask<T>> start(QCoro::Task<T> task) {
    auto state = std::make_shared<DrivenTask<T>>();
    detail::watchDriven(std::move(task), state);
    return state;
}

// Fires manual timers (and posted events) until the task is done or nothing is left to do.
template <typename T>
void drive(const std::shared_ptr<DrivenTask<T>>& state, ManualTimers& timers, int maxSteps = 1000) {
    for (int step = 0; step < maxSteps && !state->done; ++step) {
        QCoreApplication::processEvents();
        if (!state->done && !timers.advanceToNext()) {
            QCoreApplication::processEvents();
            if (!state->done && !timers.advanceToNext()) {
                break;
            }
        }
    }
}

} // namespace korvella::test
