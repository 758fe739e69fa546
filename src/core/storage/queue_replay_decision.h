#pragma once

#include "core/network/transport_failure.h"

#include <QString>

#include <chrono>
#include <optional>

namespace korvella {

// What the queue replay does with a queued write whose replay failed.
struct QueueReplayDecision {
    enum class Action {
        stop,          // leave it queued and end this replay (network, 401)
        hold,          // as stop, and wait `holdFor` before the next replay (429)
        markFailed,    // drop it at once: the server refused it
        recordFailure, // count a failed try; dropped after too many
    };
    Action action;
    QString reason;
    std::optional<int> statusCode;
    std::optional<std::chrono::seconds> holdFor;
};

// A 408 counts as a failed try like a 5xx: the server timed out, it did not refuse the write.
QueueReplayDecision decideQueueReplay(const TransportFailure& failure);

} // namespace korvella
