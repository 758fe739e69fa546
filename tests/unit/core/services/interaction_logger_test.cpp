/*
 * Drives the click logger against a scripted transport and hand-moved timers, so that batching,
 * retry and backoff run without a network or real waiting. Clicks carry numbered ids, and reading
 * them back from the recorded requests shows which were sent, kept or dropped. The counts rest on
 * one threshold: fifty queued clicks send at once, while fewer wait for the flush timer.
 */
#include "core/services/interaction_logger.h"
#include "support/fake_transport.h"
#include "support/manual_timers.h"
#include "support/task_driver.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using namespace std::chrono_literals;

class InteractionLoggerTest : public ::testing::Test {
protected:
    // Ids run on through the whole test: click(49) then click(1) record l0 to l49, and the next
    // call starts at l50.
    void click(int times) {
        for (int i = 0; i < times; ++i) {
            logger.recordClick(QStringLiteral("l%1").arg(next++));
        }
    }
    std::vector<std::string> sentIds(int request) const {
        std::vector<std::string> ids;
        for (const auto& click : (*transport->sent[request].data)["clicks"]) {
            ids.push_back(click["link_id"].get<std::string>());
        }
        return ids;
    }

    // Members are built in declaration order, so the timers and the transport exist before the
    // logger that takes them and are destroyed after it.
    ManualTimers timers;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    InteractionLogger logger{
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport), timers};
    int next = 0;
};

TEST_F(InteractionLoggerTest, SendsAtOnceAtFiftyOtherwiseFiveSecondsAfterTheFirst) {
    click(49);
    EXPECT_TRUE(logger.flushScheduled());
    EXPECT_TRUE(transport->sent.isEmpty());
    click(1);
    ASSERT_EQ(transport->sent.size(), 1);
    EXPECT_EQ(sentIds(0).size(), 50u);
    EXPECT_FALSE(logger.flushScheduled());
    click(3);
    timers.advance(4999ms);
    EXPECT_EQ(transport->sent.size(), 1);
    timers.advance(1ms);
    EXPECT_EQ(transport->sent.size(), 2);
    EXPECT_EQ(sentIds(1), (std::vector<std::string>{"l50", "l51", "l52"}));
}

TEST_F(InteractionLoggerTest, KeepsRetryableBatchesAndDropsRefusedOnes) {
    struct Case {
        const char* name;
        FakeTransport::Outcome outcome;
        bool kept;
    };
    const Case cases[] = {
        {"no connection", TransportFailureKind::connectionError, true},
        {"408", FakeTransport::answer(408), true},
        {"429", FakeTransport::answer(429), true},
        {"503", FakeTransport::answer(503), true},
        {"400", FakeTransport::answer(400), false},
        {"cancelled", TransportFailureKind::cancelled, false},
    };
    for (const auto& c : cases) {
        transport->script({c.outcome});
        // A fresh logger per case keeps one outcome's queue and failure count out of the next. The
        // fiftieth click sends, so no timer has to move.
        InteractionLogger fresh(
            std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport), timers);
        for (int i = 0; i < 50; ++i) {
            fresh.recordClick(QStringLiteral("x"));
        }
        EXPECT_EQ(fresh.queued(), c.kept ? 50 : 0) << c.name;
        EXPECT_EQ(fresh.failures(), c.kept ? 1 : 0) << c.name;
    }
}

TEST_F(InteractionLoggerTest, RetryDelaysDoubleFromTwoSecondsUpToAMinute) {
    transport->script({TransportFailureKind::connectionError});
    click(50);
    // Doubling 32000 gives 64000, which the cap cuts to 60000. The retries have to go on failing
    // for the delay to grow.
    const std::int64_t expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (std::int64_t ms : expected) {
        EXPECT_EQ(logger.retryDelay().count(), ms);
        EXPECT_EQ(timers.nextDueIn(), std::chrono::milliseconds(ms));
        timers.advanceToNext();
    }
    click(1);
    EXPECT_EQ(logger.queued(), 51) << "while backing off, clicks only join the queue";
}

TEST_F(InteractionLoggerTest, BoundsTheQueueAtTwoHundred) {
    transport->script({TransportFailureKind::connectionError});
    click(50); // fails and stays queued
    // l50 to l209 join the fifty that failed, 210 in all, so l0 to l9 go and the retry, request 1,
    // starts at l10.
    click(160);
    EXPECT_EQ(logger.queued(), 200);
    transport->script({FakeTransport::answer(200)});
    timers.advanceToNext();
    EXPECT_EQ(sentIds(1).front(), "l10") << "the oldest were dropped";
}

TEST_F(InteractionLoggerTest, ARejectedBatchIsDroppedAndTheRestStillGoes) {
    transport->script({FakeTransport::answer(400), FakeTransport::answer(200)});
    logger.recordClick(QStringLiteral("first"));
    // With "first" that makes 61 clicks: fifty go out and are refused, and the other eleven wait
    // for the timer.
    for (int i = 0; i < 60; ++i) {
        logger.recordClick(QStringLiteral("more"));
    }
    timers.advanceToNext();
    EXPECT_EQ(logger.queued(), 0);
    EXPECT_EQ(logger.failures(), 0);
}

TEST_F(InteractionLoggerTest, DisposeLosesWhatIsQueued) {
    click(10);
    logger.dispose();
    logger.recordClick(QStringLiteral("late"));
    EXPECT_EQ(logger.queued(), 0);
    // The ten clicks had started a flush timer; it has to go too, and the late click must not
    // start another.
    EXPECT_EQ(timers.activeCount(), 0u);
}

} // namespace
} // namespace korvella
