/*
 * Drives the record routes of a live server over HTTP and checks the rules they keep: replay of
 * writes sent with an Idempotency-Key, expected versions, nulls in updates, refused bodies, and
 * the separation of users. What a write did is judged by its answer, by reading the records back
 * and, for keyed writes, by test routes that show the stored keys and the change log. No test
 * waits for time to pass; the server's clock is moved instead. Each test has a fixture of its own,
 * so counts start from an empty account.
 */
#include "live_server.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

// Sending the same key with the same request a second time is what makes it a repeat.
httplib::Headers keyed(const std::string& key) {
    return {{"Idempotency-Key", key}};
}

class Entities : public ::testing::Test {
protected:
    // Has to be declared before alice, whose sign-up runs through it during construction.
    LiveServer server;
    Account alice = server.signUp();

    // Asks for alice's entries only, so another user's writes do not change the count.
    Json changeLog() { return server.call("GET", "/__test/changes?user_id=" + alice.id).json["entries"]; }

    // Moves the server's clock and runs its housekeeping, then renews alice's tokens as her client would.
    void daysPass(std::int64_t seconds) {
        // The clock moves first, so that housekeeping judges ages by the new time; the tokens are
        // renewed last, so that they are issued at it.
        ASSERT_EQ(server.callJson("POST", "/__test/clock", Json{{"advance_seconds", seconds}}).status, 200);
        ASSERT_EQ(server.call("POST", "/__test/housekeeping").status, 200);
        const Reply renewed = server.callJson("POST", "/auth/refresh", Json{{"refresh_token", alice.refreshToken}});
        ASSERT_EQ(renewed.status, 200) << renewed.body;
        // Both tokens are replaced: the tests go on with the access token, and the next call of
        // this method presents the new refresh token.
        alice.accessToken = renewed.json["access_token"];
        alice.refreshToken = renewed.json["refresh_token"];
    }
};

TEST_F(Entities, TheSameKeyedWriteTwiceIsAppliedOnceAndReplayed) {
    const std::string body = R"({"id":"5f0c1d2e-0000-4000-8000-000000000001","title":"Buy milk"})";
    const Reply first =
        server.call("POST", "/tasks", body, alice.accessToken, keyed("0123456789abcdef0123456789abcdef"));
    const Reply again =
        server.call("POST", "/tasks", body, alice.accessToken, keyed("0123456789abcdef0123456789abcdef"));
    ASSERT_EQ(first.status, 201);
    EXPECT_EQ(again.status, 201);
    // The repeat gives the first answer again, byte for byte and with 201, and the header tells
    // that it is a replay.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.header("Idempotent-Replayed"), "true");
    // The task list, the change log and the stored keys each hold one entry, so the repeat was
    // neither applied nor recorded as a second write.
    EXPECT_EQ(server.call("GET", "/tasks", "", alice.accessToken).json["tasks"].size(), 1u);
    EXPECT_EQ(changeLog().size(), 1u);
    EXPECT_EQ(server.call("GET", "/__test/idempotency?user_id=" + alice.id).json.size(), 1u);
}

