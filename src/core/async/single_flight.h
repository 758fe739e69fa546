#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvella {

// Lets many awaiters share one in-flight task: while it runs, every run() joins
// it and gets a copy of its value or its exception. Nothing is cached: once it
// has finished, successfully or not, the next run() starts afresh (a failure is
// therefore never handed to later callers).
//
// A caller that abandons its returned task, or whose coroutine is destroyed
// while waiting, simply drops out. Destroying the SingleFlight while work is in
// flight is safe too: the work goes on and its awaiters still get its outcome.
// T must be copyable. Single-threaded: use it on one thread (the UI thread).
template <typename T> class SingleFlight {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Flight;

    // One waiting coroutine, kept as a local of that coroutine's frame: if the
    // frame is destroyed while waiting, the waiter unlinks itself.
    class Waiter {
    public:
        explicit Waiter(std::shared_ptr<Flight> flight)
            : m_flight(std::move(flight)) {}
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;
        ~Waiter() {
            if (m_registered) {
                m_flight->waiters.erase(m_position);
            }
        }

        // Awaited through this trivially copyable proxy: GCC 12 copies or
        // double-destroys awaiters that own resources.
        struct Await {
            Waiter* waiter;
            bool await_ready() const noexcept { return waiter->m_flight->done; }
            void await_suspend(std::coroutine_handle<> handle) {
                waiter->m_handle = handle;
                waiter->m_position = waiter->m_flight->waiters.insert(waiter->m_flight->waiters.end(), waiter);
                waiter->m_registered = true;
            }
            void await_resume() const noexcept {}
        };
        Await wait() { return Await{this}; }

        T result() const {
            if (m_flight->error) {
                std::rethrow_exception(m_flight->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *m_flight->value; // a copy: every awaiter gets its own
            }
        }

    private:
        friend class SingleFlight;
        std::shared_ptr<Flight> m_flight;
        std::coroutine_handle<> m_handle;
        typename std::list<Waiter*>::iterator m_position;
        bool m_registered = false;
    };

    struct Flight {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::list<Waiter*> waiters;
    };

    struct Core {
        std::shared_ptr<Flight> current;
    };

public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // Joins the task in flight, or starts one with `start()` (a callable
    // returning QCoro::Task<T>; it is kept alive until its task ends).
    template <typename Start> QCoro::Task<T> run(Start start) {
        std::shared_ptr<Flight> flight = m_core->current;
        if (!flight) {
            flight = std::make_shared<Flight>();
            m_core->current = flight;
            // Dropping drive()'s task is fine: it runs eagerly and frees itself.
            drive(flight, m_core, std::move(start));
        }
        return join(std::move(flight));
    }

    bool inFlight() const { return m_core->current != nullptr; }

private:
    static QCoro::Task<T> join(std::shared_ptr<Flight> flight) {
        Waiter waiter(std::move(flight));
        co_await waiter.wait();
        if constexpr (std::is_void_v<T>) {
            waiter.result();
        } else {
            co_return waiter.result();
        }
    }

    template <typename Start>
    static QCoro::Task<> drive(std::shared_ptr<Flight> flight, std::weak_ptr<Core> core, Start start) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await start();
                flight->value.emplace();
            } else {
                flight->value.emplace(co_await start());
            }
        } catch (...) {
            flight->error = std::current_exception();
        }
        flight->done = true;
        if (auto owner = core.lock(); owner && owner->current == flight) {
            owner->current = nullptr;
        }
        // Resume one at a time: a resumed awaiter may destroy others, which
        // then unlink themselves from the list.
        while (!flight->waiters.empty()) {
            Waiter* waiter = flight->waiters.front();
            flight->waiters.pop_front();
            waiter->m_registered = false;
            waiter->m_handle.resume();
        }
    }

    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace korvella
