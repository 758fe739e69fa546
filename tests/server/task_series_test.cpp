#include "live_server.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvella::server::testing {
namespace {

class TaskSeries : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();

    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr) {
        return server.call(method, path, body.is_null() ? std::string() : body.dump(), alice.accessToken);
    }
    void setZone(const std::string& zone) {
        ASSERT_EQ(call("PATCH", "/users/me", Json{{"timezone", zone}}).status, 200);
    }
};

TEST_F(TaskSeries, TimedSeriesKeepTheirWallClockTimeThroughEveryCompletion) {
    struct Case {
        const char* name;
        const char* zone;
        const char* due;
        Json rule;
        std::vector<const char*> dues; // after each completion
    };
    const Case cases[] = {
        // 02:30 does not exist in Berlin on 29 March 2026: that day alone is at 03:30.
        {"daily 02:30 in Berlin",
         "Europe/Berlin",
         "2026-03-27T01:30:00.000Z",
         {{"frequency", "daily"}},
         {"2026-03-28T01:30:00.000Z", "2026-03-29T01:30:00.000Z", "2026-03-30T00:30:00.000Z",
          "2026-03-31T00:30:00.000Z"}},
        // Nor in New York on 8 March 2026.
        {"weekly Sunday 02:30 in New York",
         "America/New_York",
         "2026-03-01T07:30:00.000Z",
         {{"frequency", "weekly"}, {"weekdays", {6}}},
         {"2026-03-08T07:30:00.000Z", "2026-03-15T06:30:00.000Z", "2026-03-22T06:30:00.000Z"}},
        {"yearly summer 09:00 in Berlin past 2037",
         "Europe/Berlin",
         "2037-07-01T07:00:00.000Z",
         {{"frequency", "yearly"}},
         {"2038-07-01T07:00:00.000Z", "2039-07-01T07:00:00.000Z", "2040-07-01T07:00:00.000Z"}},
    };
    for (const auto& c : cases) {
        setZone(c.zone);
        const Reply created = call(
            "POST", "/tasks", {{"title", c.name}, {"due_date", c.due}, {"has_due_time", true}, {"recurrence", c.rule}});
        ASSERT_EQ(created.status, 201) << c.name << ": " << created.body;
        const std::string id = created.json["id"];
        for (const char* expected : c.dues) {
            const Reply done = call("POST", "/tasks/" + id + "/complete");
            ASSERT_EQ(done.status, 200) << c.name << ": " << done.body;
            EXPECT_EQ(done.json["task"]["due_date"], expected) << c.name;
        }
    }
}

TEST_F(TaskSeries, ASeriesThatWouldPassTheYear9999Ends) {
    struct Case {
        const char* name;
        const char* zone;
        const char* due;
        bool hasTime;
        const char* route;
        const char* deadline = nullptr;
    };
    const Case cases[] = {
        {"all-day on the last day, completed", "UTC", "9999-12-31T00:00:00.000Z", false, "complete"},
        {"all-day on the last day, skipped", "UTC", "9999-12-31T00:00:00.000Z", false, "skip"},
        {"an evening in New York whose next is the year 10000 in UTC", "America/New_York", "9999-12-31T04:00:00.000Z",
         true, "complete"},
        // The next due day exists, but the deadline that keeps its distance would not.
        {"a deadline on the last day", "UTC", "9999-12-20T00:00:00.000Z", false, "complete", "9999-12-31"},
    };
    for (const auto& c : cases) {
        setZone(c.zone);
        Json body = {{"title", c.name},
                     {"due_date", c.due},
                     {"has_due_time", c.hasTime},
                     {"recurrence", {{"frequency", "daily"}}}};
        if (c.deadline)
            body["deadline"] = c.deadline;
        const Reply created = call("POST", "/tasks", body);
        ASSERT_EQ(created.status, 201) << c.name << ": " << created.body;
        const std::string id = created.json["id"];
        const Reply last = call("POST", "/tasks/" + id + "/" + c.route);
        ASSERT_EQ(last.status, 200) << c.name << ": " << last.body;
        const Json task = call("GET", "/tasks/" + id).json;
        EXPECT_EQ(task["due_date"], c.due) << c.name; // the last occurrence stays where it was
        EXPECT_TRUE(task["completed_at"].is_string()) << c.name;
        const Reply again = call("POST", "/tasks/" + id + "/complete");
        EXPECT_EQ(again.status, 200) << c.name << ": " << again.body;
        EXPECT_EQ(again.json["transitioned"], false) << c.name;
    }
    const Reply list = call("GET", "/tasks");
    ASSERT_EQ(list.status, 200);
}

TEST_F(TaskSeries, ADueDateOutsideTheWritableYearsIsRefused) {
    for (const char* due : {"9999-12-31T23:00:00-05:00", "0000-01-01T00:30:00+01:00"}) {
        const Reply reply = call("POST", "/tasks", {{"title", "t"}, {"due_date", due}, {"has_due_time", true}});
        EXPECT_EQ(reply.status, 400) << due;
        EXPECT_NE(reply.json.value("message", "").find("due_date"), std::string::npos) << due;
    }
    EXPECT_EQ(call("POST", "/tasks", {{"title", "t"}, {"due_date", "9999-12-31T23:59:59.999Z"}}).status, 201);
}

} // namespace
} // namespace korvella::server::testing
