#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace korvella::test {

// A result a test completes by hand: wait() gives tasks that stay suspended
// until resolve() or fail(), so a test decides when asynchronous work finishes.
template <typename T> class PendingResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // Holds a plain pointer: GCC 12 copies awaiters bitwise in QCoro coroutines.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

public:
    QCoro::Task<T> wait() { return waitOn(m_state); }

    template <typename... Args> void resolve(Args&&... args) {
        m_state->value.emplace(std::forward<Args>(args)...);
        finish();
    }
    template <typename E> void fail(E error) {
        m_state->error = std::make_exception_ptr(std::move(error));
        finish();
    }
    std::size_t waiterCount() const { return m_state->waiters.size(); }
    bool isDone() const { return m_state->done; }

private:
    static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
        co_await Awaiter{state.get()};
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            T copy = *state->value; // each waiter its own: co_return moves from what it names
            co_return copy;
        }
    }
    void finish() {
        auto state = m_state;
        state->done = true;
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters) {
            handle.resume();
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace korvella::test
