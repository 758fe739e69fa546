// The date page: what a user created, and the tasks completed, on one local date, with records made at fixed
// times on the server's clock.
#include "calendar.h"
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

class DatePage : public ::testing::Test {
protected:
    void setClock(const char* instant) {
        ServerClock& clock = server.app().context().clock;
        clock.advance(*parseIsoInstant(instant) - clock.nowMillis());
    }
    // Makes a record at `instant` (UTC) and answers its id.
    std::string createAt(const char* instant, const std::string& path, const Json& body, const Account& who) {
        setClock(instant);
        const Reply reply = server.callJson("POST", path, body, who.accessToken);
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body;
        return reply.json.value("id", std::string());
    }
    Reply page(const std::string& date, const std::string& query = {}) {
        return server.call("GET", "/dates/" + date + "/entities" + query, {}, alice.accessToken);
    }
    // "type:title" for each listed entity, in order.
    static std::vector<std::string> listed(const Reply& reply) {
        std::vector<std::string> out;
        for (const auto& entity : reply.json["entities"])
            out.push_back(entity["entity_type"].get<std::string>() + ":" + entity["title"].get<std::string>());
        return out;
    }

    LiveServer server;
    Account alice = server.signUp();
    Account bob = server.signUp();
};

TEST_F(DatePage, ListsWhatWasCreatedThatDaySortedWithCompletions) {
    createAt("2025-03-06T23:59:59Z", "/tasks", {{"title", "Day before"}}, alice);
    const std::string report = createAt("2025-03-07T09:00:00Z", "/tasks", {{"title", "Report"}}, alice);
    createAt("2025-03-07T08:00:00Z", "/notes", {{"title", "Standup"}}, alice);
    createAt("2025-03-07T10:00:00Z", "/people", {{"name", "Ada"}}, alice);
    createAt("2025-03-07T11:00:00Z", "/organizations", {{"name", "Acme"}}, alice);
    createAt("2025-03-07T12:00:00Z", "/projects", {{"name", "Launch"}}, alice);
    createAt("2025-03-07T13:00:00Z", "/areas", {{"name", "Work"}}, alice);
    const std::string gone = createAt("2025-03-07T14:00:00Z", "/tasks", {{"title", "Deleted"}}, alice);
    createAt("2025-03-07T15:00:00Z", "/tasks", {{"title", "Bob's"}}, bob);
    createAt("2025-03-08T00:00:00Z", "/notes", {{"title", "Next day"}}, alice);
    ASSERT_EQ(server.call("DELETE", "/tasks/" + gone, {}, alice.accessToken).status / 100, 2);
    // An older task completed that day, and the day's task completed the next day.
    const std::string old = createAt("2025-03-01T12:00:00Z", "/tasks", {{"title", "Old"}}, alice);
    setClock("2025-03-07T16:30:00Z");
    ASSERT_EQ(server.call("POST", "/tasks/" + old + "/complete", "{}", alice.accessToken).status, 200);
    setClock("2025-03-08T09:00:00Z");
    ASSERT_EQ(server.call("POST", "/tasks/" + report + "/complete", "{}", alice.accessToken).status, 200);

    const Reply reply = page("2025-03-07");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["date"], "2025-03-07");
    const std::vector<std::string> expected = {"note:Standup",      "task:Report",    "person:Ada",
                                               "organization:Acme", "project:Launch", "area:Work",
                                               "task_completed:Old"};
    EXPECT_EQ(listed(reply), expected);
    EXPECT_EQ(reply.json["total"], expected.size());
    const Json& done = reply.json["entities"][6];
    EXPECT_EQ(done["entity_id"], old);
    // The clock runs on from where it was set, so only the seconds are compared.
    EXPECT_EQ(done["created_at"].get<std::string>().substr(0, 19), "2025-03-07T16:30:00");
    EXPECT_EQ(reply.json["entities"][1]["entity_id"], report);
    EXPECT_EQ(reply.json["entities"][1]["created_at"].get<std::string>().substr(0, 19), "2025-03-07T09:00:00");

    const std::vector<std::string> nextDay = {"note:Next day", "task_completed:Report"};
    EXPECT_EQ(listed(page("2025-03-08")), nextDay);
    // Bob sees only his own.
    const Reply bobs = server.call("GET", "/dates/2025-03-07/entities", {}, bob.accessToken);
    EXPECT_EQ(listed(bobs), std::vector<std::string>{"task:Bob's"});
}

