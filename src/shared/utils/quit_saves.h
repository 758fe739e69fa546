#pragma once

#include "core/async/timer.h"
#include "core/state/provider.h"

#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace korvella {

// The saves that must run before the window closes or the app quits: each open editor registers the flush of its
// unsaved edits while it is open. The close and the quit await flushAll with a bound, so a save that hangs costs
// at most the bound (the editor's draft keeps what it did not send).
class QuitSaves {
    struct State {
        std::map<quint64, std::function<QCoro::Task<>()>> flushes;
        quint64 next = 1;
    };

public:
    explicit QuitSaves(TimerFactory& timers)
        : m_timers(timers) {}

    // Unregisters its flush when destroyed (or reset); may outlive the QuitSaves.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { reset(); }
        void reset();
        explicit operator bool() const { return !m_state.expired(); }

    private:
        friend class QuitSaves;
        Registration(std::weak_ptr<State> state, quint64 id)
            : m_state(std::move(state))
            , m_id(id) {}
        std::weak_ptr<State> m_state;
        quint64 m_id = 0;
    };

    // `flush` must not reach a view without a guard: it may run while its view is going.
    [[nodiscard]] Registration add(std::function<QCoro::Task<>()> flush);
    // Runs every registered flush at once; completes when all of them did or `bound` passed, whichever is first.
    // A flush that fails is logged. Never a nested event loop.
    QCoro::Task<> flushAll(std::chrono::milliseconds bound);
    bool isEmpty() const { return m_state->flushes.empty(); }

private:
    TimerFactory& m_timers;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The timers of the quit bound; tests put manual timers in.
extern const Provider<TimerFactory*> quitSavesTimersProvider;

// The quit saves of one container.
extern const Provider<std::shared_ptr<QuitSaves>> quitSavesProvider;

} // namespace korvella
