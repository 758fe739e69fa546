#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <vector>

namespace korvella {

// A one-time signal many coroutines can wait for: complete() resumes every waiter, and
// waiting after completion does not suspend. Single-threaded (the UI thread).
class SharedCompletion {
public:
    static std::shared_ptr<SharedCompletion> create() { return std::make_shared<SharedCompletion>(); }

    bool isCompleted() const { return m_done; }

    // Resumes the waiters one after another; later calls do nothing.
    void complete() {
        if (m_done) {
            return;
        }
        m_done = true;
        auto resumed = std::move(m_waiters);
        m_waiters.clear();
        for (auto handle : resumed) {
            handle.resume();
        }
    }

    // The task keeps the completion alive while it waits.
    static QCoro::Task<> wait(std::shared_ptr<SharedCompletion> completion) {
        co_await Awaiter{completion.get()};
    }

private:
    // Awaited through a plain pointer: GCC 12 copies awaiters.
    struct Awaiter {
        SharedCompletion* completion;
        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> handle) { completion->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    bool m_done = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace korvella
