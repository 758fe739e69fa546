#pragma once

#include "core/async/wait_list.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <utility>

namespace korvella {

// Runs one kind of work at a time without losing a request: a run asked for while one is under way waits for it,
// then the work runs once more (however many asked meanwhile) and they all finish with that round. Each caller
// finishes with the round it started or joined; a failure of the work reaches the caller that ran it. UI thread
// only.
class RerunGate {
    struct Round {
        WaitList done;
    };
    struct Core {
        std::shared_ptr<Round> current;
        std::shared_ptr<Round> next;
    };

public:
    RerunGate() = default;
    RerunGate(const RerunGate&) = delete;
    RerunGate& operator=(const RerunGate&) = delete;

    template <typename Start> QCoro::Task<> run(Start start) {
        std::shared_ptr<Core> core = m_core;
        std::shared_ptr<Round> mine;
        if (!core->current) {
            mine = std::make_shared<Round>();
            core->current = mine;
        } else if (core->next) {
            std::shared_ptr<Round> queued = core->next;
            co_await queued->done.wait();
            co_return;
        } else {
            mine = std::make_shared<Round>();
            core->next = mine;
            std::shared_ptr<Round> before = core->current;
            // The round before hands over: it makes this one current, then opens.
            co_await before->done.wait();
        }
        std::exception_ptr failure;
        try {
            co_await start();
        } catch (...) {
            failure = std::current_exception();
        }
        core->current = std::exchange(core->next, nullptr);
        mine->done.open();
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    bool running() const { return m_core->current != nullptr; }

private:
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
};

} // namespace korvella
