#pragma once

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>

namespace korvella {

// Lets asynchronous operations of one owner run one after another, in the order they asked.
// UI thread only. Hold the returned Turn until the operation is done.
class SerialGate {
public:
    class [[nodiscard]] Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<SerialGate*> gate) : m_gate(std::move(gate)) {}
        Turn(Turn&& other) noexcept : m_gate(std::move(other.m_gate)) {}
        Turn& operator=(Turn&& other) noexcept {
            release();
            m_gate = std::move(other.m_gate);
            return *this;
        }
        ~Turn() { release(); }
        void release() {
            if (m_gate && *m_gate) (*m_gate)->next();
            m_gate.reset();
        }

    private:
        std::shared_ptr<SerialGate*> m_gate;
    };

    SerialGate() : m_self(std::make_shared<SerialGate*>(this)) {}
    ~SerialGate() {
        *m_self = nullptr;
        for (auto& waiter : m_waiters) waiter->finish();
    }
    SerialGate(const SerialGate&) = delete;
    SerialGate& operator=(const SerialGate&) = delete;

    QCoro::Task<Turn> acquire() {
        auto self = m_self;
        if (!m_busy) {
            m_busy = true;
            co_return Turn(self);
        }
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_waiters.push_back(promise);
        QFuture<void> ready = promise->future();
        co_await ready;
        co_return Turn(*self ? self : std::shared_ptr<SerialGate*>());
    }
    bool busy() const { return m_busy; }

private:
    void next() {
        if (m_waiters.empty()) {
            m_busy = false;
            return;
        }
        auto waiter = m_waiters.front();
        m_waiters.pop_front();
        waiter->finish();
    }

    std::shared_ptr<SerialGate*> m_self;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiters;
    bool m_busy = false;
};

} // namespace korvella
