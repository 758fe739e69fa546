// Writes made offline or lost on the way are queued with their Idempotency-Key and applied once.
#include "integration/live_session.h"
#include "support/queue_replay.h"

namespace korvella::testing {
namespace {

using namespace std::chrono_literals;

// Sends one POST per case while the client is offline or the server misbehaves, and follows that
// write from the queue to the server. Each pass checks the queued operation and its stored copy,
// replays the queue, then sends the same operation once more under the same key. The cases share
// one session, queue and server, so a pass has to leave the queue empty for the next one's size
// check to hold. The case name doubles as the tag name, which lets the server's list be checked
// per case.
struct QueueCase {
    const char* name;
    bool offline;
    Json fault;                               // null: none
    std::chrono::milliseconds receiveTimeout; // 0: the client's 30 s
    int sentFirst;                            // writes that left the client before it was queued
};

class OfflineQueueReplay : public LiveServerTest {};

TEST_F(OfflineQueueReplay, AQueuedWriteKeepsItsKeyAndIsAppliedExactlyOnce) {
    // In the last case the server waits 800 ms and the client gives up after 300 ms, so the write
    // is queued although the server has already received it.
    const QueueCase cases[] = {
        {"made offline", true, nullptr, 0ms, 0},
        {"connection lost before the server ran it",
         false,
         {{"path_prefix", "/tags"}, {"action", "drop"}, {"count", 2}},
         0ms,
         1},
        {"answer lost after the server applied it",
         false,
         {{"path_prefix", "/tags"}, {"action", "drop"}, {"after", true}, {"count", 2}},
         0ms,
         1},
        {"answer slower than the receive time-out",
         false,
         {{"path_prefix", "/tags"}, {"method", "POST"}, {"action", "delay"}, {"delay_ms", 800}},
         300ms,
         1},
    };
    const auto client = session->client();
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.request("DELETE", QStringLiteral("/__test/faults"));
        session->setOnline(!c.offline);
        if (!c.fault.is_null()) {
            injectFault(c.fault);
        }
        // Starts the record afresh, so that countFor and sent.first() below see this case's
        // requests and not those of the pass before.
        session->transport().sent.clear();
        RequestOptions options;
        if (c.receiveTimeout > 0ms) {
            options.receiveTimeout = c.receiveTimeout;
        }
        auto write = session->run(client->fetch(client->buildRequest(QStringLiteral("POST"), QStringLiteral("/tags"),
                                                                     {}, Json{{"name", c.name}}, options)));
        ASSERT_TRUE(write->done);
        const auto error = apiErrorOf(*write);
        ASSERT_TRUE(error && error->isOfflineQueued()) << "the caller is told it was saved offline";
        EXPECT_EQ(session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/tags")), c.sentFirst);

        ASSERT_EQ(session->queue().operations().size(), 1);
        const QueuedOperation op = session->queue().operations().first();
        EXPECT_EQ(op.endpoint, QStringLiteral("/tags"));
        EXPECT_EQ(op.data, Json({{"name", c.name}}));
        // Made offline, the write leaves no request behind, and first() must not be called on an
        // empty list.
        if (c.sentFirst > 0) {
            EXPECT_EQ(session->transport().sent.first().headers.value(QStringLiteral("Idempotency-Key")), op.id)
                << "the queue replays the key the first attempt carried";
        }
        const QString stored = session->preferences().getString(QStringLiteral("offline_queue")).value_or(QString());
        EXPECT_TRUE(stored.contains(op.id)) << "stored before the caller heard of it";

        session->setOnline(true);
        // The faults have to go before the replay: a drop rule with a count of 2 that met one POST
        // could still catch the next.
        server.request("DELETE", QStringLiteral("/__test/faults"));
        auto replay = session->run(test::replayQueue(*client, session->queue()));
        ASSERT_TRUE(replay->done);
        EXPECT_EQ(replay->get().replayed, 1);
        EXPECT_TRUE(session->queue().operations().isEmpty());
        // The reference points into the recorded list, so it is read before the repeat below adds
        // another request.
        const HttpRequest& replayed = session->transport().sent.last();
        EXPECT_EQ(replayed.headers.value(QStringLiteral("Idempotency-Key")), op.id);

        // A replay that runs again (the client died before it removed the write) changes nothing either.
        RequestOptions again;
        // Building the request by hand with the old id as key imitates a second replay of an
        // operation the queue no longer holds.
        again.headers.set(QStringLiteral("Idempotency-Key"), op.id);
        again.extra.isQueueReplay = true;
        auto repeat = session->run(client->fetch(client->buildRequest(op.method, op.endpoint, {}, op.data, again)));
        ASSERT_TRUE(repeat->done);
        EXPECT_FALSE(repeat->error);
        if (repeat->done && !repeat->error) {
            EXPECT_EQ(repeat->value->headers.value(QStringLiteral("idempotent-replayed")), QStringLiteral("true"));
        }
        // Tags of earlier cases are still on the server; counting this name alone keeps them out.
        EXPECT_EQ(serverNames().count(QString::fromLatin1(c.name)), 1) << "applied exactly once";
    }
}

} // namespace
} // namespace korvella::testing
