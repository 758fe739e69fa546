/*
 * Checks, over real HTTP requests, the /__test routes that let a test bend the server: injected
 * faults, the movable clock and the reset. A test first arms a fault with a POST, then sends
 * ordinary requests and watches how the fault changes their answers until its count runs out.
 * Faults, the clock and the accounts live in the server, so each test starts a LiveServer of its
 * own and the order of requests inside a test matters. Failed connections show up as a Reply with
 * status -1, which is how dropped answers are told from error answers.
 */
#include "live_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace korvella::server::testing {
namespace {

TEST(TestHooks, AreAbsentWithoutTheFlag) {
    LiveServer server([](ServerOptions& o) { o.testHooks = false; });
    // Method and path are paired because a hook is tied to both. The closing /health request shows
    // that the server answers at all, so the 404s mean absent routes.
    const std::vector<std::pair<std::string, std::string>> hooks = {
        {"POST", "/__test/reset"},        {"POST", "/__test/faults"},     {"POST", "/__test/events"},
        {"GET", "/__test/changes"},       {"GET", "/__test/idempotency"}, {"POST", "/__test/clock"},
        {"POST", "/__test/housekeeping"},
    };
    for (const auto& [method, path] : hooks)
        EXPECT_EQ(server.call(method, path, "{}").status, 404) << path;
    EXPECT_EQ(server.call("GET", "/health").status, 200);
}

class Faults : public ::testing::Test {
protected:
    // Declared before alice on purpose: members are built in declaration order, and signUp needs a
    // running server.
    LiveServer server;
    Account alice = server.signUp();

    // ASSERT_EQ returns from arm, not from the calling test, so after a refused fault the test
    // goes on and its later expectations fail as well.
    void arm(const Json& fault) { ASSERT_EQ(server.callJson("POST", "/__test/faults", fault).status, 201); }
};

TEST_F(Faults, AStatusFaultAnswersForTheNextNRequestsOfItsPrefixOnly) {
    arm(Json{{"path_prefix", "/tasks"},
             {"action", "status"},
             {"status", 429},
             {"count", 2},
             {"headers", {{"retry-after", "7"}}}});
    // Sent first and outside the prefix. If it used up one of the two counts, the second /tasks
    // request below would already answer 200 instead of 429.
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).status, 200);
    for (int i = 0; i < 2; ++i) {
        const Reply reply = server.call("GET", "/tasks", "", alice.accessToken);
        EXPECT_EQ(reply.status, 429);
        EXPECT_EQ(reply.header("retry-after"), "7");
    }
    // The third request of the prefix: with a count of 2 the fault is spent and the route answers
    // normally again.
    EXPECT_EQ(server.call("GET", "/tasks", "", alice.accessToken).status, 200);
}

TEST_F(Faults, AMethodLimitsTheFault) {
    // The method is armed in lower case and still has to catch a POST. The GET goes first, so the
    // 500 after it also shows that a request with another method does not use the fault up.
    arm(Json{{"path_prefix", "/tasks"}, {"method", "post"}, {"action", "status"}, {"status", 500}});
    EXPECT_EQ(server.call("GET", "/tasks", "", alice.accessToken).status, 200);
    EXPECT_EQ(server.call("POST", "/tasks", "{}", alice.accessToken).status, 500);
}

TEST_F(Faults, BrokenAnswersReachTheClientAsSuch) {
    struct Case {
        const char* action;
        bool answered;  // a status line arrives
        bool validJson; // the body parses
    };
    // A dropped and a truncated answer look the same to the client, status -1. A malformed one has
    // a status but a body that does not parse, and a delayed one is complete, just late.
    const Case cases[] = {
        {"drop", false, false}, {"truncate", false, false}, {"malformed", true, false}, {"delay", true, true}};
    for (const auto& c : cases) {
        arm(Json{{"path_prefix", "/users/me"}, {"action", c.action}, {"delay_ms", 1}});
        const Reply reply = server.call("GET", "/users/me", "", alice.accessToken);
        EXPECT_EQ(reply.status != -1, c.answered) << c.action;
        // The status is checked too, so that a Reply that never got an answer cannot count as
        // valid JSON whatever its json member holds.
        EXPECT_EQ(!reply.json.is_discarded() && reply.status != -1, c.validJson) << c.action;
        // No count was given and one request spent the fault, so the default is one. Were it to
        // linger, the next round would meet two faults on the same path.
        EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).status, 200) << c.action;
    }
}

TEST_F(Faults, AnAnswerLostAfterTheWriteIsReplayedByItsKey) {
    // With "after" the handler does its write before the connection is dropped, so the client sees
    // a failure although the task exists.
    arm(Json{{"path_prefix", "/tasks"}, {"action", "drop"}, {"after", true}});
    const httplib::Headers key = {{"Idempotency-Key", "22222222222242228222222222222222"}};
    EXPECT_EQ(server.call("POST", "/tasks", R"({"title":"once"})", alice.accessToken, key).status, -1);
    const Reply retry = server.call("POST", "/tasks", R"({"title":"once"})", alice.accessToken, key);
    EXPECT_EQ(retry.status, 201);
    EXPECT_EQ(retry.header("Idempotent-Replayed"), "true");
    // One task after two POSTs: the first call stored it, and the retry with the same key was
    // answered from the kept reply instead of storing a second.
    EXPECT_EQ(server.call("GET", "/tasks", "", alice.accessToken).json["tasks"].size(), 1u);
}

