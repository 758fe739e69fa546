/*
 * Turns failed sends into replay decisions and checks each one's action together with its exact
 * reason text. A helper builds the failure in memory, with or without a server response, and
 * decideQueueReplay judges it. Failures are run from a table, while the rate-limited one stands
 * apart because it also yields a waiting time.
 */
#include "core/storage/queue_replay_decision.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Action = QueueReplayDecision::Action;

// Without a status the response stays empty, as when the server gave no answer, and the headers go
// unused.
TransportFailure failureWith(TransportFailureKind kind, std::optional<int> status, HttpHeaders headers = {}) {
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/tasks");
    std::optional<HttpResponse> response;
    if (status) {
        response = HttpResponse{*status, std::move(headers), Json::object(), {}, nullptr};
    }
    return TransportFailure(request, kind, std::nullopt, response);
}

TEST(QueueReplayDecision, FollowsTheReplayTableAndRetriesA408) {
    using K = TransportFailureKind;
    struct Case {
        const char* name;
        TransportFailure failure;
        Action action;
        const char* reason;
    };
    // A 4xx status alone does not settle the action: 401 stops, 404 and 409 mark the operation
    // failed, and 408 is recorded as a failed try just like 503.
    const Case cases[] = {
        {"connection error", failureWith(K::connectionError, {}), Action::stop, "network error"},
        {"receive time-out", failureWith(K::receiveTimeout, {}), Action::stop, "network error"},
        {"breaker refusal", failureWith(K::cancelled, {}), Action::stop, "network error"},
        {"401", failureWith(K::badResponse, 401), Action::stop, "unauthorised"},
        {"409", failureWith(K::badResponse, 409), Action::markFailed, "conflict (server-side version is newer)"},
        {"404", failureWith(K::badResponse, 404), Action::markFailed, "server rejected (404)"},
        {"408 is a failed try, not a refusal", failureWith(K::badResponse, 408), Action::recordFailure,
         "server error (408)"},
        {"503", failureWith(K::badResponse, 503), Action::recordFailure, "server error (503)"},
        {"unknown kind", failureWith(K::unknown, {}), Action::recordFailure, "server error (unknown)"},
    };
    for (const auto& c : cases) {
        const auto decision = decideQueueReplay(c.failure);
        EXPECT_EQ(decision.action, c.action) << c.name;
        EXPECT_EQ(decision.reason, QString::fromUtf8(c.reason)) << c.name;
    }
    // The wait comes from the response's own header: retry-after "60" on a 429 must give a hold of
    // 60 seconds.
    const auto held = decideQueueReplay(
        failureWith(K::badResponse, 429, HttpHeaders{{QStringLiteral("retry-after"), QStringLiteral("60")}}));
    EXPECT_EQ(held.action, Action::hold);
    EXPECT_EQ(held.holdFor, std::chrono::seconds(60));
}

} // namespace
} // namespace korvella