TEST_F(DatePage, TheOffsetMovesTheDayBoundary) {
    createAt("2025-03-07T23:30:00Z", "/tasks", {{"title", "Late"}}, alice);
    createAt("2025-03-07T01:30:00Z", "/tasks", {{"title", "Early"}}, alice);
    struct Case {
        const char* date;
        const char* query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"2025-03-07", "", {"task:Early", "task:Late"}},
        {"2025-03-07", "?tz_offset_hours=0", {"task:Early", "task:Late"}},
        // UTC+1: 23:30 UTC is 00:30 on the 8th.
        {"2025-03-07", "?tz_offset_hours=1", {"task:Early"}},
        {"2025-03-08", "?tz_offset_hours=1", {"task:Late"}},
        // UTC-2: 01:30 UTC is 23:30 on the 6th.
        {"2025-03-07", "?tz_offset_hours=-2", {"task:Late"}},
        {"2025-03-06", "?tz_offset_hours=-2", {"task:Early"}},
        {"2025-03-08", "?tz_offset_hours=14", {"task:Late"}},
        {"2025-03-06", "?tz_offset_hours=-14", {"task:Early"}},
        {"2025-03-05", "?tz_offset_hours=-14", {}},
    };
    for (const auto& c : cases) {
        const Reply reply = page(c.date, c.query);
        ASSERT_EQ(reply.status, 200) << c.date << c.query << " " << reply.body;
        EXPECT_EQ(listed(reply), c.expected) << c.date << c.query;
    }
}

// The day's edges to the minute: a half-hour zone, and a day a clock change makes 23 or 25 hours long, whose end
// has an offset of its own. Without an end offset the start's holds for both edges; minutes win over hours.
TEST_F(DatePage, MinuteOffsetsBoundTheDayAtBothEdges) {
    createAt("2026-03-28T18:29:00Z", "/tasks", {{"title", "Kolkata 23:59"}}, alice);
    createAt("2026-03-28T18:31:00Z", "/tasks", {{"title", "Kolkata 00:01"}}, alice);
    createAt("2026-03-29T21:59:00Z", "/tasks", {{"title", "Berlin 23:59"}}, alice);
    createAt("2026-03-29T22:01:00Z", "/tasks", {{"title", "Berlin 00:01"}}, alice);
    struct Case {
        const char* date;
        const char* query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"2026-03-29", "?tz_offset_minutes=330", {"task:Kolkata 00:01"}},
        {"2026-03-28", "?tz_offset_minutes=330", {"task:Kolkata 23:59"}},
        // The older whole hours still read: five hours starts the day at 19:00 UTC, past both.
        {"2026-03-29", "?tz_offset_hours=5", {}},
        {"2026-03-29", "?tz_offset_minutes=330&tz_offset_hours=5", {"task:Kolkata 00:01"}},
        // Berlin's spring-forward day: from 23:00 UTC the day before to 22:00 UTC, 23 hours.
        {"2026-03-29", "?tz_offset_minutes=60&tz_end_offset_minutes=120", {"task:Berlin 23:59"}},
        {"2026-03-30", "?tz_offset_minutes=120", {"task:Berlin 00:01"}},
        {"2026-03-29", "?tz_offset_minutes=60", {"task:Berlin 23:59", "task:Berlin 00:01"}},
        {"2026-03-29", "?tz_offset_minutes=+0&tz_end_offset_minutes=-0", {"task:Berlin 23:59", "task:Berlin 00:01"}},
    };
    for (const auto& c : cases) {
        const Reply reply = page(c.date, c.query);
        ASSERT_EQ(reply.status, 200) << c.date << c.query << " " << reply.body;
        EXPECT_EQ(listed(reply), c.expected) << c.date << c.query;
    }
    for (const char* query : {"?tz_offset_minutes=841", "?tz_offset_minutes=-841", "?tz_offset_minutes=5.5",
                              "?tz_offset_minutes=", "?tz_offset_minutes=1000",
                              "?tz_offset_minutes=60&tz_end_offset_minutes=x", "?tz_end_offset_minutes=60"}) {
        const Reply reply = page("2026-03-29", query);
        EXPECT_EQ(reply.status, 400) << query << " " << reply.body;
    }
}

TEST_F(DatePage, MalformedDatesAndOffsetsAre400) {
    for (const char* date : {"2025-3-7", "..", "2025-02-30", "2025-13-01", "2025-03-07x", "20250307", "yesterday",
                             "2025-03-0a", "%2B2025-03-07"}) {
        const Reply reply = page(date);
        EXPECT_EQ(reply.status, 400) << date << " " << reply.body;
        EXPECT_EQ(reply.json.value("message", std::string()), "The date must be a real day written yyyy-MM-dd") << date;
    }
    EXPECT_EQ(page("2024-02-29").status, 200);
    for (const char* offset : {"15", "-15", "1.5", "x", "", "100"}) {
        const Reply reply = page("2025-03-07", std::string("?tz_offset_hours=") + offset);
        EXPECT_EQ(reply.status, 400) << offset << " " << reply.body;
    }
    EXPECT_EQ(server.call("GET", "/dates/2025-03-07/entities").status, 401);
}

} // namespace
} // namespace korvella::server::testing