// A write whose answer was lost reaches the server again from the client's offline queue days later: it must
// be answered from what the first attempt did, not applied a second time.
TEST_F(Entities, AKeyedWriteReplayedDaysLaterIsAnsweredFromItsStoredResult) {
    // With a daily recurrence, completing the task moves its due date from the 10th to the 11th,
    // so the date shows whether the completion was applied once.
    const std::string taskId =
        server
            .callJson("POST", "/tasks",
                      Json{{"title", "Daily"}, {"due_date", "2026-03-10"}, {"recurrence", {{"frequency", "daily"}}}},
                      alice.accessToken)
            .json["id"];
    const std::string goalId =
        server.callJson("POST", "/goals", Json{{"title", "Run"}, {"goal_type", "numeric"}}, alice.accessToken)
            .json["id"];
    // Keeps the first answer beside its request, so that the replay can be sent unchanged and
    // compared with it.
    struct Write {
        std::string path;
        Json body;
        std::string key;
        Reply first;
    };
    // One write moves a date and the other adds an entry to a list, two effects that would build
    // up if they were applied again.
    Write writes[] = {
        {"/tasks/" + taskId + "/complete", {{"expected_due_date", "2026-03-10T00:00:00.000Z"}}, "replay-complete", {}},
        {"/goals/" + goalId + "/progress", {{"value", 5}, {"note", nullptr}}, "replay-progress", {}},
    };
    for (Write& write : writes) {
        write.first = server.callJson("POST", write.path, write.body, alice.accessToken, keyed(write.key));
        ASSERT_EQ(write.first.status, 200) << write.path << ": " << write.first.body;
    }

    // Three days is within the time for which answers are kept, so the housekeeping run in between
    // must leave both in place.
    daysPass(3 * 86400);
    for (const Write& write : writes) {
        // The body and the key are those of the first attempt, but the access token has been
        // renewed since, so finding the stored answer must not depend on the token.
        const Reply replay = server.callJson("POST", write.path, write.body, alice.accessToken, keyed(write.key));
        EXPECT_EQ(replay.status, 200) << write.path;
        EXPECT_EQ(replay.header("Idempotent-Replayed"), "true") << write.path;
        EXPECT_EQ(replay.body, write.first.body) << write.path;
    }
    EXPECT_EQ(server.call("GET", "/tasks/" + taskId, "", alice.accessToken).json["due_date"],
              "2026-03-11T00:00:00.000Z"); // advanced once
    // Two posts were sent and one progress entry exists.
    EXPECT_EQ(server.call("GET", "/goals/" + goalId + "/progress", "", alice.accessToken).json.size(), 1u);
}

// The table keeps each answer through the client's replay window and a day more, then lets it go.
TEST_F(Entities, KeyedAnswersArePrunedByAgeOnceTheReplayWindowHasPassed) {
    ASSERT_EQ(server.call("POST", "/tasks", R"({"title":"t"})", alice.accessToken, keyed("kept-a-week")).status, 201);
    // The advances add up: each call moves the clock on from where the last one left it, then
    // counts alice's stored keys.
    const auto kept = [&](std::int64_t advanceSeconds) {
        daysPass(advanceSeconds);
        return server.call("GET", "/__test/idempotency?user_id=" + alice.id).json.size();
    };
    // The two steps close in on the limit from both sides: the answer is still there at 7 days 23
    // hours and gone two hours later.
    EXPECT_EQ(kept(7 * 86400 + 23 * 3600), 1u); // 7 days 23 hours
    EXPECT_EQ(kept(2 * 3600), 0u);              // 8 days 1 hour
    // With the stored answer gone, the same key and body count as a new write, which is answered
    // without the replay header.
    const Reply anew = server.call("POST", "/tasks", R"({"title":"t"})", alice.accessToken, keyed("kept-a-week"));
    EXPECT_EQ(anew.status, 201);
    EXPECT_EQ(anew.header("Idempotent-Replayed"), "");
}

TEST_F(Entities, AKeyReusedForAnotherRequestIs422) {
    const std::string key = "fedcba9876543210fedcba9876543210";
    ASSERT_EQ(server.call("POST", "/tasks", R"({"title":"a"})", alice.accessToken, keyed(key)).status, 201);
    // Each case differs from the first request in one thing only, so a key is shown to be bound to
    // the body and to the path separately.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"POST /tasks", R"({"title":"b"})"}, // another body
        {"POST /notes", R"({"title":"a"})"}, // another path
    };
    for (const auto& [route, body] : cases) {
        // "POST /notes" is cut at the space into the method and the path.
        const auto space = route.find(' ');
        const Reply reply =
            server.call(route.substr(0, space), route.substr(space + 1), body, alice.accessToken, keyed(key));
        EXPECT_EQ(reply.status, 422) << route;
    }
    // The refused write with the title "b" has left no second task.
    EXPECT_EQ(server.call("GET", "/tasks", "", alice.accessToken).json["tasks"].size(), 1u);
}

TEST_F(Entities, KeysAreScopedToTheirUser) {
    const Account bob = server.signUp();
    const std::string key = "00000000000040008000000000000001";
    EXPECT_EQ(server.call("POST", "/tasks", R"({"title":"a"})", alice.accessToken, keyed(key)).status, 201);
    // The key and the path are alice's but the body is not. If keys were shared between users,
    // this would be a reuse for another request and answer 422.
    EXPECT_EQ(server.call("POST", "/tasks", R"({"title":"b"})", bob.accessToken, keyed(key)).status, 201);
    EXPECT_EQ(server.call("GET", "/tasks", "", bob.accessToken).json["tasks"][0]["title"], "b");
}

