#pragma once

#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

namespace korvella {

// Thrown by runSync when the task has not finished in time.
class RunSyncTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
template <typename T> struct RunSyncState {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

template <typename T> QCoro::Task<> watchForRunSync(QCoro::Task<T> task, std::shared_ptr<RunSyncState<T>> state) {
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
    if (state->loop) {
        state->loop->quit();
    }
}
} // namespace detail

// FOR TESTS ONLY; product code never uses it, because it spins a local event
// loop. Runs the event loop until `task` finishes and returns its value or
// rethrows its exception. If the task is still running after `timeout`, throws
// RunSyncTimeout so the test fails instead of hanging (the abandoned task keeps
// running detached).
template <typename T> T runSync(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto state = std::make_shared<detail::RunSyncState<T>>();
    detail::watchForRunSync(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeout, &loop, [&loop] { loop.quit(); });
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) {
        throw RunSyncTimeout("runSync: the task did not finish within " + std::to_string(timeout.count()) + " ms");
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

} // namespace korvella
