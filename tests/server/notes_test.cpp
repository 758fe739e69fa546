// Notes made by the client carry the id it chose, so the optimistic copy, a retry and a queued replay are one note.
#include "live_server.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

TEST(Notes, ACreateWithAClientIdAnswersTheStoredRecordUnderThatId) {
    LiveServer server;
    const Account alice = server.signUp();
    const std::string id = "0f6c2d1e-0000-4000-8000-00000000a001";
    const Json body = {{"id", id},           {"title", "Groceries"},  {"content", "milk"},
                       {"area_id", nullptr}, {"project_id", nullptr}, {"is_pinned", false}};
    const Reply created = server.callJson("POST", "/notes", body, alice.accessToken);
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(created.json["id"], id);
    EXPECT_EQ(created.json["title"], "Groceries");
    EXPECT_EQ(created.json["content"], "milk");
    EXPECT_EQ(created.json["is_pinned"], false);
    EXPECT_EQ(created.json["version"], 1);
    EXPECT_TRUE(created.json["created_at"].is_string());
    EXPECT_TRUE(created.json["updated_at"].is_string());

    const Reply stored = server.call("GET", "/notes/" + id, "", alice.accessToken);
    ASSERT_EQ(stored.status, 200);
    EXPECT_EQ(stored.json, created.json);

    // The same id again is refused, never a second note.
    EXPECT_EQ(server.callJson("POST", "/notes", body, alice.accessToken).status, 409);
}

} // namespace
} // namespace korvella::server::testing
