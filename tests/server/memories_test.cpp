// Looking Back over its routes: which past items become the day's memory and how, the memory kept for the day,
// hidden dates, dismissed items, feedback, the history's pages, and paths that must not reach elsewhere.
#include "calendar.h"
#include "live_server.h"
#include "memory_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

// Flattens a match to one string, so that expected and actual are compared and printed as text:
// {"months_ago", 0, 3} becomes "months_ago 0 3", and no match becomes "none".
std::string tierText(const std::optional<MemoryTierMatch>& match) {
    return match ? match->tier + " " + std::to_string(match->yearsAgo) + " " + std::to_string(match->monthsAgo)
                 : "none";
}

// The rows pin the edges of the tiers. The anniversary itself is on_this_day, up to 3 days either
// side is around_this_time, 4 to 7 days is this_week, and 8 days is nothing. Away from an
// anniversary, the same day of the month 3, 6 or 9 months back is months_ago, while 4 months back
// is not.
TEST(MemoryRules, TierOfAPastDayAgainstToday) {
    struct Case {
        CivilDate item;
        CivilDate today;
        std::optional<MemoryTierMatch> match;
    };
    // Distance is counted to the nearest anniversary, not from the difference of the year numbers.
    // For 2024-12-30 seen on 2026-01-02 the nearest one is 2025-12-30, 3 days off, so it is 1 year
    // ago although the years differ by 2. For 2025-02-26 seen on 2026-03-05 the distance is
    // exactly 7 days, the last that still matches.
    const Case cases[] = {
        {{2025, 3, 5}, {2026, 3, 5}, MemoryTierMatch{"on_this_day", 1, 0}},
        {{2023, 3, 5}, {2026, 3, 5}, MemoryTierMatch{"on_this_day", 3, 0}},
        {{2025, 3, 8}, {2026, 3, 5}, MemoryTierMatch{"around_this_time", 1, 0}},
        {{2025, 3, 2}, {2026, 3, 5}, MemoryTierMatch{"around_this_time", 1, 0}},
        {{2025, 3, 9}, {2026, 3, 5}, MemoryTierMatch{"this_week", 1, 0}},
        {{2025, 2, 26}, {2026, 3, 5}, MemoryTierMatch{"this_week", 1, 0}},
        {{2025, 2, 25}, {2026, 3, 5}, std::nullopt},
        // Around New Year the nearest anniversary lies in the item's next year.
        {{2024, 12, 30}, {2026, 1, 2}, MemoryTierMatch{"around_this_time", 1, 0}},
        // A few days ago is not a memory of an earlier year.
        {{2025, 12, 30}, {2026, 1, 2}, std::nullopt},
        // 29 February is remembered on the 28th in a common year.
        {{2024, 2, 29}, {2025, 2, 28}, MemoryTierMatch{"on_this_day", 1, 0}},
        {{2025, 12, 5}, {2026, 3, 5}, MemoryTierMatch{"months_ago", 0, 3}},
        {{2025, 9, 5}, {2026, 3, 5}, MemoryTierMatch{"months_ago", 0, 6}},
        {{2025, 6, 5}, {2026, 3, 5}, MemoryTierMatch{"months_ago", 0, 9}},
        {{2025, 6, 6}, {2026, 3, 5}, std::nullopt},
        {{2025, 11, 5}, {2026, 3, 5}, std::nullopt},
        // 31 May has no 31 February three months before it.
        {{2025, 2, 28}, {2025, 5, 31}, std::nullopt},
        // Today and later are not memories.
        {{2026, 3, 5}, {2026, 3, 5}, std::nullopt},
        {{2027, 3, 5}, {2026, 3, 5}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tierText(memoryTierOf(c.item, c.today)), tierText(c.match))
            << memoryDateText(c.item) << " on " << memoryDateText(c.today);
}

// A date must have the exact YYYY-MM-DD shape and name a day that exists: 2024 is a leap year and
// takes 29 February, 2025 does not. The bad texts cover a missing leading zero, a trailing
// character, a letter among the digits, other separators and the empty string.
TEST(MemoryRules, DatesAreRealDays) {
    EXPECT_EQ(parseMemoryDate("2024-02-29"), (CivilDate{2024, 2, 29}));
    for (const char* text : {"2025-02-29", "2025-13-01", "2025-00-10", "2025-04-31", "2025-4-01", "2025-04-01x",
                             "20a5-04-01", "", "2025/04/01"})
        EXPECT_FALSE(parseMemoryDate(text)) << text;
}

// The headline takes its number from the years, or from the months for months_ago, and uses the
// singular for 1. The body adds its second sentence when the count of other items is above zero,
// so the task with 0 ends after its title.
TEST(MemoryRules, TextsOfTheTiers) {
    EXPECT_EQ(memoryHeadline({"on_this_day", 1, 0}), "On this day, 1 year ago");
    EXPECT_EQ(memoryHeadline({"around_this_time", 2, 0}), "Around this time, 2 years ago");
    EXPECT_EQ(memoryHeadline({"this_week", 1, 0}), "This week, 1 year ago");
    EXPECT_EQ(memoryHeadline({"months_ago", 0, 3}), "3 months ago");
    EXPECT_EQ(memoryBody("task", "Ship it", 0), "You completed \u201cShip it\u201d.");
    EXPECT_EQ(memoryBody("note", "Trip", 1), "You wrote \u201cTrip\u201d. And 1 more moment from that time.");
}

// today() compares this list with the answer as a vector, so the order of the members counts as
// well as their names. A member added to the memory has to be added here at the same position.
const std::vector<std::string> kMemoryKeys = {"id",   "local_date", "tier", "years_ago", "months_ago", "headline",
                                              "body", "tone",       "hero", "more",      "feedback"};

std::vector<std::string> memoryKeysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// googletest builds a new fixture for each test, so every test has its own server, data folder,
// clock and account. Moving the clock or hiding a date in one test cannot affect another.
class MemoryRoutes : public ::testing::Test {
protected:
    LiveServer server;
    // Must stay declared after the server: members are initialised in order of declaration, and
    // this one registers through the running server.
    Account alice = server.signUp();

    // A null body goes out as an empty string rather than the text "null", while an empty object
    // still goes out as "{}". Without an account the call uses alice as she is at that moment, so
    // replacing her or her token takes effect on the next call.
    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const Account* who = nullptr) {
        return server.call(method, path, body.is_null() ? std::string() : body.dump(),
                           (who ? *who : alice).accessToken);
    }
    // Puts the server's clock at the instant (to the second).
    void clockAt(const std::string& iso) {
        // Advancing by zero seconds leaves the clock alone and reads it. The answer's "now" is the
        // base from which the real step is worked out below.
        const Reply now = server.callJson("POST", "/__test/clock", Json{{"advance_seconds", 0}});
        const auto from = parseIsoInstant(now.json.value("now", std::string()));
        const auto to = parseIsoInstant(iso);
        // Both instants are optional and are dereferenced next. In a void helper a failed ASSERT
        // leaves the helper but not the test, so the test would go on with the clock unmoved.
        ASSERT_TRUE(from && to) << now.body;
        ASSERT_EQ(server.callJson("POST", "/__test/clock", Json{{"advance_seconds", (*to - *from) / 1000}}).status,
                  200);
    }
    // Tokens do not last a year: sign in again after the clock moved far.
    void signInAgain() {
        // The token is replaced in the fixture's own account, which call() reads each time. Tests
        // that jump by a year need this before their next request, or they would be sending the
        // token issued before the jump.
        const Reply login =
            server.callJson("POST", "/auth/login", Json{{"email", alice.email}, {"password", alice.password}});
        ASSERT_EQ(login.status, 200) << login.body;
        alice.accessToken = login.json.value("access_token", std::string());
    }
    void zone(const std::string& name) { ASSERT_EQ(call("PATCH", "/users/me", Json{{"timezone", name}}).status, 200); }
    // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. If the
    // answer carries no id the helper returns an empty string, and the test fails at the status
    // check here first.
    std::string made(const std::string& path, const Json& body) {
        const Reply reply = call("POST", path, body);
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body;
        return reply.json.value("id", std::string());
    }
    // A record made through the routes belongs to the clock's present day, which gives no memory.
    // This moves it to the wanted instant through a test route that takes the owner from the body
    // and is called without a token.
    void backdate(const std::string& type, const std::string& id, const std::string& at, const Account* who = nullptr) {
        const Reply reply = server.callJson(
            "POST", "/__test/memories/backdate",
            Json{{"user_id", (who ? *who : alice).id}, {"entity_type", type}, {"entity_id", id}, {"at", at}});
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    std::string note(const std::string& id, const std::string& title, const std::string& at) {
        made("/notes", {{"id", id}, {"title", title}, {"content", "Some words about " + title}});
        backdate("note", id, at);
        return id;
    }
    std::string task(const std::string& id, const std::string& title, const std::string& at) {
        // No call marks the task as done, though the memory text for a task speaks of completing
        // it. Back-dating alone is enough here for the task to become a candidate.
        made("/tasks", {{"id", id}, {"title", title}});
        backdate("task", id, at);
        return id;
    }
    std::string goal(const std::string& id, const std::string& title, const std::string& at) {
        made("/goals", {{"id", id},
                        {"title", title},
                        {"description", nullptr},
                        {"goal_type", nullptr},
                        {"status", nullptr},
                        {"current_value", nullptr},
                        {"target_value", nullptr},
                        {"unit", nullptr},
                        {"target_date", nullptr},
                        {"start_date", nullptr},
                        {"parent_goal_id", nullptr},
                        {"color", nullptr},
                        {"icon", nullptr},
                        {"cover_image_url", nullptr}});
        backdate("goal", id, at);
        return id;
    }
    // This is more than a read: the first call on a local day that finds a candidate settles that
    // day's memory, and later calls return the same one. Records that should take part have to be
    // made before it.
    Json today(const Account* who = nullptr) {
        const Reply reply = call("GET", "/memories/today", nullptr, who);
        EXPECT_EQ(reply.status, 200) << reply.body;
        if (!reply.json["memory"].is_null()) {
            EXPECT_EQ(memoryKeysOf(reply.json["memory"]), kMemoryKeys) << reply.body;
        }
        return reply.json["memory"];
    }
};

TEST_F(MemoryRoutes, EachTierComesFromItsBackDatedRecord) {
    struct Case {
        const char* type;
        const char* at;
        const char* tier;
        Json yearsAgo;
        Json monthsAgo;
        const char* headline;
    };
    const Case cases[] = {
        {"note", "2025-03-05T09:00:00Z", "on_this_day", 1, nullptr, "On this day, 1 year ago"},
        {"task", "2024-03-07T09:00:00Z", "around_this_time", 2, nullptr, "Around this time, 2 years ago"},
        {"goal", "2025-02-27T09:00:00Z", "this_week", 1, nullptr, "This week, 1 year ago"},
        {"note", "2025-09-05T09:00:00Z", "months_ago", nullptr, 6, "6 months ago"},
    };
    // The clock moves before the accounts are made, so the tokens used in the loop are issued at
    // the moved time and are still good.
    clockAt("2026-03-05T12:00:00Z");
    for (const auto& c : cases) {
        const Account user = server.signUp();
        // Each row needs a new user because a user's memory is kept for the day; with one user the
        // first row's note would answer for every later row. The helpers act as alice, so she is
        // replaced by the new account.
        alice = user;
        const std::string id = std::string(c.type) + "-" + c.tier;
        if (std::string(c.type) == "note")
            note(id, "Remember this", c.at);
        else if (std::string(c.type) == "task")
            task(id, "Remember this", c.at);
        else
            goal(id, "Remember this", c.at);
        const Json memory = today();
        ASSERT_TRUE(memory.is_object()) << c.tier;
        EXPECT_EQ(memory["tier"], c.tier);
        // The count that does not apply is null in the answer, although the rule's own match holds
        // 0 there. The months_ago row therefore expects null years and 6 months.
        EXPECT_EQ(memory["years_ago"], c.yearsAgo) << c.tier;
        EXPECT_EQ(memory["months_ago"], c.monthsAgo) << c.tier;
        EXPECT_EQ(memory["headline"], c.headline);
        EXPECT_EQ(memory["local_date"], "2026-03-05");
        EXPECT_EQ(memory["hero"]["entity_type"], c.type);
        EXPECT_EQ(memory["hero"]["entity_id"], id);
        // The first 19 characters are the date and time without the "Z", so "2025-03-05T09:00:00Z"
        // is expected back as "2025-03-05T09:00:00.000Z", with milliseconds.
        EXPECT_EQ(memory["hero"]["occurred_at"], std::string(c.at).substr(0, 19) + ".000Z");
        EXPECT_EQ(memory["more"], Json::array());
    }
}

TEST_F(MemoryRoutes, TheNewestCandidateLeadsAndUpToFourOthersFollow) {
    clockAt("2026-03-05T12:00:00Z");
    note("old", "Oldest", "2020-03-05T09:00:00Z");
    // Makes t0 to t3 on 5 March of 2021 to 2024. Together with "old" and "new" that is six
    // candidates, one more than a memory holds.
    for (int i = 0; i < 4; ++i)
        task("t" + std::to_string(i), "Task " + std::to_string(i), "202" + std::to_string(1 + i) + "-03-05T09:00:00Z");
    note("new", "Newest", "2025-03-04T09:00:00Z");
    // Neither today's own note nor one out of every tier counts.
    made("/notes", {{"id", "fresh"}, {"title", "Today"}});
    // 20 May is more than two months from its next anniversary and is not the 5th of a month, so
    // no tier takes it.
    note("none", "No tier", "2025-05-20T09:00:00Z");
    const Json memory = today();
    ASSERT_TRUE(memory.is_object());
    // Recency decides the lead, not closeness to the date: "new" is one day off its anniversary
    // and still leads the tasks that match 5 March exactly. Four others follow from newest to
    // oldest, and the note of 2020 falls out.
    EXPECT_EQ(memory["hero"]["entity_id"], "new");
    EXPECT_EQ(memory["tier"], "around_this_time");
    std::vector<std::string> more;
    for (const auto& item : memory["more"])
        more.push_back(item["entity_id"]);
    EXPECT_EQ(more, (std::vector<std::string>{"t3", "t2", "t1", "t0"}));
}

TEST_F(MemoryRoutes, TheDayOfAnItemAndOfTodayAreTheUsersLocalDays) {
    zone("Asia/Tokyo");
    // 00:30 on 5 March in Tokyo, still 4 March in UTC.
    note("n", "Late night", "2025-03-04T15:30:00Z");
    // 23:30 on 5 March in Tokyo.
    clockAt("2026-03-05T14:30:00Z");
    const Json memory = today();
    ASSERT_TRUE(memory.is_object());
    EXPECT_EQ(memory["tier"], "on_this_day");
    EXPECT_EQ(memory["local_date"], "2026-03-05");
    // An hour later it is 6 March there: a new day with its own memory.
    clockAt("2026-03-05T15:30:00Z");
    // By UTC it is still 5 March, so a server counting in UTC would return the first memory again.
    // The note's local day is now one day off, which moves it from on_this_day to
    // around_this_time.
    const Json next = today();
    ASSERT_TRUE(next.is_object());
    EXPECT_EQ(next["local_date"], "2026-03-06");
    EXPECT_EQ(next["tier"], "around_this_time");
    EXPECT_NE(next["id"], memory["id"]);
}

TEST_F(MemoryRoutes, TheDaysMemoryIsKeptWithItsSeenMarkAndFeedback) {
    clockAt("2026-03-05T12:00:00Z");
    note("n", "First", "2025-03-05T09:00:00Z");
    const Json first = today();
    ASSERT_TRUE(first.is_object());
    const std::string id = first["id"];
    EXPECT_EQ(call("POST", "/memories/" + id + "/seen").status, 204);

    struct Case {
        Json body;
        int status;
        Json feedback; // null: unchanged
    };
    const Case cases[] = {
        {{{"value", "negative"}, {"reason", "too_repetitive"}},
         200,
         {{"value", "negative"}, {"reason", "too_repetitive"}}},
        // A reason never goes with positive feedback.
        {{{"value", "positive"}, {"reason", "not_meaningful"}}, 200, {{"value", "positive"}, {"reason", nullptr}}},
        {{{"value", "meh"}, {"reason", nullptr}}, 400, nullptr},
        {{{"value", "negative"}, {"reason", "boring"}}, 400, nullptr},
        {{{"reason", nullptr}}, 400, nullptr},
    };
    // Holds the last accepted feedback across the rows. The first row sets negative, the second
    // positive with its reason dropped, and the three refused rows must leave that second value in
    // place when the memory is read again.
    Json expected = nullptr;
    for (const auto& c : cases) {
        const Reply reply = call("PUT", "/memories/" + id + "/feedback", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body.dump() << " " << reply.body;
        if (!c.feedback.is_null()) {
            expected = c.feedback;
            EXPECT_EQ(reply.json["feedback"], expected);
            EXPECT_EQ(reply.json["id"], id);
        }
        EXPECT_EQ(today()["feedback"], expected) << c.body.dump();
    }

    // A later record changes nothing on the same day: the memory was made once.
    note("n2", "Second", "2025-03-05T10:00:00Z");
    // Had the memory been worked out anew, "n2" would lead, being an hour newer than "n".
    EXPECT_EQ(today()["id"], id);
    EXPECT_EQ(today()["hero"]["entity_id"], "n");

    const Reply cleared = call("DELETE", "/memories/" + id + "/feedback");
    EXPECT_EQ(cleared.status, 200) << cleared.body;
    EXPECT_TRUE(cleared.json["feedback"].is_null());
    EXPECT_TRUE(today()["feedback"].is_null());
}

TEST_F(MemoryRoutes, NoMemoryWhileLookingBackIsOff) {
    clockAt("2026-03-05T12:00:00Z");
    note("n", "First", "2025-03-05T09:00:00Z");
    ASSERT_EQ(call("PUT", "/users/me/preferences", Json{{"memory_enabled", false}}).status, 200);
    // The note would qualify, so the null comes from the preference alone. It is not kept as the
    // day's result either: switching the preference back on brings a memory on the same day.
    EXPECT_TRUE(today().is_null());
    ASSERT_EQ(call("PUT", "/users/me/preferences", Json{{"memory_enabled", true}}).status, 200);
    EXPECT_TRUE(today().is_object());
}

TEST_F(MemoryRoutes, AHiddenDateIsHiddenInEveryYearUntilUndone) {
    clockAt("2026-03-05T12:00:00Z");
    note("n1", "Then", "2024-03-05T09:00:00Z");
    const Json memory = today();
    ASSERT_TRUE(memory.is_object());
    // The route takes a full date but keeps just the month and day, as the listing below shows:
    // hiding 2026-03-05 stores month 3, day 5.
    ASSERT_EQ(call("POST", "/memories/dates/" + memory["local_date"].get<std::string>() + "/hide").status, 204);
    EXPECT_TRUE(today().is_null());
    EXPECT_EQ(call("GET", "/memories/hidden-dates").json, (Json{{"dates", {{{"month", 3}, {"day", 5}}}}}));

    // A year on, the same day stays hidden.
    clockAt("2027-03-05T12:00:00Z");
    signInAgain();
    EXPECT_TRUE(today().is_null());
    // The hide is undone by the every-year key.
    ASSERT_EQ(call("DELETE", "/memories/dates/2000-03-05/hide").status, 204);
    const Json back = today();
    ASSERT_TRUE(back.is_object());
    EXPECT_EQ(back["local_date"], "2027-03-05");
    EXPECT_EQ(back["years_ago"], 3);
    EXPECT_EQ(call("GET", "/memories/hidden-dates").json, (Json{{"dates", Json::array()}}));
}

TEST_F(MemoryRoutes, DismissingSuppressesTheLeadItemUntilRestored) {
    clockAt("2026-03-05T12:00:00Z");
    note("keep", "Kept", "2024-03-05T09:00:00Z");
    note("drop", "Dropped", "2025-03-05T09:00:00Z");
    const Json memory = today();
    ASSERT_EQ(memory["hero"]["entity_id"], "drop");
    ASSERT_EQ(call("POST", "/memories/" + memory["id"].get<std::string>() + "/dismiss").status, 204);
    EXPECT_EQ(call("GET", "/memories/suppressions").json,
              (Json{{"items", {{{"entity_type", "note"}, {"entity_id", "drop"}, {"title", "Dropped"}}}}}));
    // Dismissing drops the kept memory, and a new one is made on the same day from what remains.
    // The dismissed note must not come back among the others either, hence the empty list.
    const Json next = today();
    ASSERT_TRUE(next.is_object());
    EXPECT_EQ(next["hero"]["entity_id"], "keep");
    EXPECT_EQ(next["more"], Json::array());

    // With every candidate suppressed there is none.
    ASSERT_EQ(call("POST", "/memories/" + next["id"].get<std::string>() + "/dismiss").status, 204);
    EXPECT_TRUE(today().is_null());

    // Restoring goes by the item's type and id, not by a memory's id. "drop" is the newer of the
    // two and leads again, while "keep" stays suppressed and is the one entry left in the list.
    ASSERT_EQ(call("DELETE", "/memories/suppressions/note/drop").status, 204);
    EXPECT_EQ(today()["hero"]["entity_id"], "drop");
    EXPECT_EQ(call("GET", "/memories/suppressions").json["items"].size(), 1u);
}

TEST_F(MemoryRoutes, TheHistoryPagesNewestFirstWithoutRepeats) {
    ASSERT_EQ(server.callJson("POST", "/__test/memories/seed", Json{{"user_id", alice.id}, {"count", 45}}).status, 201);
    std::vector<std::size_t> sizes;
    std::vector<std::string> dates;
    std::set<std::string> ids;
    std::string path = "/memories?limit=20";
    // Follows the cursor until it is null. With 45 memories and a limit of 20 that gives pages of
    // 20, 20 and 5, and the set catches an id that turns up twice across page borders.
    while (true) {
        const Reply page = call("GET", path);
        ASSERT_EQ(page.status, 200) << page.body;
        sizes.push_back(page.json["memories"].size());
        for (const auto& memory : page.json["memories"]) {
            EXPECT_TRUE(ids.insert(memory["id"]).second) << "repeated " << memory["id"];
            dates.push_back(memory["local_date"]);
        }
        if (page.json["next_cursor"].is_null())
            break;
        path = "/memories?limit=20&cursor=" + page.json["next_cursor"].get<std::string>();
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 20, 5}));
    // Read backwards the dates must ascend, which is newest first read forwards. Dates as
    // YYYY-MM-DD sort correctly as plain text, and equal neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend())) << "newest first";

    // A page holds at most 50.
    EXPECT_EQ(call("GET", "/memories?limit=500").json["memories"].size(), 45u);
    ASSERT_EQ(server.callJson("POST", "/__test/memories/seed", Json{{"user_id", alice.id}, {"count", 60}}).status, 201);
    EXPECT_EQ(call("GET", "/memories?limit=500").json["memories"].size(), 50u);
    // Unlike a limit above the maximum, a limit of zero, a limit that is no number and a malformed
    // cursor are refused with 400.
    for (const char* query : {"?cursor=x", "?cursor=o", "?cursor=o-1", "?limit=0", "?limit=abc"})
        EXPECT_EQ(call("GET", std::string("/memories") + query).status, 400) << query;
}

