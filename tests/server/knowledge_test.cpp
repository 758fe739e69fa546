// What the assistant learned about a user: entries, patches under review, the summary, and ids in paths.
#include "live_server.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella::server::testing {
namespace {

// Gives each test a fresh server with one account. Entries and patches are planted through the
// /__test/knowledge hook, then read and reviewed through the public routes with the account's
// token.
class KnowledgeRoutes : public ::testing::Test {
protected:
    LiveServer server;
    Account account = server.signUp();

    // The hook is called without a token, so the owner has to be named in the body. The caller's
    // Json is copied and gets user_id added. A seed that is meant to be refused must go to the
    // hook directly, since this expects 201.
    Json seed(const Json& body) {
        Json withUser = body;
        withUser["user_id"] = account.id;
        const Reply reply = server.callJson("POST", "/__test/knowledge", withUser);
        EXPECT_EQ(reply.status, 201) << reply.body;
        return reply.json;
    }
    Reply get(const std::string& path) { return server.call("GET", path, {}, account.accessToken); }
    // A null body means that no body is sent at all, which is how the pin and delete routes are
    // called. An empty object would be sent as "{}".
    Reply send(const std::string& method, const std::string& path, const Json& body = nullptr) {
        return body.is_null() ? server.call(method, path, {}, account.accessToken)
                              : server.callJson(method, path, body, account.accessToken);
    }
};

TEST_F(KnowledgeRoutes, SeededEntriesCarryEveryKeyAndStayWithTheirUser) {
    // Four members are seeded, yet sixteen come back below: the server fills in the rest, and
    // unset ones appear as null instead of being left out.
    seed({{"entities", {{{"id", "e1"}, {"category", "work"}, {"subject", "Job"}, {"content", "Works at a bakery"}}}}});
    const Reply list = get("/knowledge/entities");
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json.size(), 1u);
    const Json& entry = list.json[0];
    // Keys are gathered in the order of the reply and compared as a vector, so the order counts as
    // well. The expected order is not alphabetical, so this relies on a Json type that keeps
    // insertion order.
    std::vector<std::string> keys;
    for (auto it = entry.begin(); it != entry.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "user_id", "category", "entity_type", "subject", "content", "attributes",
                                        "schema_version", "confidence", "mention_count", "is_active", "created_at",
                                        "updated_at", "last_accessed_at", "is_pinned", "pinned_at"}));
    EXPECT_EQ(entry["user_id"], account.id);
    EXPECT_TRUE(entry["pinned_at"].is_null());

    // A second account on the same server: the entries must be kept apart by user, not just by
    // server.
    const Account other = server.signUp();
    EXPECT_EQ(server.call("GET", "/knowledge/entities", {}, other.accessToken).json, Json::array());
    // Another user's entry is not theirs to pin.
    EXPECT_EQ(server.call("POST", "/knowledge/entities/e1/pin", {}, other.accessToken).status, 404);
}

TEST_F(KnowledgeRoutes, TheSeedHookRefusesAnUnknownCategoryAndAPatchWithoutContent) {
    // Sent without seed(), which expects success. "health" is the category that the server does
    // not know.
    Json body{{"user_id", account.id}, {"entities", {{{"category", "health"}, {"content", "x"}}}}};
    EXPECT_EQ(server.callJson("POST", "/__test/knowledge", body).status, 400);
    // Here the operation is fine but the proposed content is null, so approving it would have
    // nothing to create from.
    body = {{"user_id", account.id}, {"patches", {{{"operation", "create"}, {"proposed_content", nullptr}}}}};
    EXPECT_EQ(server.callJson("POST", "/__test/knowledge", body).status, 400);
    // A refused seed leaves nothing behind.
    EXPECT_EQ(get("/knowledge/entities").json, Json::array());
}

