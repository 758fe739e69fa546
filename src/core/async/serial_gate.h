#pragma once

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <utility>

namespace korvella {

// Lets asynchronous operations of one owner run one after another, in the order they asked.
// UI thread only. Hold the returned Turn until the operation is done. A turn or a waiter that
// outlives the gate holds only a weak reference to its state: releasing it then does nothing,
// and a waiter gets an empty turn.
class SerialGate {
    struct State {
        bool busy = false;
        // Finished one at a time; a waiter resumes from the event loop, never inside release().
        std::deque<std::shared_ptr<QPromise<void>>> waiters;
    };

public:
    class [[nodiscard]] Turn {
    public:
        Turn() = default;
        explicit Turn(std::weak_ptr<State> state)
            : m_state(std::move(state)) {}
        Turn(Turn&& other) noexcept
            : m_state(std::exchange(other.m_state, {})) {}
        Turn& operator=(Turn&& other) noexcept {
            if (this != &other) {
                release();
                m_state = std::exchange(other.m_state, {});
            }
            return *this;
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { release(); }
        void release() {
            if (auto state = std::exchange(m_state, {}).lock())
                next(*state);
        }

    private:
        std::weak_ptr<State> m_state;
    };

    SerialGate() = default;
    ~SerialGate() {
        auto waiters = std::move(m_state->waiters);
        m_state.reset(); // waiters resuming now find the gate gone
        for (auto& waiter : waiters)
            waiter->finish();
    }
    SerialGate(const SerialGate&) = delete;
    SerialGate& operator=(const SerialGate&) = delete;

    QCoro::Task<Turn> acquire() { return acquireTurn(m_state); }
    bool busy() const { return m_state->busy; }

private:
    static QCoro::Task<Turn> acquireTurn(std::shared_ptr<State> state) {
        if (!state->busy) {
            state->busy = true;
            co_return Turn(state);
        }
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        state->waiters.push_back(promise);
        const std::weak_ptr<State> weak = state;
        state.reset(); // a waiter must not keep the gate's state alive
        QFuture<void> ready = promise->future();
        co_await ready;
        co_return Turn(weak); // handed over by release(); empty once the gate is gone
    }

    static void next(State& state) {
        if (state.waiters.empty()) {
            state.busy = false;
            return;
        }
        auto waiter = std::move(state.waiters.front());
        state.waiters.pop_front();
        waiter->finish();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace korvella
