/*
 * Lets a test decide when an awaited result arrives. An awaiter shares the state with its
 * Deferred, so an outcome set before the await is returned without suspending, and one set later
 * resumes the parked coroutine on the caller's stack.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace korvella::testing {

// A result the test completes by hand: a coroutine awaiting `wait()` resumes
// inside complete()/fail(), so tests control exactly when a fetch finishes.
template <class T> class Deferred {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        // Holds one handle, so only one coroutine may be suspended here at a time.
        std::coroutine_handle<> waiter;
    };

public:
    struct Awaiter {
        std::shared_ptr<State> s;
        bool await_ready() const noexcept { return s->value || s->error; }
        void await_suspend(std::coroutine_handle<> h) noexcept { s->waiter = h; }
        T await_resume() {
            if (s->error)
                std::rethrow_exception(s->error);
            return *s->value;
        }
    };

    Awaiter wait() const { return Awaiter{m_state}; }
    bool awaited() const { return static_cast<bool>(m_state->waiter); }
    void complete(T value) {
        m_state->value.emplace(std::move(value));
        resume();
    }
    template <class E> void fail(E error) {
        m_state->error = std::make_exception_ptr(std::move(error));
        resume();
    }

private:
    void resume() {
        // The slot is emptied before resuming, so the coroutine can await again without its new
        // handle being wiped.
        if (auto h = std::exchange(m_state->waiter, {}))
            h.resume();
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace korvella::testing
