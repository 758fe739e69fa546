#pragma once

#include "core/network/api_client.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/queue_replay_decision.h"

#include <QList>

#include <functional>

namespace korvella::test {

struct QueueReplayOutcome {
    int replayed = 0; // answered with 2xx and removed
    int dropped = 0;  // refused by the server or out of tries
    bool stopped = false;
    std::optional<QueueReplayDecision> lastDecision; // for the last write that failed
    QList<HttpResponse> responses;
};

// Replays the offline queue through `client` head first, as the sync cycle does: each write with its
// own Idempotency-Key and the replay flag, stopping at a network failure. `afterEach` runs after every
// replayed write (a crash test prints its progress there). Both arguments must outlive the task.
inline QCoro::Task<QueueReplayOutcome> replayQueue(ApiClient& client, OfflineQueueService& queue,
                                                   std::function<void(const QueuedOperation&)> afterEach = {}) {
    using Action = QueueReplayDecision::Action;
    QueueReplayOutcome outcome;
    while (!queue.operations().isEmpty()) {
        const QueuedOperation op = queue.operations().first();
        RequestOptions options;
        options.headers.set(QStringLiteral("Idempotency-Key"), op.id);
        options.extra.isQueueReplay = true;
        HttpRequest request = client.buildRequest(op.method, op.endpoint, {}, op.data, std::move(options));
        std::optional<TransportFailure> failure;
        try {
            auto call = client.fetch(std::move(request));
            HttpResponse response = co_await call;
            outcome.responses.append(std::move(response));
        } catch (const TransportFailure& error) {
            failure = error;
        }
        if (!failure) {
            auto removal = queue.remove(op.id);
            co_await removal;
            ++outcome.replayed;
            if (afterEach) {
                afterEach(op);
            }
            continue;
        }
        const QueueReplayDecision decision = decideQueueReplay(*failure);
        outcome.lastDecision = decision;
        if (decision.action == Action::stop || decision.action == Action::hold) {
            outcome.stopped = true;
            break;
        }
        if (decision.action == Action::markFailed) {
            auto drop = queue.markFailed(op.id, decision.reason, decision.statusCode);
            co_await drop;
            ++outcome.dropped;
        } else {
            auto counted = queue.recordFailure(op.id, decision.reason, decision.statusCode);
            if (!co_await counted) {
                ++outcome.dropped;
            }
            outcome.stopped = true;
            break;
        }
    }
    co_return outcome;
}

} // namespace korvella::test
