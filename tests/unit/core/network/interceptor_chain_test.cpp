#include "core/async/cancelled_error.h"
#include "core/network/api_error.h"
#include "core/network/main_client.h"
#include "support/fake_network_parts.h"
#include "support/fake_transport.h"
#include "support/scripted_main_client.h"
#include "support/task_driver.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using FailureKind = TransportFailureKind;
using namespace std::chrono_literals;

// With the default empty object there is no detail for the error text, so such failures read "An
// error occurred. Please try again."
HttpResponse status(int code, Json body = Json::object()) {
    return FakeTransport::answer(code, std::move(body));
}

// Fixture with one client per test. Its parts are public to the test body so that a test can
// change the connection, script the answers and look into the queue afterwards.
class InterceptorChain : public ::testing::Test {
protected:
    void SetUp() override {
        // Valid for an hour, which keeps a token renewal before sending out of these tests and out
        // of their send counts.
        session->access = test::jwtExpiringAt(nowMs / 1000 + 3600);
        session->refresh = QStringLiteral("r1");
    }

    // Built at first use and then kept, so breaker state carries over from one call to the next
    // within a test. The lambdas read online and nowMs at each use, so later changes to them take
    // effect.
    std::shared_ptr<ApiClient> client() {
        if (!m_client) {
            m_client = test::scriptedMainClient(
                transport, [this] { return online; }, queue, session, sharedDefault, timers, [this] { return nowMs; });
        }
        return m_client;
    }

    // Runs a call to its end, firing retry waits as they come.
    std::shared_ptr<test::DrivenTask<HttpResponse>> call(QCoro::Task<HttpResponse> task) {
        auto driven = test::start(std::move(task));
        // Without this a retried call would stay suspended, because its back-off waits on timers
        // that move only by hand.
        test::drive(driven, timers);
        EXPECT_TRUE(driven->done);
        return driven;
    }

    // Turns the transport's failure into the ApiError that callers work with. The result is empty
    // if the call succeeded or ended with another exception, such as CancelledError.
    std::optional<ApiError> apiErrorOf(const std::shared_ptr<test::DrivenTask<HttpResponse>>& driven) {
        if (auto failure = driven->errorAs<TransportFailure>()) {
            return ApiError::fromTransportFailure(*failure);
        }
        return std::nullopt;
    }

    ManualTimers timers;
    std::int64_t nowMs = 1'700'000'000'000;
    bool online = true;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<test::FakeWriteQueue> queue = std::make_shared<test::FakeWriteQueue>();
    std::shared_ptr<test::FakeSession> session = std::make_shared<test::FakeSession>();
    // Handed to the client as its shared breaker and run on the same timers and clock as the
    // retries.
    CircuitBreaker sharedDefault{timers, [this] { return nowMs; }};

private:
    // Declared last so that it is destroyed before the timers and the breaker it was given.
    std::shared_ptr<ApiClient> m_client;
};

// One row of the table: the request and its surroundings first, then what must come out of it.
struct ChainCase {
    const char* name;
    const char* method;
    const char* path;
    std::optional<Json> body;
    bool online;
    RequestExtra extra;
    // The last outcome repeats once the script has run out, so a single 503 answers all four sends
    // of a read.
    std::vector<FakeTransport::Outcome> script;
    // expected
    int sends;
    // Looked at only if something was sent. For a write queued while offline the value has no
    // effect.
    bool hasKey;
    bool queued;
    std::optional<int> finalStatus; // success status, or the failure's status
    const char* errorMessage;       // nullptr for success
};

// Joins the fixture with the table parameter, so each row gets a fresh client, queue and breakers.
class ChainCases : public InterceptorChain, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainCases, SendRetryAndQueueAsTheOrderOfTheChainImplies) {
    const ChainCase& c = GetParam();
    // Set before the call, since a write made offline is queued before it reaches the transport.
    online = c.online;
    transport->script(c.script);
    RequestOptions options;
    options.extra = c.extra;
    auto api = client();
    const QString method = QString::fromUtf8(c.method);
    const QString path = QString::fromUtf8(c.path);
    // Reads go through get and carry no body. Other methods use buildRequest, which accepts the
    // method as text and the optional body.
    auto driven =
        call(method == QLatin1String("GET") ? api->get(path, {}, options)
                                            : api->fetch(api->buildRequest(method, path, {}, c.body, options)));