TEST_F(Faults, BadFaultsAre400) {
    // In order: no prefix, a prefix without its leading slash, an unknown action, and a count of
    // zero, which could never fire.
    for (const Json& fault : {Json{{"action", "status"}}, Json{{"path_prefix", "tasks"}, {"action", "status"}},
                              Json{{"path_prefix", "/t"}, {"action", "explode"}},
                              Json{{"path_prefix", "/t"}, {"action", "status"}, {"count", 0}}})
        EXPECT_EQ(server.callJson("POST", "/__test/faults", fault).status, 400) << fault.dump();
}

TEST_F(Faults, ADelayedRequestWhoseClientHangsUpIsListedAsClosed) {
    // Posted directly instead of through arm because the fault's id is needed later, to recognise
    // it in the list of closed requests.
    const int heldId = server
                           .callJson("POST", "/__test/faults",
                                     Json{{"path_prefix", "/users/me"}, {"action", "delay"}, {"delay_ms", 900}})
                           .json.value("id", 0);
    // A second delay, on a path whose client waits the 50 ms out. It must not turn up in the
    // closed list.
    arm(Json{{"path_prefix", "/tasks"}, {"action", "delay"}, {"delay_ms", 50}});
    {
        // The read timeout is 0 s plus 200,000 µs, so 200 ms against a hold of 900 ms. The block
        // ends the client's life, which closes its connection before the polling starts.
        httplib::Client impatient(server.url());
        impatient.set_read_timeout(0, 200'000);
        const auto reply = impatient.Get("/users/me", {{"Authorization", "Bearer " + alice.accessToken}});
        EXPECT_FALSE(reply); // gave up and hangs up
    }
    EXPECT_EQ(server.call("GET", "/tasks", "", alice.accessToken).status, 200); // waited for its answer
    Json closed;
    // The server may notice the hang-up late, so this polls up to 50 times 40 ms, about 2 s, well
    // beyond the 900 ms hold.
    for (int i = 0; i < 50; ++i) {
        closed = server.call("GET", "/__test/faults/closed").json;
        if (!closed.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // The whole array is compared, so an entry for the patient /tasks request would fail here too.
    EXPECT_EQ(closed, (Json::array({Json{{"fault_id", heldId}, {"method", "GET"}, {"path", "/users/me"}}})));
    // The client had already waited 200 ms, so at least 1,100 ms pass since the request was sent.
    // Resetting earlier would run while that request is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(900)); // the held handler has finished
    EXPECT_EQ(server.call("POST", "/__test/reset").status, 200);
    EXPECT_EQ(server.call("GET", "/__test/faults/closed").json, Json::array());
}

TEST_F(Faults, ResetForgetsEverything) {
    // Five counts are armed and none is used, so only the reset can explain the 200 from /health.
    // The token and the login then fail with 401 because the account itself is gone.
    arm(Json{{"path_prefix", "/health"}, {"action", "status"}, {"count", 5}});
    EXPECT_EQ(server.call("POST", "/__test/reset").status, 200);
    EXPECT_EQ(server.call("GET", "/health").status, 200);
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).status, 401);
    EXPECT_EQ(server.callJson("POST", "/auth/login", Json{{"email", alice.email}, {"password", alice.password}}).status,
              401);
}

TEST(TestHooks, NumbersOutOfRangeAre400AndLeaveTheClockAlone) {
    LiveServer server;
    // Advancing by zero seconds is the way to read the clock: the reply carries "now" and nothing
    // moves.
    const auto now = [&server] {
        return server.callJson("POST", "/__test/clock", Json{{"advance_seconds", 0}}).json["now"];
    };
    const Json before = now();
    // Written as raw text so that numbers beyond a signed 64-bit integer reach the server's parser
    // exactly as spelled.
    const char* bodies[] = {
        R"({"advance_seconds": 9223372036854775807})", // its milliseconds overflow a signed multiply
        R"({"advance_seconds": -9223372036854775808})",
        R"({"advance_seconds": 18446744073709551615})", // unsigned, would wrap to -1
        R"({"advance_seconds": 1e30})",
        R"({"advance_seconds": "60"})",
        R"({"advance_seconds": 6400000000})", // past 200 years in one step
        R"({})",
    };
    for (const char* body : bodies) {
        const Reply reply = server.call("POST", "/__test/clock", body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_NE(reply.json.value("message", "").find("advance_seconds"), std::string::npos) << body;
    }
    // Steps that are fine alone still may not add up past the range.
    EXPECT_EQ(server.call("POST", "/__test/clock", R"({"advance_seconds": 6000000000})").status, 200);
    // 6,000,000,000 s is about 190 years and passes alone, while a second such step would reach
    // about 380.
    EXPECT_EQ(server.call("POST", "/__test/clock", R"({"advance_seconds": 6000000000})").status, 400);
    // Stepping back once returns to the start only if the refused step was not applied, otherwise
    // the clock would stay some 190 years ahead.
    EXPECT_EQ(server.call("POST", "/__test/clock", R"({"advance_seconds": -6000000000})").status, 200);
    // Just the first ten characters are compared, because the clock runs on between the two
    // readings.
    EXPECT_EQ(now().get<std::string>().substr(0, 10), before.get<std::string>().substr(0, 10));
    for (const char* body : {R"({"limit": 18446744073709551615})", R"({"limit": 0})", R"({"limit": 1001})"})
        EXPECT_EQ(server.call("POST", "/__test/sync/page_limit", body).status, 400) << body;
    EXPECT_EQ(server.call("GET", "/health").status, 200);
}

} // namespace
} // namespace korvella::server::testing
