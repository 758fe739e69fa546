// Retries with back-off and the circuit breaker, against a live server with injected faults.
#include "core/network/app_failure.h"
#include "integration/live_session.h"
#include "support/queue_replay.h"

namespace korvella::testing {
namespace {

using namespace std::chrono_literals;

// Checks how the client repeats failed requests and when it stops sending them, by injecting
// faults into a running server and counting what the transport sent. send() builds a request and
// runs it to its end, back-offs included, so a test sees only the final answer or error. Faults,
// the transport's record and the breaker outlast a single call, which is why the tests clear the
// first two between steps and keep track of how many calls have failed.
class RetryAndBreaker : public LiveServerTest {
protected:
    std::shared_ptr<test::DrivenTask<HttpResponse>> send(const char* method, const char* path,
                                                         RequestOptions options = {}) {
        std::optional<Json> body;
        // Writes carry their own path as the name, which lets a test find on the server what a
        // given write created.
        if (QByteArray(method) != "GET") {
            body = Json{{"name", path}};
        }
        const auto client = session->client();
        return session->run(client->fetch(client->buildRequest(QString::fromLatin1(method), QString::fromLatin1(path),
                                                               {}, std::move(body), std::move(options))));
    }
};

struct RetryCase {
    const char* name;
    Json fault;
    const char* method;
    const char* path;
    bool skipRetry;
    // Zero leaves the option unset, so the client's own limit applies.
    std::chrono::milliseconds receiveTimeout; // 0: the client's 30 s
    // Counts the first attempt as well as the repeats, so 1 means no retry at all.
    int sends;
    bool succeeds;
    // Two retries wait 500 + 1000 = 1500 ms before the spread, giving 1125 to 1875 ms; three wait
    // 3500 ms, giving 2625 to 4375 ms.
    std::chrono::milliseconds minWait; // the sum of the back-offs: 500 ms x 2^n x [0.75, 1.25)
    std::chrono::milliseconds maxWait;
};

TEST_F(RetryAndBreaker, RepeatsReadsAndKeyedWritesAfterTransientFailuresWithAGrowingWait) {
    const Json twice503 = {{"path_prefix", "/tags"}, {"action", "status"}, {"status", 503}, {"count", 2}};
    // The count only has to exceed the four sends of one call, so the fault never runs out during
    // a case.
    const Json always503 = {{"path_prefix", "/tags"}, {"action", "status"}, {"status", 503}, {"count", 50}};
    const RetryCase cases[] = {
        {"503 twice, then an answer", twice503, "GET", "/tags", false, 0ms, 3, true, 1125ms, 1875ms},
        {"503 every time: four sends, then the failure", always503, "GET", "/tags", false, 0ms, 4, false, 2625ms,
         4375ms},
        {"slower than the receive time-out once",
         {{"path_prefix", "/tags"}, {"action", "delay"}, {"delay_ms", 1500}},
         "GET",
         "/tags",
         false,
         300ms,
         2,
         true,
         375ms,
         625ms},
        {"a write with its key, 502 once",
         {{"path_prefix", "/tags"}, {"action", "status"}, {"status", 502}},
         "POST",
         "/tags",
         false,
         0ms,
         2,
         true,
         375ms,
         625ms},
        {"a write without a key is never repeated",
         {{"path_prefix", "/auth/logout"}, {"action", "status"}, {"status", 503}},
         "POST",
         "/auth/logout",
         false,
         0ms,
         1,
         false,
         0ms,
         0ms},
        {"skipRetry", always503, "GET", "/tags", true, 0ms, 1, false, 0ms, 0ms},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case can leave part of its fault unused, for example 46 of the 50 answers after four
        // sends; without this the next case would meet them.
        server.request("DELETE", QStringLiteral("/__test/faults"));
        injectFault(c.fault);
        session->transport().sent.clear();
        const auto startedAt = session->timers.now();
        RequestOptions options;
        options.extra.skipRetry = c.skipRetry;
        if (c.receiveTimeout > 0ms) {
            options.receiveTimeout = c.receiveTimeout;
        }
        auto answer = send(c.method, c.path, options);
        ASSERT_TRUE(answer->done);
        EXPECT_EQ(session->transport().sent.size(), c.sends);
        EXPECT_EQ(!answer->error, c.succeeds);
        // Measured on the session's timers, and the bounds cover the back-offs alone: in the
        // time-out case 300 ms plus the shortest back-off of 375 ms would already pass the 625 ms
        // limit.
        const auto waited = session->timers.now() - startedAt;
        EXPECT_GE(waited, c.minWait);
        EXPECT_LE(waited, c.maxWait);
        // Compares each send with the first one. The check matters for the keyed write; where no
        // send has the header, both sides are empty and equal.
        for (const HttpRequest& sent : session->transport().sent) {
            EXPECT_EQ(sent.headers.value(QStringLiteral("Idempotency-Key")),
                      session->transport().sent.first().headers.value(QStringLiteral("Idempotency-Key")))
                << "every repetition carries the first key";
        }
        if (!c.succeeds) {
            const auto error = apiErrorOf(*answer);
            ASSERT_TRUE(error);
            // Every case that is expected to fail does so through an injected 503.
            EXPECT_EQ(error->statusCode(), 503);
        }
    }
    // The last case leaves its 503 fault on /tags, which would spoil the reading of the names
    // below.
    server.request("DELETE", QStringLiteral("/__test/faults"));
    EXPECT_EQ(serverNames().count(QStringLiteral("/tags")), 1) << "the repeated write was applied once";
}

TEST_F(RetryAndBreaker, AReadRetriesARefusedConnectionAndThenReportsIt) {
    // Open connections are dropped as well as the server stopped, so the read has to connect anew
    // and is refused.
    session->transport().dropConnections();
    server.stop();
    session->transport().sent.clear();
    auto answer = send("GET", "/tags");
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(session->transport().sent.size(), 4);
    const auto error = apiErrorOf(*answer);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isNetworkError());
    EXPECT_EQ(AppFailure::fromApiError(*error).message(),
              QStringLiteral("No internet connection. Please check your network."));
}

TEST_F(RetryAndBreaker, FiveFailedCallsOpenTheSegmentsBreakerForThirtySeconds) {
    session->transport().sent.clear();
    // Twenty answers are just enough for five calls of four sends each.
    injectFault({{"path_prefix", "/tags"}, {"action", "status"}, {"status", 503}, {"count", 20}});
    for (int i = 0; i < 5; ++i) {
        auto failed = send("GET", "/tags");
        ASSERT_TRUE(failed->done);
        EXPECT_EQ(apiErrorOf(*failed)->statusCode(), 503) << "call " << i;
    }
    ASSERT_EQ(session->transport().sent.size(), 20) << "each call counts once, with its three retries";
    // With the fault gone, a failure from here on comes from the breaker and not from the server.
    server.request("DELETE", QStringLiteral("/__test/faults"));
    session->transport().sent.clear();

    // A different path under the same first segment, to show that the breaker covers /tags as a
    // whole.
    auto refused = send("GET", "/tags/7");
    ASSERT_TRUE(refused->done);
    const auto refusal = apiErrorOf(*refused);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), QStringLiteral("Request was cancelled."));
    EXPECT_EQ(AppFailure::fromApiError(*refusal).kind(), AppFailure::Kind::network);

    auto write = send("POST", "/tags/7/merge");
    ASSERT_TRUE(write->done);
    EXPECT_TRUE(apiErrorOf(*write)->isOfflineQueued()) << "a write is queued instead of refused";
    ASSERT_EQ(session->queue().operations().size(), 1);

    auto otherSegment = send("GET", "/users/me");
    ASSERT_TRUE(otherSegment->done);
    EXPECT_FALSE(otherSegment->error) << "other segments are not affected";
    // The record was cleared before the refused read, so the one entry is the call to /users/me.
    EXPECT_EQ(session->transport().sent.size(), 1) << "nothing was sent to the open segment";

    const auto client = session->client();
    // The breaker is still open here, so the replay stops and leaves the write in the queue.
    auto replay = session->run(test::replayQueue(*client, session->queue()));
    ASSERT_TRUE(replay->done);
    EXPECT_TRUE(replay->get().stopped);
    EXPECT_EQ(session->queue().operations().size(), 1) << "a refused replay is not queued a second time";

    // 30 s later the segment lets requests through again; three successes close the breaker.
    session->clock.advanceSeconds(30);
    // The timers move by the same 30 s as the clock, so the two stay level.
    session->timers.advance(30s);
    for (int i = 0; i < 3; ++i) {
        auto trial = send("GET", "/tags");
        ASSERT_TRUE(trial->done);
        EXPECT_FALSE(trial->error) << "trial " << i;
    }
    // Four answers are used up by one call with its three retries, so the call after it meets a
    // healthy server without the fault being deleted.
    injectFault({{"path_prefix", "/tags"}, {"action", "status"}, {"status", 503}, {"count", 4}});
    auto oneFailure = send("GET", "/tags");
    ASSERT_TRUE(oneFailure->done);
    EXPECT_EQ(apiErrorOf(*oneFailure)->statusCode(), 503);
    auto afterClosing = send("GET", "/tags");
    ASSERT_TRUE(afterClosing->done);
    EXPECT_FALSE(afterClosing->error) << "one failure does not reopen a closed breaker";
}

} // namespace
} // namespace korvella::testing