    EXPECT_EQ(transport->sent.size(), c.sends);
    // first() needs a non-empty list, and a write queued while offline sends nothing.
    if (!transport->sent.isEmpty()) {
        EXPECT_EQ(transport->sent.first().headers.contains(QStringLiteral("Idempotency-Key")), c.hasKey);
        // A new key for each repeat would make the server see separate writes, and a retried POST
        // could then be carried out twice. For reads both sides are empty and match.
        for (const auto& sent : transport->sent) {
            EXPECT_EQ(sent.headers.value(QStringLiteral("Idempotency-Key")),
                      transport->sent.first().headers.value(QStringLiteral("Idempotency-Key")))
                << "every repetition carries the same key";
        }
    }
    // The queue must hold exactly one entry or none, so a write stored twice fails as well.
    EXPECT_EQ(queue->entries.size(), c.queued ? 1 : 0);
    if (c.errorMessage) {
        const auto error = apiErrorOf(driven);
        ASSERT_TRUE(error) << "expected a failure";
        EXPECT_EQ(error->message(), QString::fromUtf8(c.errorMessage));
        // A failure without an HTTP answer has no status, which the row states as nullopt.
        EXPECT_EQ(error->statusCode(), c.finalStatus);
    } else {
        ASSERT_FALSE(driven->error) << "expected a response";
        EXPECT_EQ(driven->get().statusCode, c.finalStatus);
    }
}

const RequestExtra plain{};
// Limits the request to one send, even for a read answered with 503 that would otherwise be sent
// four times.
const RequestExtra skipRetry{.skipRetry = true};
// Marks a write that comes out of the queue. It may be retried, but storing it again would leave a
// second copy of it.
const RequestExtra replay{.isQueueReplay = true};
// The text ApiError gives for a connection error. AppFailure maps an error with this wording to
// its own text about the missing connection, so the two have to change together.
const char* const unreachable = "Unable to connect to server. Please check your connection.";

