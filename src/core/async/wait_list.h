#pragma once

// moc (which reads this through headers with Q_OBJECT) cannot parse the standard library's concepts.
#ifndef Q_MOC_RUN
#include <coroutine>
#include <type_traits>
#include <vector>
#endif

namespace korvella {

// Coroutines waiting for one thing, resumed together: `co_await list.wait()` suspends until
// open() (which resumes every waiter and lets later waits pass at once) or wake() (which
// resumes the waiters present and leaves the list closed). Waiters resume in the order they
// came, from a moved-out copy, so a resumed coroutine may destroy the list. The list must
// outlive its waits: keep it where the waiting coroutine holds it alive. UI thread only.
class WaitList {
public:
    WaitList() = default;
    WaitList(const WaitList&) = delete;
    WaitList& operator=(const WaitList&) = delete;

    // A pointer proxy: GCC 12 copies and destroys awaiters more often than it should.
    class Wait {
    public:
        explicit Wait(WaitList* list)
            : m_list(list) {}
        bool await_ready() const noexcept { return m_list->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { m_list->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}

    private:
        WaitList* m_list;
    };

    Wait wait() { return Wait(this); }

    // Resumes every waiter; later waits pass at once. Opening again does nothing.
    void open() {
        if (m_open)
            return;
        m_open = true;
        resumeAll();
    }
    // Resumes the waiters present; later waits suspend again.
    void wake() { resumeAll(); }

    bool isOpen() const { return m_open; }
    bool hasWaiters() const { return !m_waiting.empty(); }

private:
    void resumeAll() {
        std::vector<std::coroutine_handle<>> waiting;
        waiting.swap(m_waiting);
        for (auto handle : waiting)
            handle.resume();
    }

    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

static_assert(std::is_trivially_copyable_v<WaitList::Wait>);

} // namespace korvella