TEST_F(MemoryRoutes, RemovingAndClearingTheHistory) {
    ASSERT_EQ(server.callJson("POST", "/__test/memories/seed", Json{{"user_id", alice.id}, {"count", 5}}).status, 201);
    const Json first = call("GET", "/memories").json["memories"][0];
    // Removing is not repeatable: the second try on the same id finds nothing and answers 404.
    // Clearing is, and reports how many it took: 4 of the 5 after the single removal, then 0.
    EXPECT_EQ(call("DELETE", "/memories/" + first["id"].get<std::string>()).status, 204);
    EXPECT_EQ(call("DELETE", "/memories/" + first["id"].get<std::string>()).status, 404);
    EXPECT_EQ(call("GET", "/memories").json["memories"].size(), 4u);
    EXPECT_EQ(call("DELETE", "/memories").json, (Json{{"removed", 4}}));
    EXPECT_EQ(call("GET", "/memories").json, (Json{{"memories", Json::array()}, {"next_cursor", nullptr}}));
    EXPECT_EQ(call("DELETE", "/memories").json, (Json{{"removed", 0}}));
}

TEST_F(MemoryRoutes, PathsNeverReachAnotherMemoryOrRoute) {
    clockAt("2026-03-05T12:00:00Z");
    note("n", "Mine", "2025-03-05T09:00:00Z");
    const std::string id = today()["id"];
    struct Case {
        const char* method;
        std::string path;
        int status;
    };
    // The rows separate two refusals. An id or date that is malformed once decoded, such as one
    // holding a slash, dots, a question mark or a day that does not exist, is 400; a well-formed
    // path that leads to no memory or action is 404.
    const Case cases[] = {
        {"POST", "/memories/..%2F" + id + "/seen", 400},
        {"POST", "/memories/a%2Fb/seen", 400},
        {"POST", "/memories/%2E%2E/seen", 400},
        {"POST", "/memories/a%3Fb/seen", 400},
        {"POST", "/memories/a%23b/seen", 400},
        {"POST", "/memories/a%zz/seen", 400},
        {"DELETE", "/memories/..", 400},
        {"DELETE", "/memories/all%2F", 400},
        {"POST", "/memories/dates/2026-02-30/hide", 400},
        {"POST", "/memories/dates/2026-13-01/hide", 400},
        {"POST", "/memories/dates/..%2F2026-03-05/hide", 400},
        {"DELETE", "/memories/dates/2000-00-05/hide", 400},
        {"DELETE", "/memories/suppressions/project/n", 400},
        {"DELETE", "/memories/suppressions/note/a%2Fb", 400},
        {"POST", "/memories/" + id + "/unknown", 404},
        {"PUT", "/memories/" + id + "/other", 404},
        {"POST", "/memories/no-such-memory/seen", 404},
    };
    // A PUT is sent with an empty object and the other methods without a body. The method is
    // compared as a std::string because comparing two char pointers would compare addresses.
    for (const auto& c : cases)
        EXPECT_EQ(call(c.method, c.path, c.method == std::string("PUT") ? Json::object() : Json()).status, c.status)
            << c.method << " " << c.path;

    // Another user's memory is not found.
    const Account bob = server.signUp();
    // The id is real but belongs to alice, and bob gets the same 404 as for an id that does not
    // exist, so the answer does not tell him that it does. Her memory is still in place at the
    // end.
    EXPECT_EQ(call("POST", "/memories/" + id + "/seen", nullptr, &bob).status, 404);
    EXPECT_EQ(call("DELETE", "/memories/" + id, nullptr, &bob).status, 404);
    EXPECT_EQ(
        call("PUT", "/memories/" + id + "/feedback", Json{{"value", "positive"}, {"reason", nullptr}}, &bob).status,
        404);
    EXPECT_EQ(today()["id"], id);
}

} // namespace
} // namespace korvella::server::testing
