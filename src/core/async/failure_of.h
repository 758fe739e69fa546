#pragma once

#include <qcoro/qcorotask.h>

#include <exception>

namespace korvella {

// How an awaited task ended: the error it failed with, or null.
struct Settled {
    std::exception_ptr failure;
};

// Starts the task `start` returns, awaits it and yields how it ended (an error thrown by `start` itself
// included): for code that must clean up either way, since a catch block cannot await.
template <class F> QCoro::Task<Settled> failureOf(F start) {
    try {
        auto task = start();
        co_await task;
    } catch (...) {
        co_return Settled{std::current_exception()};
    }
    co_return Settled{};
}

} // namespace korvella
