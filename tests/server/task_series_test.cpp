/*
 * Runs recurring tasks through a live server and checks where each series stands after
 * completions, skips and uncompletes. Every test follows the same path: a table case or loop value
 * becomes a task posted as one signed-up user, action routes move it, and the answer or a fresh
 * read is compared with fixed UTC timestamps. The user's timezone is account state shared by the
 * cases of a test, so cases that depend on it set it before they create their task.
 */
#include "live_server.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvella::server::testing {
namespace {

class TaskSeries : public ::testing::Test {
protected:
    // Must stay above alice: members are initialised in declaration order and the sign-up needs a
    // running server.
    LiveServer server;
    Account alice = server.signUp();

    // A null body is sent as an empty string, not as the text "null", so action routes can be
    // called with no body at all.
    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr) {
        return server.call(method, path, body.is_null() ? std::string() : body.dump(), alice.accessToken);
    }
    void setZone(const std::string& zone) {
        ASSERT_EQ(call("PATCH", "/users/me", Json{{"timezone", zone}}).status, 200);
    }
};

// Due dates travel as UTC instants, so a fixed local time shows up as a UTC hour that shifts when
// the clocks change.
TEST_F(TaskSeries, TimedSeriesKeepTheirWallClockTimeThroughEveryCompletion) {
    struct Case {
        const char* name;
        const char* zone;
        const char* due;
        Json rule;
        std::vector<const char*> dues; // after each completion
    };
    // Berlin's 02:30 is 01:30Z in winter and 00:30Z in summer; the missing 02:30 of 29 March
    // becomes 03:30 summer time, again 01:30Z. The 30 March value proves the series returns to
    // 02:30 instead of carrying on from 03:30. Weekday 6 is Sunday, counted from Monday as 0. In
    // the yearly case, losing summer time after 2037 would give 08:00Z.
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

// A series with no representable next occurrence ends like a finished task, whether the last one
// was completed or skipped.
TEST_F(TaskSeries, ASeriesThatWouldPassTheYear9999Ends) {
    struct Case {
        const char* name;
        const char* zone;
        const char* due;
        bool hasTime;
        const char* route;
        const char* deadline = nullptr;
    };
    // In the New York case 04:00Z is 23:00 on 30 December, so the next local day is still in 9999
    // but its instant is 10000-01-01T04:00Z. In the deadline case the 11 days from 20 to 31
    // December would carry the deadline to 1 January 10000.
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
        // Complete wraps the task in its answer and skip does not, so the result is read back the
        // same way for both.
        const Json task = call("GET", "/tasks/" + id).json;
        EXPECT_EQ(task["due_date"], c.due) << c.name; // the last occurrence stays where it was
        EXPECT_TRUE(task["completed_at"].is_string()) << c.name;
        const Reply again = call("POST", "/tasks/" + id + "/complete");
        EXPECT_EQ(again.status, 200) << c.name << ": " << again.body;
        EXPECT_EQ(again.json["transitioned"], false) << c.name;
    }
    // With every case's task still stored, the list must be able to return dates at the very end
    // of the range.
    const Reply list = call("GET", "/tasks");
    ASSERT_EQ(list.status, 200);
}

// The limit applies to the UTC instant, not the year as written: 23:00 at -05:00 is 04:00Z in year
// 10000, and 00:30 at +01:00 is 23:30Z in the year before 0000. The last millisecond of 9999 is
// accepted.
TEST_F(TaskSeries, ADueDateOutsideTheWritableYearsIsRefused) {
    for (const char* due : {"9999-12-31T23:00:00-05:00", "0000-01-01T00:30:00+01:00"}) {
        const Reply reply = call("POST", "/tasks", {{"title", "t"}, {"due_date", due}, {"has_due_time", true}});
        EXPECT_EQ(reply.status, 400) << due;
        EXPECT_NE(reply.json.value("message", "").find("due_date"), std::string::npos) << due;
    }
    EXPECT_EQ(call("POST", "/tasks", {{"title", "t"}, {"due_date", "9999-12-31T23:59:59.999Z"}}).status, 201);
}

// Uncompleting a done occurrence: the series' last completion is taken back into the series (the occurrence
// deleted, as un-advance does), so no second open task appears beside the series; any other occurrence opens
// by itself.
TEST_F(TaskSeries, UncompletingTheLastDoneOccurrenceTakesTheSeriesBackToIt) {
    struct Case {
        const char* name;
        int completions; // before the uncomplete
        bool skipAfter;  // a skip after the completions
        int restored;    // which completion's occurrence is uncompleted, 0 the first
        bool seriesBack; // the answer is the series, back on that occurrence
        const char* seriesDueAfter;
    };
    // Each series starts on 9 March. Two completions move it to 11 March, so taking back the
    // second returns it to 10 March, while reopening the first leaves it on the 11th. In the last
    // case the skip from 10 to 11 March is the newest move, so the older completion can no longer
    // be taken back into the series.
    const Case cases[] = {
        {"the only completion", 1, false, 0, true, "2026-03-09T00:00:00.000Z"},
        {"the latest of two", 2, false, 1, true, "2026-03-10T00:00:00.000Z"},
        {"the earlier of two", 2, false, 0, false, "2026-03-11T00:00:00.000Z"},
        {"one skipped since", 1, true, 0, false, "2026-03-11T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const Reply created = call(
            "POST", "/tasks",
            {{"title", c.name}, {"due_date", "2026-03-09T00:00:00.000Z"}, {"recurrence", {{"frequency", "daily"}}}});
        ASSERT_EQ(created.status, 201) << c.name << ": " << created.body;
        const std::string series = created.json["id"];
        std::vector<std::string> occurrences;
        for (int i = 0; i < c.completions; ++i) {
            const Reply done = call("POST", "/tasks/" + series + "/complete");
            ASSERT_EQ(done.status, 200) << c.name << ": " << done.body;
            // The series keeps its own id; each completion leaves a separate record, stored here
            // in completion order for the restored index.
            occurrences.push_back(done.json["completed_instance"]["id"]);
        }
        if (c.skipAfter)
            ASSERT_EQ(call("POST", "/tasks/" + series + "/skip").status, 200) << c.name;
        const std::string occurrence = occurrences[static_cast<std::size_t>(c.restored)];
        const Reply restored = call("POST", "/tasks/" + occurrence + "/uncomplete");
        ASSERT_EQ(restored.status, 200) << c.name << ": " << restored.body;
        EXPECT_EQ(restored.json["id"], c.seriesBack ? series : occurrence) << c.name;
        EXPECT_TRUE(restored.json["completed_at"].is_null()) << c.name;
        // The answer may be the occurrence rather than the series, so the series is read
        // separately.
        const Json stored = call("GET", "/tasks/" + series).json;
        EXPECT_EQ(stored["due_date"], c.seriesDueAfter) << c.name;
        EXPECT_EQ(stored["recurrence_completed_count"], c.completions - (c.seriesBack ? 1 : 0)) << c.name;
        EXPECT_EQ(call("GET", "/tasks/" + occurrence).status, c.seriesBack ? 404 : 200) << c.name;
        // Taken back, the occurrence can be completed again as the series' own.
        if (c.seriesBack)
            EXPECT_EQ(call("POST", "/tasks/" + series + "/complete").json["task"]["due_date"],
                      c.completions == 1 ? "2026-03-10T00:00:00.000Z" : "2026-03-11T00:00:00.000Z")
                << c.name;
    }
}

} // namespace
} // namespace korvella::server::testing