// The rows show which step takes a failed write first. A POST to /tasks answered with 502 is
// retried, but after a receive time-out it is sent once and then queued. Where queueing is ruled
// out, as for a replay or account deletion, the same kind of failure goes to the retries and gives
// four sends. Being offline does not stop those requests: they are sent anyway. 409 and 429 are
// passed on after one send, since an immediate repeat would not help.
INSTANTIATE_TEST_SUITE_P(Table, ChainCases,
                         ::testing::Values(ChainCase{"read 503 four times",
                                                     "GET",
                                                     "/tasks",
                                                     {},
                                                     true,
                                                     plain,
                                                     {status(503)},
                                                     4,
                                                     false,
                                                     false,
                                                     503,
                                                     "An error occurred. Please try again."},
                                           ChainCase{"keyed write retried after 502",
                                                     "POST",
                                                     "/tasks",
                                                     Json::object(),
                                                     true,
                                                     plain,
                                                     {status(502), status(201)},
                                                     2,
                                                     true,
                                                     false,
                                                     201,
                                                     nullptr},
                                           ChainCase{"excluded write neither keyed nor retried",
                                                     "POST",
                                                     "/auth/login",
                                                     Json::object(),
                                                     true,
                                                     plain,
                                                     {status(502)},
                                                     1,
                                                     false,
                                                     false,
                                                     502,
                                                     "An error occurred. Please try again."},
                                           ChainCase{"skipRetry sends once",
                                                     "GET",
                                                     "/sync/changes",
                                                     {},
                                                     true,
                                                     skipRetry,
                                                     {status(503)},
                                                     1,
                                                     false,
                                                     false,
                                                     503,
                                                     "An error occurred. Please try again."},
                                           ChainCase{"read retried on connection errors",
                                                     "GET",
                                                     "/tasks",
                                                     {},
                                                     true,
                                                     plain,
                                                     {FailureKind::connectionError},
                                                     4,
                                                     false,
                                                     false,
                                                     std::nullopt,
                                                     unreachable},
                                           ChainCase{"write made offline is queued, not sent",
                                                     "POST",
                                                     "/tasks",
                                                     Json::object(),
                                                     false,
                                                     plain,
                                                     {},
                                                     0,
                                                     false,
                                                     true,
                                                     std::nullopt,
                                                     "OFFLINE_QUEUED"},
                                           ChainCase{"write failing for a network reason is queued, not retried",
                                                     "POST",
                                                     "/tasks",
                                                     Json::object(),
                                                     true,
                                                     plain,
                                                     {FailureKind::receiveTimeout},
                                                     1,
                                                     true,
                                                     true,
                                                     std::nullopt,
                                                     "OFFLINE_QUEUED"},
                                           ChainCase{"relationships keyed but never queued",
                                                     "POST",
                                                     "/graph/relationships",
                                                     Json::object(),
                                                     false,
                                                     plain,
                                                     {status(201)},
                                                     1,
                                                     true,
                                                     false,
                                                     201,
                                                     nullptr},
                                           ChainCase{"account deletion is never queued",
                                                     "DELETE",
                                                     "/users/me",
                                                     Json{{"password", "pw"}},
                                                     false,
                                                     plain,
                                                     {FailureKind::connectionError},
                                                     4,
                                                     true,
                                                     false,
                                                     std::nullopt,
                                                     unreachable},
                                           ChainCase{"a replay is retried but never queued again",
                                                     "POST",
                                                     "/tasks",
                                                     Json::object(),
                                                     true,
                                                     replay,
                                                     {FailureKind::connectionError},
                                                     4,
                                                     true,
                                                     false,
                                                     std::nullopt,
                                                     unreachable},
                                           ChainCase{"a replay made while offline is still sent",
                                                     "POST",
                                                     "/tasks",
                                                     Json::object(),
                                                     false,
                                                     replay,
                                                     {status(201)},
                                                     1,
                                                     true,
                                                     false,
                                                     201,
                                                     nullptr},
                                           ChainCase{"409 is never retried",
                                                     "PUT",
                                                     "/tasks/1",
                                                     Json::object(),
                                                     true,
                                                     plain,
                                                     {status(409, Json{{"detail", "stale"}})},
                                                     1,
                                                     true,
                                                     false,
                                                     409,
                                                     "stale"},
                                           ChainCase{"429 is passed on at once",
                                                     "GET",
                                                     "/tasks",
                                                     {},
                                                     true,
                                                     plain,
                                                     {status(429)},
                                                     1,
                                                     false,
                                                     false,
                                                     429,
                                                     "An error occurred. Please try again."}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "409 is never retried" becomes
                             // 409_is_never_retried. The names must still differ from each other
                             // after this, or the suite will not register.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(InterceptorChain, QueuesAnyJsonBodyAndTheFullQueryWithTheKey) {
    // Offline, so the write goes into the queue without being sent, and the entry shows what a
    // later replay has to work with.
    online = false;
    auto api = client();
    RequestOptions options;
    // The caller brings its own key, and the entry must keep it so that the replay is recognised
    // as the same write.
    options.headers.set(QStringLiteral("Idempotency-Key"), QStringLiteral("k1"));
    // The path already has a query, so the extra parameter has to be joined with & and not with a
    // second question mark.
    call(api->fetch(api->buildRequest(QStringLiteral("PUT"), QStringLiteral("/tasks/reorder?area=2"),
                                      {{QStringLiteral("project"), QStringLiteral("7")}}, Json::array({3, 1, 2}),
                                      options)));
    ASSERT_EQ(queue->entries.size(), 1);
    const auto& entry = queue->entries.first();
    // The order of the items is the content of this request, so the array must be stored as it was
    // given.
    EXPECT_EQ(entry.body, Json::array({3, 1, 2}));
    EXPECT_EQ(entry.endpoint, QStringLiteral("/tasks/reorder?area=2&project=7"));
    EXPECT_EQ(entry.key, QStringLiteral("k1"));
    EXPECT_EQ(entry.method, QStringLiteral("PUT"));
    // The name combines the action for PUT with tasks, and the rest of the path does not appear in
    // it.
    EXPECT_EQ(entry.name, QStringLiteral("update_tasks"));
}

TEST_F(InterceptorChain, AWriteThatCouldNotBeStoredIsNotReportedAsQueued) {
    online = false;
    // The write can be neither sent nor stored, so it is lost unless the caller learns of it.
    queue->failStoring = true;
    auto driven = call(client()->post(QStringLiteral("/tasks"), Json::object()));
    const auto error = apiErrorOf(driven);
    ASSERT_TRUE(error);
    // An error marked as queued is shown to the user as saved offline, which would be untrue here.
    // The write has to end as an ordinary network error.
    EXPECT_FALSE(error->isOfflineQueued());
    EXPECT_TRUE(error->isNetworkError());
}

TEST_F(InterceptorChain, AWriteItsOwnerCancelledIsNeitherRetriedNorQueuedAndEndsWithTheCancellation) {
    // The transport ends both as cancelled; only the first was cancelled through its token.
    struct Case {
        const char* name;
        bool ownerCancelled;
    };
    // Both rows use the same POST, which would be queued after a time-out. The sole difference is
    // whether the token was cancelled before the call.
    for (const Case tc : {Case{"owner cancelled", true}, Case{"transport gave up", false}}) {
        SCOPED_TRACE(tc.name);
        transport->sent.clear();
        transport->setHandler([](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
            // A request may come without a token, so the pointer is tested first. The reason given
            // to the token is passed on as the failure's text.
            const QString reason = request.cancelToken && request.cancelToken->isCancelled()
                                       ? request.cancelToken->reason()
                                       : QStringLiteral("The network manager went away");
            throw TransportFailure(request, FailureKind::cancelled, reason);
            // Not reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of the awaited task.
            co_return HttpResponse();
        });
        RequestOptions options;
        options.cancelToken = CancelToken::create();
        // Cancelled before the call starts. The fake transport is still reached, so both rows
        // count one send.
        if (tc.ownerCancelled)
            options.cancelToken->cancel(QStringLiteral("the notifier was disposed"));
        auto driven = call(client()->post(QStringLiteral("/tasks"), Json::object(), options));
        // One send and an empty queue in both rows: a cancelled request is not repeated even if
        // its owner did not ask for the cancellation.
        EXPECT_EQ(transport->sent.size(), 1);
        EXPECT_TRUE(queue->entries.isEmpty());
        const auto cancelled = driven->errorAs<CancelledError>();
        // The owner gets CancelledError with its own reason, so it can tell its own cancellation
        // from a failure. Without a cancelled token the transport's failure stays as it is.
        EXPECT_EQ(cancelled.has_value(), tc.ownerCancelled);
        if (cancelled) {
            EXPECT_STREQ(cancelled->what(), "the notifier was disposed");
        }
        const auto failure = driven->errorAs<TransportFailure>();
        EXPECT_EQ(failure.has_value(), !tc.ownerCancelled);
        if (failure) {
            EXPECT_EQ(failure->kind(), FailureKind::cancelled);
        }
    }
}

TEST_F(InterceptorChain, AnOpenBreakerRefusesItsSegmentQueuesWritesAndSparesOthers) {
    // The 503 repeats for every send until the script is replaced further down.
    transport->script({status(503)});
    auto api = client();
    for (int i = 0; i < 5; ++i) {
        // The reads differ in their query but count towards one breaker, and the read of page 2 is
        // refused by it as well. The query is therefore not part of what selects the breaker.
        call(api->get(QStringLiteral("/tasks"), {{QStringLiteral("limit"), QString::number(i)}}));
    }
    call(api->get(QStringLiteral("/tasks?page=2")));
    const int sendsWhenOpen = transport->sent.size();
    // Each of the five reads makes 4 sends, which gives 20. The breaker counts one failure for
    // each read: if it counted every try, the fifth failure would already fall within the second
    // read. The repeats of the fifth read are still sent although its first answer opened the
    // breaker.
    EXPECT_EQ(sendsWhenOpen, 5 * 4 + 0) << "the sixth read is refused before it is sent";

    // Another path, but its first segment is again tasks, so the same breaker refuses it.
    auto refused = call(api->get(QStringLiteral("/tasks/7")));
    // The ApiError has the general text for a cancelled request. The wording about the recovery
    // time is found only on the transport failure.
    EXPECT_EQ(apiErrorOf(refused)->message(), QStringLiteral("Request was cancelled."));
    EXPECT_EQ(refused->errorAs<TransportFailure>()->message(),
              QStringLiteral("This feature is temporarily unavailable. It should recover in about 30 seconds."));

    // A refusal by the breaker is handled like a missing connection: the write is stored and
    // reported as queued.
    auto queuedWrite = call(api->post(QStringLiteral("/tasks/7/complete"), Json::object()));
    EXPECT_TRUE(apiErrorOf(queuedWrite)->isOfflineQueued());
    EXPECT_EQ(queue->entries.size(), 1);

    // The replay flag does not get a request past an open breaker. It only keeps the write from
    // being stored again.
    RequestOptions replayOptions;
    replayOptions.extra.isQueueReplay = true;
    auto replayed = call(api->post(QStringLiteral("/tasks/8"), Json::object(), replayOptions));
    EXPECT_EQ(apiErrorOf(replayed)->message(), QStringLiteral("Request was cancelled."));
    EXPECT_EQ(queue->entries.size(), 1) << "a replay is never queued again";
    // The read, the write and the replay were all refused before the transport.
    EXPECT_EQ(transport->sent.size(), sendsWhenOpen);

    // The script now answers 200, and /notes gets through because its segment has a breaker of its
    // own that has seen no failure.
    transport->script({status(200)});
    auto notes = call(api->get(QStringLiteral("/notes")));
    EXPECT_FALSE(notes->error);
}

TEST_F(InterceptorChain, AResponseWonByARetryIsNotABreakerSuccess) {
    auto api = client();
    for (int i = 0; i < 4; ++i) {
        // The first send fails and the retry succeeds, so the caller sees a success. If that 200
        // were recorded as one, the failure count would go back to zero each time and the breaker
        // would stay closed.
        transport->script({status(503), status(200)});
        call(api->get(QStringLiteral("/tasks")));
    }
    // The fifth failure in a row by first answers, which reaches the breaker's limit.
    transport->script({status(503)});
    call(api->get(QStringLiteral("/tasks")));
    const int sends = transport->sent.size();
    // Refused by the open breaker, so the send count must stay the same.
    call(api->get(QStringLiteral("/tasks")));
    EXPECT_EQ(transport->sent.size(), sends) << "five first answers of 503 opened the breaker";
}

TEST_F(InterceptorChain, RetryWaitsGrowWithinTheirRanges) {
    struct Case {
        int previous;
        double random;
        std::int64_t ms;
    };
    // The values fit 500 ms doubled for each earlier retry, times a factor from 0.75 up to just
    // under 1.25. For one earlier retry that is 1000 ms, so 750 to 1249, with fractions cut off.
    // Eight earlier retries would give 128000 ms, which is capped at 30000.
    const Case cases[] = {{0, 0.0, 375},  {0, 0.999999, 624},  {1, 0.0, 750},  {1, 0.999999, 1249},
                          {2, 0.0, 1500}, {2, 0.999999, 2499}, {8, 0.5, 30000}};
    for (const auto& c : cases) {
        // backoff is called directly with a fixed random value, so the limits can be checked
        // without running a request or a timer.
        EXPECT_EQ(RetryInterceptor::backoff(c.previous, c.random).count(), c.ms) << c.previous << " " << c.random;
    }
}

TEST_F(InterceptorChain, ARetryCarriesItsCountAndWaitsTheBackOff) {
    transport->script({status(503)});
    // Started without call(), which would fire all the waits at once and hide their length.
    auto driven = test::start(client()->get(QStringLiteral("/tasks")));
    EXPECT_EQ(transport->sent.size(), 1);
    // One millisecond short of the first wait. 500 ms is the middle of the range from 375 to 624,
    // which the client of this fixture yields.
    timers.advance(499ms);
    EXPECT_EQ(transport->sent.size(), 1);
    timers.advance(1ms);
    ASSERT_EQ(transport->sent.size(), 2);
    // The repeat carries the number of retries so far, and this count is what ends the series.
    EXPECT_EQ(transport->sent[1].extra.retryCount, 1);
    test::drive(driven, timers);
    // The fourth send has count 3, and no further one follows although the script still answers
    // 503.
    EXPECT_EQ(transport->sent.last().extra.retryCount, 3);
}

} // namespace
} // namespace korvella
