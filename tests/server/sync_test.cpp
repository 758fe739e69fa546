/*
 * Pins what a client can rely on when it pulls changes from /sync/changes page by page, using a
 * live server. Several tests take a cursor, change records through the ordinary routes, then read
 * on from that cursor. The cursor has to come first, or the changes fall behind it and the page is
 * empty.
 */
#include "live_server.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

class SyncFeed : public ::testing::Test {
protected:
    // Declared before alice because members are initialised in order and her sign-up needs the
    // running server.
    LiveServer server;
    Account alice = server.signUp();

    // Expects 200 even for a cursor the feed cannot use, since that is answered with resync in the
    // body and not with an error status.
    Json page(const std::string& since, int limit = 500) {
        const Reply reply = server.call("GET", "/sync/changes?since=" + since + "&limit=" + std::to_string(limit), "",
                                        alice.accessToken);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json;
    }
    std::string create(const std::string& kind, const std::string& id) {
        server.callJson("POST", "/" + kind, Json{{"id", id}, {"title", id}}, alice.accessToken);
        return id;
    }
    // A read from 0 ends at the newest position, so its next_cursor leaves out everything made so
    // far, sign-up included.
    std::string head() { return page("0")["next_cursor"]; }
};

TEST_F(SyncFeed, PagesChainByCursorUntilHasMoreIsFalse) {
    const std::string start = head();
    for (int i = 1; i <= 5; ++i)
        create("tasks", "t" + std::to_string(i));
    std::vector<std::string> seen;
    std::vector<bool> more;
    std::string cursor = start;
    // Bounded so that a feed whose has_more stays true fails the test instead of hanging it.
    for (int guard = 0; guard < 10; ++guard) {
        const Json p = page(cursor, 2);
        for (const auto& upsert : p["changes"]["tasks"]["upserts"])
            seen.push_back(upsert["id"]);
        more.push_back(p["has_more"]);
        EXPECT_FALSE(p["resync"].get<bool>());
        // Compared as numbers, because as text "10" would sort before "9".
        EXPECT_GT(std::stoll(p["next_cursor"].get<std::string>()), std::stoll(cursor));
        cursor = p["next_cursor"];
        if (!p["has_more"].get<bool>())
            break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
    // Five tasks read two at a time come as 2, 2 and 1.
    EXPECT_EQ(more, (std::vector<bool>{true, true, false}));
    const Json idle = page(cursor);
    EXPECT_TRUE(idle["changes"].empty());
    EXPECT_EQ(idle["next_cursor"], cursor);
    EXPECT_FALSE(idle["has_more"].get<bool>());
}

TEST_F(SyncFeed, KindsArePluralAndTheLatestOpOfAnIdWins) {
    const std::string start = head();
    create("tasks", "gone");
    create("notes", "kept");
    server.call("DELETE", "/tasks/gone", "", alice.accessToken);
    // The task was created and deleted after start, yet just the delete is named. A kind that
    // appears carries both arrays, even when one is empty.
    const Json changes = page(start)["changes"];
    EXPECT_EQ(changes["tasks"]["upserts"], Json::array());
    EXPECT_EQ(changes["tasks"]["deletes"], Json::array({Json{{"id", "gone"}}}));
    EXPECT_EQ(changes["notes"]["upserts"], Json::array({Json{{"id", "kept"}}}));
    EXPECT_EQ(changes["notes"]["deletes"], Json::array());
}

TEST_F(SyncFeed, SinceZeroNamesEveryKindFromTheStoreWithTheHead) {
    create("tasks", "a");
    create("habits", "h");
    server.call("DELETE", "/habits/h", "", alice.accessToken);
    server.call("POST", "/__test/changes/prune", "{}"); // the answer must not need the log
    const Json p = page("0");
    EXPECT_FALSE(p["resync"].get<bool>());
    EXPECT_FALSE(p["has_more"].get<bool>());
    EXPECT_EQ(p["changes"]["tasks"]["upserts"].size(), 1u);
    EXPECT_EQ(p["changes"]["habits"]["deletes"].size(), 1u);
    EXPECT_EQ(page(p["next_cursor"])["changes"], Json::object());
}

TEST_F(SyncFeed, CursorsTheLogCannotContinueFromAskForResync) {
    const std::string old = head();
    create("tasks", "a");
    const std::string current = head();
    server.callJson("POST", "/__test/changes/prune", Json{{"through", current}});
    // One cursor is older than the pruned log, one lies beyond the head, and the rest are not
    // plain decimal numbers.
    const std::vector<std::string> cases = {old, std::to_string(std::stoll(current) + 100), "abc", "-1", "1e3"};
    for (const auto& cursor : cases) {
        const Json p = page(cursor);
        EXPECT_TRUE(p["resync"].get<bool>()) << cursor;
        EXPECT_EQ(p["next_cursor"], "0") << cursor;
    }
    EXPECT_FALSE(page(current)["resync"].get<bool>()); // the floor itself still continues
    EXPECT_FALSE(page("0")["resync"].get<bool>());
}

TEST_F(SyncFeed, LimitOutsideItsRangeIs400) {
    // 0 and 1001 sit just outside the range, and an empty value is refused too instead of falling
    // back to a default.
    for (const char* limit : {"0", "1001", "x", "-1", ""}) {
        const Reply reply =
            server.call("GET", std::string("/sync/changes?since=0&limit=") + limit, "", alice.accessToken);
        EXPECT_EQ(reply.status, 400) << limit;
    }
}

TEST_F(SyncFeed, AnotherUsersChangesNeverAppear) {
    const Account bob = server.signUp();
    // Taken before Alice's create, so a leaked change would lie after Bob's cursor.
    const Reply start = server.call("GET", "/sync/changes?since=0", "", bob.accessToken);
    create("tasks", "alice-only");
    const Reply after =
        server.call("GET", "/sync/changes?since=" + start.json["next_cursor"].get<std::string>(), "", bob.accessToken);
    EXPECT_TRUE(after.json["changes"].empty());
}

} // namespace
} // namespace korvella::server::testing
