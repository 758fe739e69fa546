#pragma once

#include "core/async/wait_list.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <utility>

namespace korvella {

// Runs one kind of work at a time without losing a request: a run asked for while one is under way waits for it,
// then the work runs once more (however many asked meanwhile) and they all finish with that round. The work must
// not throw. UI thread only.
class RerunGate {
    struct Round {
        WaitList done;
    };
    struct Core {
        bool running = false;
        std::shared_ptr<Round> next;
    };

public:
    RerunGate() = default;
    RerunGate(const RerunGate&) = delete;
    RerunGate& operator=(const RerunGate&) = delete;

    template <typename Start> QCoro::Task<> run(Start start) {
        std::shared_ptr<Core> core = m_core;
        if (core->running) {
            if (!core->next) {
                core->next = std::make_shared<Round>();
            }
            std::shared_ptr<Round> round = core->next;
            co_await round->done.wait();
            co_return;
        }
        core->running = true;
        auto round = std::make_shared<Round>();
        for (;;) {
            co_await start();
            round->done.open();
            if (!core->next) {
                break;
            }
            round = std::exchange(core->next, nullptr);
        }
        core->running = false;
    }

    bool running() const { return m_core->running; }

private:
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace korvella
