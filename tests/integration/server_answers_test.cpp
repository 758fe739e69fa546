// Answers the client must not repeat: conflicts, rate limits and bodies it cannot read.
#include "core/network/app_failure.h"
#include "core/network/response_readers.h"
#include "integration/live_session.h"
#include "support/queue_replay.h"

namespace korvella::testing {
namespace {

using namespace std::chrono_literals;
using FailureKind = AppFailure::Kind;

// Fixture whose call() drives one request to its end, so that a test can look at the finished
// task, its value or its error straight away.
class ServerAnswers : public LiveServerTest {
protected:
    // A GET or POST through the main client, its body read as a JSON object as a repository does.
    std::shared_ptr<test::DrivenTask<Json>> call(const char* method, const QString& path,
                                                 std::optional<Json> body = {}) {
        const auto client = session->client();
        // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
        // parameters into its own frame, while the lambda object is a temporary that is gone after
        // this statement; captures would dangle once the coroutine is suspended.
        auto task = [](std::shared_ptr<ApiClient> client, QString method, QString path,
                       std::optional<Json> body) -> QCoro::Task<Json> {
            // Declared outside the try block because the body is read after it. Only transport
            // failures are translated; an error thrown by the reader leaves the coroutine as it
            // is.
            HttpResponse response;
            try {
                auto sent = client->fetch(client->buildRequest(method, path, {}, std::move(body), {}));
                response = co_await sent;
            } catch (const TransportFailure& failure) {
                // Gives callers one error type to look for: a status such as 409 and an unreadable
                // body both come out as ApiError.
                throw ApiError::fromTransportFailure(failure);
            }
            co_return readResponseObject(
                response.data, [](const Json& json) { return json; }, QStringLiteral("answer"));
        }(client, QString::fromLatin1(method), path, std::move(body));
        auto state = test::start(std::move(task));
        // Runs the started task together with the session's timers, so a retry delay set on them
        // can elapse while the call is driven.
        driveLive(state, session->timers);
        return state;
    }
};

// One faulty answer and what the client must make of it. The name serves as trace label and, for a
// POST, as the name of the record sent, so it has to be unique for the count on the server to mean
// anything.
struct AnswerCase {
    const char* name;
    Json fault;
    const char* method;
    const char* path;
    int sends;                 // requests that reached the transport
    // Empty for a body that cannot be read: the error then carries the parse flag and no status.
    std::optional<int> status; // of the ApiError
    bool parseError;
    FailureKind failure;
    // Filled only where the retry-after header gives seconds, as in "7"; a date or a missing
    // header leaves it empty.
    std::optional<std::chrono::seconds> retryAfter;
    int namesOnServer; // records the POST left behind
};

TEST_F(ServerAnswers, ConflictsRateLimitsAndUnreadableBodiesReachTheCallerAtOnce) {
    // Each fault gives a count of 5 although a single send is expected, so the answer to a first
    // attempt is not meant to use the fault up.
    const AnswerCase cases[] = {
        {"409 on a read",
         {{"path_prefix", "/tags"}, {"action", "status"}, {"status", 409}, {"count", 5}},
         "GET",
         "/tags/x",
         1,
         409,
         false,
         FailureKind::conflict,
         std::nullopt,
         0},
        {"409 on a keyed write",
         {{"path_prefix", "/tags"}, {"action", "status"}, {"status", 409}, {"count", 5}},
         "POST",
         "/tags",
         1,
         409,
         false,
         FailureKind::conflict,
         std::nullopt,
         0},
        {"429 with a wait in seconds",
         {{"path_prefix", "/tags"},
          {"action", "status"},
          {"status", 429},
          {"count", 5},
          {"headers", {{"retry-after", "7"}}}},
         "GET",
         "/tags/x",
         1,
         429,
         false,
         FailureKind::rateLimited,
         7s,
         0},
        {"429 with a date gives no wait",
         {{"path_prefix", "/tags"},
          {"action", "status"},
          {"status", 429},
          {"count", 5},
          {"headers", {{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}}}},
         "GET",
         "/tags/x",
         1,
         429,
         false,
         FailureKind::rateLimited,
         std::nullopt,
         0},
        {"malformed body",
         {{"path_prefix", "/users/me"}, {"action", "malformed"}, {"count", 5}},
         "GET",
         "/users/me",
         1,
         std::nullopt,
         true,
         FailureKind::network,
         std::nullopt,
         0},
        {"truncated body",
         {{"path_prefix", "/users/me"}, {"action", "truncate"}, {"count", 5}},
         "GET",
         "/users/me",
         1,
         std::nullopt,
         true,
         FailureKind::network,
         std::nullopt,
         0},
        // The server applied it; queueing or retrying it as a network failure would only replay it.
        {"truncated answer to a write",
         {{"path_prefix", "/tags"}, {"action", "truncate"}, {"count", 5}},
         "POST",
         "/tags",
         1,
         std::nullopt,
         true,
         FailureKind::network,
         std::nullopt,
         1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no faults and an empty list of sent requests, so the number
        // checked below belongs to this case alone.
        server.request("DELETE", QStringLiteral("/__test/faults"));
        session->transport().sent.clear();
        injectFault(c.fault);
        std::optional<Json> body;
        if (QByteArray(c.method) == "POST") {
            // The record carries the case's name, which lets the last check of the loop find what
            // this very POST left on the server.
            body = Json{{"name", c.name}};
        }
        auto answer = call(c.method, QString::fromLatin1(c.path), body);
        ASSERT_TRUE(answer->done);
        // The task must have ended in an ApiError; a normal result or another kind of error stops
        // the test here.
        const auto error = answer->errorAs<ApiError>();
        ASSERT_TRUE(error) << "the call succeeded";
        EXPECT_EQ(session->transport().sent.size(), c.sends);
        EXPECT_EQ(error->statusCode(), c.status);
        EXPECT_EQ(error->isParseError(), c.parseError);
        // The unreadable bodies are classed as network failures by AppFailure, yet they must not
        // take the offline path. This check and the empty queue below tell the two apart.
        EXPECT_FALSE(error->isOfflineQueued());
        EXPECT_EQ(error->retryAfter(), c.retryAfter);
        EXPECT_EQ(AppFailure::fromApiError(*error).kind(), c.failure);
        EXPECT_TRUE(session->queue().operations().isEmpty()) << "nothing here is a network failure";
        // The faults go before the names are asked for, so that a leftover one cannot spoil that
        // request.
        server.request("DELETE", QStringLiteral("/__test/faults"));
        // A POST answered with 409 leaves 0 records, while the truncated one leaves 1: there the
        // write went through and only its answer was damaged. A second record would mean that the
        // client had sent it again.
        EXPECT_EQ(serverNames().count(QString::fromLatin1(c.name)), c.namesOnServer);
    }
}

TEST_F(ServerAnswers, AStaleVersionGets409OnceAndTheServerKeepsItsCopy) {
    auto created = call("POST", QStringLiteral("/tags"), Json{{"name", "first"}});
    ASSERT_TRUE(created->done);
    const Json record = created->get();
    // The path is built from the id in the server's own answer, so the PUT below addresses the
    // record just created.
    const QString path = QStringLiteral("/tags/") + QString::fromStdString(record["id"].get<std::string>());
    const int version = record["version"].get<int>();

    session->transport().sent.clear();
    // Any version other than the stored one will do: a record at version 1 would be sent with an
    // expected version of 6.
    auto stale = call("PUT", path, Json{{"name", "second"}, {"expected_version", version + 5}});
    ASSERT_TRUE(stale->done);
    const auto error = stale->errorAs<ApiError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 409);
    EXPECT_EQ(session->transport().sent.size(), 1) << "a conflict is never repeated";
    const AppFailure failure = AppFailure::fromApiError(*error);
    EXPECT_EQ(failure.kind(), FailureKind::conflict);
    EXPECT_FALSE(failure.retryable()) << "the same stale version would conflict again";
    // Exactly one record, still under its first name, shows that the refused PUT changed nothing
    // and created nothing.
    EXPECT_EQ(serverNames(), QStringList{QStringLiteral("first")});
}

TEST_F(ServerAnswers, AReplayMeeting429IsHeldForTheServersWaitAndStaysQueued) {
    // Being offline is what puts the POST into the queue; the connection comes back only after the
    // queue has been checked.
    session->setOnline(false);
    auto queued = call("POST", QStringLiteral("/tags"), Json{{"name", "later"}});
    ASSERT_TRUE(queued->done);
    ASSERT_EQ(session->queue().operations().size(), 1);
    session->setOnline(true);
    // No count is given here, unlike in the table above. The second replay below relies on this
    // fault being used up by the first one.
    injectFault(
        {{"path_prefix", "/tags"}, {"action", "status"}, {"status", 429}, {"headers", {{"retry-after", "12"}}}});

    const auto client = session->client();
    // Clears the list so that the single send expected below is the replay's own.
    session->transport().sent.clear();
    auto replay = session->run(test::replayQueue(*client, session->queue()));
    ASSERT_TRUE(replay->done);
    EXPECT_TRUE(replay->get().stopped);
    EXPECT_EQ(session->transport().sent.size(), 1);
    EXPECT_EQ(session->queue().operations().size(), 1) << "a rate-limited write is kept for later";

    const auto decision = replay->get().lastDecision;
    // The decision is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->action, QueueReplayDecision::Action::hold);
    EXPECT_EQ(decision->holdFor, 12s) << "the wait the server asked for";

    // The test starts the second replay itself, without stepping the clock by the 12 seconds: the
    // hold is handed to the caller as a decision.
    auto again = session->run(test::replayQueue(*client, session->queue()));
    ASSERT_TRUE(again->done);
    EXPECT_EQ(again->get().replayed, 1);
    // One record, not two, shows that the attempt answered with 429 had not been applied.
    EXPECT_EQ(serverNames(), QStringList{QStringLiteral("later")});
}

} // namespace
} // namespace korvella::testing