TEST_F(KnowledgeRoutes, ApproveAppliesEachOperationAndListsOnlyPendingPatches) {
    // Two entries and one patch for each outcome: create, update of "old", delete of "gone", and a
    // create that will be rejected. None of them touches another's entry, so the final list shows
    // the effect of each.
    seed({{"entities",
           {{{"id", "old"}, {"category", "schedule"}, {"content", "Gym on Mondays"}},
            {{"id", "gone"}, {"category", "people"}, {"content", "Knows Sam"}}}},
          {"patches",
           {{{"id", "p-create"},
             {"operation", "create"},
             {"proposed_content", {{"category", "preferences"}, {"content", "I prefer meetings in the morning"}}}},
            {{"id", "p-update"},
             {"operation", "update"},
             {"entity_id", "old"},
             {"proposed_content", {{"content", "Gym on Tuesdays"}}}},
            {{"id", "p-delete"}, {"operation", "delete"}, {"entity_id", "gone"}, {"proposed_content", Json::object()}},
            {{"id", "p-reject"}, {"operation", "create"}, {"proposed_content", {{"category", "work"}}}}}}});
    EXPECT_EQ(get("/knowledge/patches/stats").json, (Json{{"pending_count", 4}}));

    const Reply created = send("POST", "/knowledge/patches/p-create", {{"action", "approve"}});
    ASSERT_EQ(created.status, 200) << created.body;
    // Approving a create answers with the new entry itself, built from the proposed content.
    EXPECT_EQ(created.json["content"], "I prefer meetings in the morning");
    EXPECT_EQ(created.json["category"], "preferences");

    const Reply updated = send("POST", "/knowledge/patches/p-update", {{"action", "approve"}});
    ASSERT_EQ(updated.status, 200);
    // An update keeps the entry's id and takes over the proposed text.
    EXPECT_EQ(updated.json["id"], "old");
    EXPECT_EQ(updated.json["content"], "Gym on Tuesdays");

    // After a delete there is no entry to return, so the answer is JSON null. An error reply would
    // carry an object and fail here.
    EXPECT_TRUE(send("POST", "/knowledge/patches/p-delete", {{"action", "approve"}}).json.is_null());
    const Reply rejected = send("POST", "/knowledge/patches/p-reject", {{"action", "reject"}});
    EXPECT_EQ(rejected.status, 200);
    EXPECT_TRUE(rejected.json.is_null());
    // Reviewed once is reviewed: the patch is no longer there to review.
    EXPECT_EQ(send("POST", "/knowledge/patches/p-reject", {{"action", "approve"}}).status, 404);
    // An id that never existed gets the same 404 as a patch that has been reviewed.
    EXPECT_EQ(send("POST", "/knowledge/patches/p-none", {{"action", "approve"}}).status, 404);

    EXPECT_EQ(get("/knowledge/patches").json, Json::array());
    EXPECT_EQ(get("/knowledge/patches/stats").json, (Json{{"pending_count", 0}}));
    const Json entries = get("/knowledge/entities").json;
    // Two seeded entries, plus one created, minus one deleted, makes two. The rejected create adds
    // nothing.
    ASSERT_EQ(entries.size(), 2u);
    // The updated entry keeps its place ahead of the newly created one.
    EXPECT_EQ(entries[0]["content"], "Gym on Tuesdays");
    EXPECT_EQ(entries[1]["content"], "I prefer meetings in the morning");
}

TEST_F(KnowledgeRoutes, AReviewThatCannotApplyLeavesThePatchPending) {
    // Three patches that cannot be applied for different reasons: an operation that approval does
    // not support, an entry that does not exist, and an unknown category. The seed hook takes them
    // all, so the checks under test are those of the review.
    seed({{"patches",
           {{{"id", "merge"}, {"operation", "merge"}, {"proposed_content", Json::object()}},
            {{"id", "no-entry"},
             {"operation", "update"},
             {"entity_id", "missing"},
             {"proposed_content", Json::object()}},
            {{"id", "bad-category"}, {"operation", "create"}, {"proposed_content", {{"category", "health"}}}}}}});
    EXPECT_EQ(send("POST", "/knowledge/patches/merge", {{"action", "approve"}}).status, 400);
    EXPECT_EQ(send("POST", "/knowledge/patches/no-entry", {{"action", "approve"}}).status, 404);
    EXPECT_EQ(send("POST", "/knowledge/patches/bad-category", {{"action", "approve"}}).status, 400);
    // The same patch again, now with an unknown action. It answers 400 and not 404, so the failed
    // approval before it did not use the patch up.
    EXPECT_EQ(send("POST", "/knowledge/patches/merge", {{"action", "maybe"}}).status, 400);
    // All three are still pending, and the failed create left no half-made entry.
    EXPECT_EQ(get("/knowledge/patches").json.size(), 3u);
    EXPECT_EQ(get("/knowledge/entities").json, Json::array());
}

TEST_F(KnowledgeRoutes, PinnedEntriesAreTheCoreFactsAndTheSummaryHasASentencePerCategory) {
    seed({{"entities",
           {{{"id", "a"}, {"category", "work"}, {"content", "Works at a bakery."}},
            {{"id", "b"}, {"category", "personal"}, {"content", "Lives in Lisbon"}},
            {{"id", "c"}, {"category", "work"}, {"content", "Starts at six"}}}}});
    const Reply pinned = send("POST", "/knowledge/entities/c/pin");
    ASSERT_EQ(pinned.status, 200);
    EXPECT_TRUE(pinned.json["is_pinned"].get<bool>());
    EXPECT_TRUE(pinned.json["pinned_at"].is_string());

    const Json summary = get("/knowledge/profile/summary").json;
    // Categories are sorted, so Personal comes first although a work entry was seeded first.
    // Entries of one category are joined with "; " and lose their own full stop: "Works at a
    // bakery." and "Starts at six" become "Works at a bakery; Starts at six."
    EXPECT_EQ(summary["summary"], "Personal: Lives in Lisbon. Work: Works at a bakery; Starts at six.");
    // Pinning copies the entry into core_facts but does not take it out of the summary text, where
    // it still stands.
    EXPECT_EQ(summary["core_facts"],
              (Json::array({{{"category", "work"}, {"content", "Starts at six"}, {"entity_id", "c"}}})));

    // The same path with DELETE unpins. The time of pinning goes back to null along with the flag.
    const Reply unpinned = send("DELETE", "/knowledge/entities/c/pin");
    EXPECT_FALSE(unpinned.json["is_pinned"].get<bool>());
    EXPECT_TRUE(unpinned.json["pinned_at"].is_null());
    EXPECT_EQ(get("/knowledge/profile/summary").json["core_facts"], Json::array());
}