TEST_F(Entities, AFailedKeyedWriteIsReplayedAsTheSameFailure) {
    const std::string key = "11111111111141118111111111111111";
    // No task has this id, so the update fails with 404, and that failure is stored under the key
    // like any other answer.
    const Reply missing = server.call("PUT", "/tasks/nope", R"({"title":"x"})", alice.accessToken, keyed(key));
    EXPECT_EQ(missing.status, 404);
    const Reply again = server.call("PUT", "/tasks/nope", R"({"title":"x"})", alice.accessToken, keyed(key));
    EXPECT_EQ(again.status, 404);
    // Trying the update anew would give 404 as well, so it is the header that shows the answer was
    // replayed.
    EXPECT_EQ(again.header("Idempotent-Replayed"), "true");
}

TEST_F(Entities, AStaleExpectedVersionIs409WithTheCurrentRecord) {
    const Reply created = server.call("POST", "/notes", R"({"title":"v1"})", alice.accessToken);
    const std::string id = created.json["id"];
    ASSERT_EQ(created.json["version"], 1);
    // The new note is at version 1, so the condition holds and the update raises it to 2.
    // expected_version is a condition on the write and not a member of the note, so it must not
    // come back in the record.
    const Reply updated =
        server.callJson("PUT", "/notes/" + id, Json{{"title", "v2"}, {"expected_version", 1}}, alice.accessToken);
    ASSERT_EQ(updated.status, 200);
    EXPECT_EQ(updated.json["version"], 2);
    EXPECT_FALSE(updated.json.contains("expected_version"));

    // The same expected version is now one behind. The write is refused, and the answer carries
    // the note as it stands, still "v2" at version 2.
    const Reply stale =
        server.callJson("PUT", "/notes/" + id, Json{{"title", "v3"}, {"expected_version", 1}}, alice.accessToken);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.json["current"]["title"], "v2");
    EXPECT_EQ(stale.json["current"]["version"], 2);
    EXPECT_FALSE(stale.json.value("message", "").empty());

    // A deletion is held to the same check, with the version given in the query. The stale attempt
    // comes first because it must leave the note in place for the one that succeeds.
    EXPECT_EQ(server.call("DELETE", "/notes/" + id + "?expected_version=1", "", alice.accessToken).status, 409);
    EXPECT_EQ(server.call("DELETE", "/notes/" + id + "?expected_version=2", "", alice.accessToken).status, 204);
    EXPECT_EQ(server.call("GET", "/notes/" + id, "", alice.accessToken).status, 404);
}

TEST_F(Entities, NullsClearOrKeepByTheKindsRule) {
    struct Case {
        const char* kind;
        const char* nulled; // a long-text member of the kind, sent as null
        const char* other;  // a member left out of the update
        // What the nulled member reads as after the update: null where the kind clears it, the old
        // text where the kind keeps it.
        Json expected;
    };
    // Tasks and notes take a null as an order to clear the text, while people and goals treat it
    // like a member that was not sent.
    const Case cases[] = {{"tasks", "description", "title", nullptr},
                          {"notes", "content", "title", nullptr},
                          {"people", "notes", "name", "keep me"},
                          {"goals", "description", "title", "keep me"}};
    for (const auto& c : cases) {
        const std::string path = std::string("/") + c.kind;
        // The member starts out with text, so the value read later is decided by the update and
        // not by an empty start.
        const Reply created =
            server.callJson("POST", path, Json{{c.other, "n"}, {c.nulled, "keep me"}}, alice.accessToken);
        ASSERT_EQ(created.status, 201) << c.kind << created.body;
        const std::string id = created.json["id"];
        const Reply updated = server.callJson("PATCH", path + "/" + id, Json{{c.nulled, nullptr}}, alice.accessToken);
        ASSERT_EQ(updated.status, 200) << c.kind;
        EXPECT_EQ(updated.json[c.nulled], c.expected) << c.kind;
        EXPECT_EQ(updated.json[c.other], "n") << c.kind; // an absent member is always unchanged
    }
}

