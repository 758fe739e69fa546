#pragma once

#include "core/async/wait_list.h"
#include "support/fake_transport.h"

#include <functional>
#include <map>
#include <memory>

namespace korvella::test {

// Requests a test lets go one by one: the `n`th request (from 1) waits until release(n) and is answered with
// `answer(n)`, so a test decides in which order overlapping reads are answered.
class HeldRequests {
public:
    static void install(FakeTransport& transport, std::shared_ptr<HeldRequests> held,
                        std::function<Json(int n)> answer) {
        transport.setHandler([held, answer](const HttpRequest&) { return serve(held, answer); });
    }

    // Before or after the request came.
    void release(int n) { gate(n)->open(); }
    int served() const { return m_served; }

private:
    static QCoro::Task<HttpResponse> serve(std::shared_ptr<HeldRequests> held, std::function<Json(int n)> answer) {
        const int n = ++held->m_served;
        const std::shared_ptr<WaitList> gate = held->gate(n);
        co_await gate->wait();
        co_return FakeTransport::answer(200, answer(n));
    }

    std::shared_ptr<WaitList> gate(int n) {
        std::shared_ptr<WaitList>& gate = m_gates[n];
        if (!gate)
            gate = std::make_shared<WaitList>();
        return gate;
    }

    int m_served = 0;
    std::map<int, std::shared_ptr<WaitList>> m_gates;
};

} // namespace korvella::test
