/*
 * Checks over HTTP how tags are created, listed and attached to tasks. The fixture gives each test
 * its own server and a signed-up user, so a list starts empty and its size shows exactly what the
 * test stored. A second user is signed up where a test has to show that records and ids do not
 * cross between accounts.
 */
#include "live_server.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

httplib::Headers keyedBy(const std::string& key) {
    return {{"Idempotency-Key", key}};
}

class Tags : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();
    Json list() { return server.call("GET", "/tags", "", alice.accessToken).json; }
};

TEST_F(Tags, ACreateWithTheClientsIdAnswersTheRecord) {
    const Reply made = server.callJson(
        "POST", "/tags", Json{{"id", "tag-1"}, {"name", "Errands"}, {"color", "#10B981"}, {"icon", nullptr}},
        alice.accessToken);
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.json["id"], "tag-1");
    EXPECT_EQ(made.json["name"], "Errands");
    EXPECT_EQ(made.json["color"], "#10B981");
    EXPECT_TRUE(made.json["icon"].is_null());
    EXPECT_TRUE(made.json["created_at"].is_string());
    EXPECT_TRUE(made.json["updated_at"].is_string());
    ASSERT_EQ(list().size(), 1u);
    // The list must give the same record as the create answered, timestamps included.
    EXPECT_EQ(list()[0], made.json);
}

TEST_F(Tags, TheSameIdSentAgainAnswersTheTagItMadeOnceForItsUser) {
    const Json body{{"id", "tag-2"}, {"name", "Garden"}, {"color", nullptr}, {"icon", nullptr}};
    // The two keys differ, so the second answer cannot be a replay by Idempotency-Key. The id
    // finds the existing tag, hence 200 and not 201.
    const Reply first = server.callJson("POST", "/tags", body, alice.accessToken, keyedBy("k-first"));
    const Reply again = server.callJson("POST", "/tags", body, alice.accessToken, keyedBy("k-second"));
    const Reply bare = server.callJson("POST", "/tags", body, alice.accessToken);
    ASSERT_EQ(first.status, 201);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json, first.json);
    EXPECT_EQ(bare.json, first.json);
    EXPECT_EQ(list().size(), 1u);

    // Another user cannot reach that tag through its id.
    const Account bob = server.signUp();
    // An id in use by one user conflicts for another, and the refusal must leave Bob's list empty.
    const Reply taken = server.callJson("POST", "/tags", body, bob.accessToken);
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(server.call("GET", "/tags", "", bob.accessToken).json.size(), 0u);
}

TEST_F(Tags, ACreateWithoutAUsableNameIsRefused) {
    // Each body has one fault. The last two carry a valid name, so the 400 can come just from the
    // extra member or the slash in the id.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"no name", Json{{"color", nullptr}}},
        {"null name", Json{{"name", nullptr}}},
        {"blank name", Json{{"name", "   "}}},
        {"name not text", Json{{"name", 3}}},
        {"unknown member", Json{{"name", "x"}, {"owner", "me"}}},
        {"bad id", Json{{"id", "a/b"}, {"name", "x"}}},
    };
    for (const auto& [label, body] : cases)
        EXPECT_EQ(server.callJson("POST", "/tags", body, alice.accessToken).status, 400) << label;
    EXPECT_EQ(list().size(), 0u);
}

TEST_F(Tags, TheRoutesTheClientCallsAreThere) {
    ASSERT_EQ(server.callJson("POST", "/tags", Json{{"id", "t1"}, {"name", "a"}}, alice.accessToken).status, 201);
    const Reply task = server.callJson("POST", "/tasks", Json{{"title", "x"}}, alice.accessToken);
    ASSERT_EQ(task.status, 201);
    const std::string taskId = task.json["id"];
    const Reply set =
        server.callJson("PUT", "/tags/task/" + taskId, Json{{"tag_ids", Json::array({"t1"})}}, alice.accessToken);
    EXPECT_EQ(set.status, 200);
    // Ids set through the tag route must also show in the task's own record.
    EXPECT_EQ(server.call("GET", "/tasks/" + taskId, "", alice.accessToken).json["tag_ids"], Json::array({"t1"}));
    EXPECT_EQ(server.call("POST", "/tags", "{not json", alice.accessToken).status, 400);
}

TEST_F(Tags, ATasksTagIdsReadBackAsStored) {
    for (const char* id : {"t1", "t2"})
        ASSERT_EQ(server.callJson("POST", "/tags", Json{{"id", id}, {"name", id}}, alice.accessToken).status, 201);
    const std::string taskId = server.callJson("POST", "/tasks", Json{{"title", "x"}}, alice.accessToken).json["id"];
    const std::string path = "/tags/task/" + taskId;

    // A task never tagged has an empty set.
    const Reply fresh = server.call("GET", path, "", alice.accessToken);
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(fresh.json, (Json{{"tag_ids", Json::array()}}));

    // Sent in the reverse of creation order, so a server that sorted the ids would fail the next
    // check.
    server.callJson("PUT", path, Json{{"tag_ids", Json::array({"t2", "t1"})}}, alice.accessToken);
    EXPECT_EQ(server.call("GET", path, "", alice.accessToken).json, (Json{{"tag_ids", Json::array({"t2", "t1"})}}));

    // Unknown, malformed and other users' tasks are not found, like every other task route.
    const Account bob = server.signUp();
    // %2F decodes to a slash within one path segment, which gives the id a/b. Bob's request for
    // Alice's task gets the same 404 as a task that does not exist.
    const std::pair<std::string, std::string> missing[] = {
        {"/tags/task/nope", alice.accessToken},
        {"/tags/task/a%2Fb", alice.accessToken},
        {path, bob.accessToken},
    };
    for (const auto& [target, token] : missing)
        EXPECT_EQ(server.call("GET", target, "", token).status, 404) << target;
    // Without a token the answer is 401, although the task exists.
    EXPECT_EQ(server.call("GET", path, "").status, 401);
}

} // namespace
} // namespace korvella::server::testing
