/*
 * Fills accounts through the server's /__test/seed route and reads the result back over the
 * ordinary routes, as a client would. The fixture starts a server and offers helpers to seed an
 * account, fetch JSON with its token and work out the user's local day from the server's clock.
 * One test checks counts, due dates and change tracking in several time zones, another that equal
 * seeds give equal titles, and the last that refused plans leave no tasks. An account's time zone
 * has to be set before it is seeded, because due dates follow the user's day.
 */
#include "calendar.h"
#include "live_server.h"
#include "server_context.h"
#include "time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvella::server::testing {
namespace {

class AccountSeed : public ::testing::Test {
protected:
    LiveServer server;

    // Names the account by email, overwriting any email in the body. Requests for unknown users
    // must therefore call the route directly.
    Reply seed(const Account& account, Json body) {
        body["email"] = account.email;
        return server.callJson("POST", "/__test/seed", body);
    }
    Json get(const Account& account, const std::string& path) {
        const Reply reply = server.call("GET", path, "", account.accessToken);
        EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
        return reply.json;
    }
    // The UTC midnight naming the user's local day now, as an all-day due date is written.
    std::string localToday(const std::string& zone) {
        // Shifts the time to local, cuts it to whole days and writes that day as UTC midnight. In
        // a zone 14 hours ahead, noon UTC on day 0 is 43200 + 50400 = 93600 seconds, which is day
        // 1. It uses the server's clock, as the seed must be compared with the same time.
        const auto seconds = server.app().context().clock.nowSeconds();
        return isoTimestamp(floorDiv(TimeZone::load(zone).toLocal(seconds), 86400) * kMillisPerDay);
    }
    std::vector<std::string> sortedTitles(const Account& account) {
        std::vector<std::string> titles;
        const Json listed = get(account, "/tasks");
        for (const Json& task : listed["tasks"])
            titles.push_back(task["title"]);
        // Sorting makes the comparison independent of the list's order, while repeated titles
        // still count.
        std::sort(titles.begin(), titles.end());
        return titles;
    }
};

// Zones far east and far west of UTC, so the user's today differs from the UTC day for much of the day.
class AccountSeedZones : public AccountSeed, public ::testing::WithParamInterface<const char*> {};

TEST_P(AccountSeedZones, WritesTheCountsAskedWithTodayAndOverdueInTheUsersZone) {
    const Account alice = server.signUp();
    ASSERT_EQ(server.callJson("PATCH", "/users/me", Json{{"timezone", GetParam()}}, alice.accessToken).status, 200);
    // Taken before the seed, so that everything the seed writes lies after this cursor.
    const std::string cursor = get(alice, "/sync/changes?since=0")["next_cursor"];
    const std::string before = localToday(GetParam());
    const Reply seeded = seed(alice, {{"tasks", 400},
                                      {"notes", 30},
                                      {"due_today_percent", 25},
                                      {"overdue_percent", 15},
                                      {"note_bytes_min", 100},
                                      {"note_bytes_max", 300},
                                      {"projects", 3},
                                      {"tags", 4}});
    ASSERT_EQ(seeded.status, 201) << seeded.body;
    const std::string today = seeded.json["today"];
    // Local midnight may pass between the first reading and the seed, so the day before or after
    // the call is accepted. The later checks use the day the seed itself reported.
    EXPECT_TRUE(today == before || today == localToday(GetParam())) << today;
    // 25 percent of 400 tasks is 100, and 15 percent is 60.
    EXPECT_EQ(seeded.json["due_today"], 100);
    EXPECT_EQ(seeded.json["overdue"], 60);

    const Json listed = get(alice, "/tasks");
    EXPECT_EQ(listed["total"], 400);
    int dueToday = 0, overdue = 0, inProject = 0, tagged = 0;
    for (const Json& task : listed["tasks"]) {
        if (task["due_date"].is_string()) {
            const std::string due = task["due_date"];
            EXPECT_FALSE(task["has_due_time"].get<bool>());
            dueToday += due == today;
            overdue += due < today; // ISO times of one shape sort as text
        }
        // The plan asks for no particular share of tasks in projects or with tags, so it is enough
        // that some have them.
        inProject += task["project_id"].is_string();
        tagged += !task["tag_ids"].empty();
    }
    EXPECT_EQ(dueToday, 100);
    EXPECT_EQ(overdue, 60);
    EXPECT_GT(inProject, 0);
    EXPECT_GT(tagged, 0);
    // Stored as the create route stores a task: version 1 with its first history entry.
    const Json first = listed["tasks"][0];
    EXPECT_EQ(first["version"], 1);
    EXPECT_EQ(get(alice, "/tasks/" + first["id"].get<std::string>() + "/versions").size(), 1u);

    const Json notes = get(alice, "/notes")["notes"];
    ASSERT_EQ(notes.size(), 30u);
    for (const Json& note : notes) {
        // The size of a std::string is in bytes, which matches the limits in the plan; text
        // outside ASCII would have fewer characters than that.
        const auto bytes = note["content"].get<std::string>().size();
        EXPECT_TRUE(bytes >= 100 && bytes <= 300) << bytes;
    }
    EXPECT_EQ(get(alice, "/projects").size(), 3u);

    // A client holding a cursor from before the seed learns every kind it wrote.
    const Json changes = get(alice, "/sync/changes?since=" + cursor + "&limit=1000")["changes"];
    for (const char* kind : {"tasks", "notes", "projects", "tags"})
        EXPECT_FALSE(changes.value(kind, Json::object()).value("upserts", Json::array()).empty()) << kind;
}

// Kiritimati is 14 hours ahead of UTC and Pago Pago 11 behind. The first is on the next day from
// 10:00 UTC and the second on the previous day until 11:00, so at any hour at least one differs
// from the UTC day.
INSTANTIATE_TEST_SUITE_P(Zones, AccountSeedZones, ::testing::Values("Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"));

// Alice and bob share seed 7, so the account must not influence the content. Carol differs only in
// seed 8, which shows that the number is really used.
TEST_F(AccountSeed, TheSameSeedWritesTheSameContent) {
    const Account alice = server.signUp();
    const Account bob = server.signUp();
    const Account carol = server.signUp();
    const Json body = {{"tasks", 200}, {"seed", 7}};
    ASSERT_EQ(seed(alice, body).status, 201);
    ASSERT_EQ(seed(bob, body).status, 201);
    ASSERT_EQ(seed(carol, {{"tasks", 200}, {"seed", 8}}).status, 201);
    EXPECT_EQ(sortedTitles(alice), sortedTitles(bob));
    EXPECT_NE(sortedTitles(alice), sortedTitles(carol));
}

TEST_F(AccountSeed, RefusesPlansItCannotWriteAndWritesNothing) {
    const Account alice = server.signUp();
    // Among these, 60 and 50 percent add up to 110, and a minimum of 500 bytes lies above its
    // maximum of 100. The "10" is text where a number is needed.
    const Json refused[] = {
        {{"tasks", -1}},
        {{"tasks", 100'001}},
        {{"tasks", "10"}},
        {{"due_today_percent", 60}, {"overdue_percent", 50}},
        {{"note_bytes_min", 500}, {"note_bytes_max", 100}},
        {{"notes", 1}, {"note_bytes_max", 600'000}},
    };
    for (const Json& body : refused)
        EXPECT_EQ(seed(alice, body).status, 400) << body.dump();
    EXPECT_EQ(server.callJson("POST", "/__test/seed", {{"user_id", "nobody"}, {"tasks", 1}}).status, 404);
    EXPECT_EQ(server.callJson("POST", "/__test/seed", {{"email", "nobody@example.test"}}).status, 404);
    // A plan refused halfway through writing would leave some tasks behind, so the total must
    // still be 0 after all the attempts.
    EXPECT_EQ(get(alice, "/tasks")["total"], 0);
}

} // namespace
} // namespace korvella::server::testing
