#pragma once

#include "core/async/wait_list.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace korvella {

// Lets many awaiters share one in-flight task: while it runs, every run() joins
// it and gets a copy of its value or its exception. Nothing is cached: once it
// has finished, successfully or not, the next run() starts afresh (a failure is
// therefore never handed to later callers).
//
// A caller that abandons its returned task simply drops out (QCoro lets the
// waiting frame finish by itself). Destroying the SingleFlight while work is in
// flight is safe too: the work goes on and its awaiters still get its outcome.
// T must be copyable. Single-threaded: use it on one thread (the UI thread).
template <typename T> class SingleFlight {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Flight {
        std::optional<Stored> value;
        std::exception_ptr error;
        WaitList done; // opened once the work has ended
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
    // The flight is a parameter, so it outlives the wait whatever happens to the SingleFlight.
    static QCoro::Task<T> join(std::shared_ptr<Flight> flight) {
        co_await flight->done.wait();
        if (flight->error) {
            std::rethrow_exception(flight->error);
        }
        if constexpr (!std::is_void_v<T>) {
            // Every awaiter gets its own copy: the task's promise moves from what co_return names, so handing it
            // the shared value itself would leave the next awaiter a moved-from one.
            T copy = *flight->value;
            co_return copy;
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
        if (auto owner = core.lock(); owner && owner->current == flight) {
            owner->current = nullptr;
        }
        flight->done.open();
    }

    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace korvella
