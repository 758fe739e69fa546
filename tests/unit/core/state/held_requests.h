#pragma once

#include "core/async/cancel_token.h"
#include "core/async/cancelled_error.h"
#include "unit/core/state/deferred.h"

#include <QObject>

#include <memory>
#include <vector>

namespace korvella::testing {

// Stands in for the transport: each request waits until the test releases it,
// and cancelling its token ends it at once with a CancelledError, as the real
// transport's abort does (the awaiting coroutine resumes inside cancel()).
class HeldRequests {
public:
    struct Request {
        Deferred<int> answer;
        std::shared_ptr<CancelToken> token;
        bool cancelled = false;
    };

    // `cancellable` false: a wait that no token reaches (a worker, a timer), answered only by release().
    QCoro::Task<int> send(std::shared_ptr<CancelToken> token, bool cancellable = true) {
        auto request = std::make_shared<Request>();
        request->token = token;
        m_requests.push_back(request);
        if (token && cancellable) {
            if (token->isCancelled())
                throw CancelledError(token->reason().toStdString());
            std::weak_ptr<Request> weak = request;
            QObject::connect(token.get(), &CancelToken::cancelled, token.get(), [weak] {
                auto held = weak.lock();
                if (!held || held->cancelled)
                    return;
                held->cancelled = true;
                held->answer.fail(CancelledError(held->token->reason().toStdString()));
            });
        }
        co_return co_await request->answer.wait();
    }

    // Answers request `index` (no-op once it was cancelled).
    void release(std::size_t index, int value) {
        auto& request = *m_requests.at(index);
        if (!request.cancelled)
            request.answer.complete(value);
    }
    std::size_t size() const { return m_requests.size(); }
    const Request& at(std::size_t index) const { return *m_requests.at(index); }

private:
    std::vector<std::shared_ptr<Request>> m_requests;
};

} // namespace korvella::testing
