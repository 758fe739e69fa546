#pragma once

#include "core/async/wait_list.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace korvella {

// A one-time signal many coroutines can wait for: complete() resumes every waiter, and
// waiting after completion does not suspend. Single-threaded (the UI thread).
class SharedCompletion {
public:
    static std::shared_ptr<SharedCompletion> create() { return std::make_shared<SharedCompletion>(); }

    bool isCompleted() const { return m_waiters.isOpen(); }

    // Resumes the waiters one after another; later calls do nothing.
    void complete() { m_waiters.open(); }

    // The task keeps the completion alive while it waits.
    static QCoro::Task<> wait(std::shared_ptr<SharedCompletion> completion) { co_await completion->m_waiters.wait(); }

private:
    WaitList m_waiters;
};

} // namespace korvella