TEST_F(KnowledgeRoutes, ClearAllRemovesEntriesAndPatchesAndCountsTheEntries) {
    // The patch names neither an id nor an operation, and the hook still accepts it.
    seed({{"entities", {{{"id", "a"}, {"category", "work"}}, {{"id", "b"}, {"category", "context"}}}},
          {"patches", {{{"proposed_content", {{"category", "work"}}}}}}});
    // "all" stands where an id would, so this path must be matched before the route that deletes a
    // single entry.
    const Reply cleared = send("DELETE", "/knowledge/entities/all");
    ASSERT_EQ(cleared.status, 200);
    // Two entries and one patch are removed, but the count covers just the entries.
    EXPECT_EQ(cleared.json, (Json{{"deleted_count", 2}}));
    EXPECT_EQ(get("/knowledge/entities").json, Json::array());
    EXPECT_EQ(get("/knowledge/patches").json, Json::array());
    // With nothing known the summary is an empty text and an empty list, not a 404 or missing
    // members.
    EXPECT_EQ(get("/knowledge/profile/summary").json, (Json{{"summary", ""}, {"core_facts", Json::array()}}));
}

TEST_F(KnowledgeRoutes, DeletingOneEntryLeavesTheOthers) {
    seed({{"entities", {{{"id", "a"}, {"category", "work"}}, {{"id", "b"}, {"category", "work"}}}}});
    EXPECT_EQ(send("DELETE", "/knowledge/entities/a").status, 204);
    // Deleting the same entry again answers 204 as well, so a client may repeat the request after
    // a lost reply.
    EXPECT_EQ(send("DELETE", "/knowledge/entities/a").status, 204);
    const Json entries = get("/knowledge/entities").json;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["id"], "b");
}

TEST_F(KnowledgeRoutes, UnsafeIdsInPathsAreRefused) {
    seed({{"entities", {{{"id", "a"}, {"category", "work"}}}},
          {"patches", {{{"id", "p"}, {"proposed_content", {{"category", "work"}}}}}}});
    // The escapes stand for characters that would change the path: %2F is a slash, %2E a dot, %3F
    // a question mark, %23 a hash and %00 a zero byte, while "a%2" breaks off. Decoded too early,
    // DELETE on "a%2Fpin" would become the request that unpins "a".
    const struct {
        const char* method;
        const char* path;
    } cases[] = {
        {"DELETE", "/knowledge/entities/a%2Fpin"},    {"DELETE", "/knowledge/entities/.."},
        {"DELETE", "/knowledge/entities/%2E%2E"},     {"DELETE", "/knowledge/entities/a%3Fb"},
        {"DELETE", "/knowledge/entities/a%23b"},      {"DELETE", "/knowledge/entities/a%00"},
        {"DELETE", "/knowledge/entities/a%2"},        {"POST", "/knowledge/entities/a%2F..%2Fb/pin"},
        {"POST", "/knowledge/entities/./pin"},        {"POST", "/knowledge/patches/p%2Fx"},
        {"POST", "/knowledge/patches/..%2Fentities"},
    };
    for (const auto& c : cases) {
        // The method is compared as a std::string because == on two char pointers would compare
        // addresses. POST cases carry an approval that would be valid, so the refusal must come
        // from the path.
        const Reply reply =
            send(c.method, c.path, c.method == std::string("POST") ? Json{{"action", "approve"}} : Json(nullptr));
        EXPECT_EQ(reply.status, 400) << c.method << " " << c.path << ": " << reply.body;
    }
    // The entry "a" and the patch "p" are the ones that the cases come close to naming, so both
    // must still be there.
    EXPECT_EQ(get("/knowledge/entities").json.size(), 1u);
    EXPECT_EQ(get("/knowledge/patches").json.size(), 1u);
    // An encoded id that is safe names its entry.
    seed({{"entities", {{{"id", "with space"}, {"category", "work"}}}}});
    // Escapes as such are allowed: %20 decodes to a space and finds the entry seeded as "with
    // space".
    EXPECT_EQ(send("POST", "/knowledge/entities/with%20space/pin").status, 200);
}

} // namespace
} // namespace korvella::server::testing