TEST_F(Entities, ServerMembersInABodyAreIgnored) {
    const Reply created = server.callJson(
        "POST", "/tasks", Json{{"title", "t"}, {"version", 99}, {"user_id", "someone"}, {"created_at", "1999"}},
        alice.accessToken);
    // The version starts at 1 whatever the body says, since later writes are checked against the
    // server's own count.
    EXPECT_EQ(created.json["version"], 1);
    EXPECT_FALSE(created.json.contains("user_id"));
    EXPECT_NE(created.json["created_at"], "1999");
}

TEST_F(Entities, BadBodiesAndIdsAre400) {
    // Each body is paired with a piece of the message it must bring. The id "../x" is a string and
    // yet gets the same message as the number 5, so the rule looks at the content of an id as well
    // as its type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1,2]", "Request body must be a JSON object"},
        {R"({"title": })", "Malformed JSON"},
        {R"({"id": "../x"})", "id must be text"},
        {R"({"id": 5})", "id must be text"},
        {R"({"expected_version": "1"})", "expected_version must be an integer"},
    };
    for (const auto& [body, message] : cases) {
        const Reply reply = server.call("POST", "/tasks", body, alice.accessToken);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_NE(reply.json.value("message", "").find(message), std::string::npos) << body << " -> " << reply.body;
    }
}

TEST_F(Entities, BodiesOverOneMebibyteAre413) {
    // The title alone is 1,048,576 bytes, exactly one mebibyte. The 12 characters around it take
    // the body to 1,048,588, just over the limit.
    const std::string big = R"({"title":")" + std::string(1024 * 1024, 'a') + R"("})";
    const Reply reply = server.call("POST", "/tasks", big, alice.accessToken);
    EXPECT_EQ(reply.status, 413);
    EXPECT_FALSE(reply.json.value("message", "").empty());
}

TEST_F(Entities, UserBCanNeverReadOrChangeUserAsRecords) {
    const Account bob = server.signUp();
    // The id is chosen here so that bob's requests can name it exactly.
    const Reply created = server.call("POST", "/tasks", R"({"id":"alice-task","title":"secret"})", alice.accessToken);
    ASSERT_EQ(created.status, 201);
    // To bob, alice's task answers 404, just as an id that does not exist would. Creating is
    // different: an id already taken by another user is a conflict, 409.
    const std::vector<std::tuple<std::string, std::string, std::string, int>> cases = {
        {"GET", "/tasks/alice-task", "", 404},
        {"PUT", "/tasks/alice-task", R"({"title":"mine"})", 404},
        {"PATCH", "/tasks/alice-task", R"({"title":"mine"})", 404},
        {"DELETE", "/tasks/alice-task", "", 404},
        {"POST", "/tasks", R"({"id":"alice-task","title":"mine"})", 409},
    };
    for (const auto& [method, path, body, status] : cases)
        EXPECT_EQ(server.call(method, path, body, bob.accessToken).status, status) << method << " " << path;
    EXPECT_TRUE(server.call("GET", "/tasks", "", bob.accessToken).json["tasks"].empty());
    // Reading from 0 asks for the changes from the very start, so alice's creation would show here
    // if the feed were not kept apart by user.
    EXPECT_TRUE(server.call("GET", "/sync/changes?since=0", "", bob.accessToken).json["changes"].empty());
    const Reply mine = server.call("GET", "/tasks/alice-task", "", alice.accessToken);
    EXPECT_EQ(mine.json["title"], "secret");
    // A version of 1 shows that none of bob's attempts was counted as a write, which an unchanged
    // title alone would not prove.
    EXPECT_EQ(mine.json["version"], 1);
}

TEST_F(Entities, RoutesNeedAToken) {
    // The calls leave out the token argument. The list mixes record, account, sync and event
    // routes, so the check is not tied to one kind of route.
    for (const char* path :
         {"/tasks", "/users/me", "/sync/changes?since=0", "/realtime/events", "/users/me/preferences"})
        EXPECT_EQ(server.call("GET", path).status, 401) << path;
}

} // namespace
} // namespace korvella::server::testing
