// The statistics routes and Orvane: figures computed at request time from seeded histories in the user's zone,
// the shapes the client reads strictly, and the points a completion earns once.
#include "analytics_figures.h"
#include "calendar.h"
#include "database.h"
#include "gamification.h"
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

// Base of the route tests here. Requests go out as alice: call sends one, ok also checks its
// status and returns the JSON, get is ok for a plain read. setNow, setZone and seed prepare the
// state that the figures are computed from. GoogleTest builds a new fixture for each test, so a
// moved clock, a seeded history or a dropped table does not reach the next one.
class AnalyticsRoutes : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();

    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr) {
        // A null body becomes an empty request body, not the text "null". Routes that expect an
        // object are therefore called with Json::object(), which is sent as {}.
        return server.call(method, path, body.is_null() ? std::string() : body.dump(), alice.accessToken);
    }
    Json ok(const std::string& method, const std::string& path, const Json& body = nullptr, int status = 200) {
        const Reply reply = call(method, path, body);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a wrong
        // status the caller still gets the answer's JSON and carries on with it.
        EXPECT_EQ(reply.status, status) << method << " " << path << " " << reply.body;
        return reply.json;
    }
    Json get(const std::string& path) { return ok("GET", path); }
    // The server's clock set to an instant in UTC ("2026-03-11T10:00:00Z").
    void setNow(const std::string& instant) {
        ServerClock& clock = server.app().context().clock;
        // The clock takes a distance, not a time, so the present reading is subtracted first;
        // calling this twice therefore does not add up. The distance is negative when the target
        // lies behind that reading. The instant must parse, since the result is dereferenced
        // unchecked, and the clock keeps running afterwards.
        clock.advance(*parseIsoInstant(instant) - clock.nowMillis());
    }
    void setZone(const std::string& zone) {
        const Reply reply = server.callJson("PATCH", "/users/me", {{"timezone", zone}}, alice.accessToken);
        // A failed ASSERT leaves only this helper; the test that called it goes on, in whatever
        // zone the user had before.
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    Json seed(Json records) {
        // records is taken by value, so the owner can be added without changing the caller's
        // history. The seeding route gets no token and learns from this member whose records they
        // are.
        records["user_id"] = alice.id;
        const Reply reply = server.callJson("POST", "/__test/analytics/seed", records);
        EXPECT_EQ(reply.status, 201) << reply.body;
        return reply.json;
    }
};

// ---- Shapes: every key the client requires, in wire order, each of its type ----

// A shape is a JSON template: "int", "real", "text", "bool", "iso" (ISO 8601 text), a trailing "?" for a value
// that may be null; an object lists its keys in order; an array holds the shape of every element.
void expectShape(const Json& value, const Json& shape, const std::string& at) {
    // The keys of both sides are gathered into lists and compared in one step, so a missing key,
    // an extra key and a different order all fail here, with both lists in the message.
    if (shape.is_object()) {
        ASSERT_TRUE(value.is_object()) << at << " is " << value.dump();
        std::vector<std::string> want, got;
        for (const auto& [key, inner] : shape.items())
            want.push_back(key);
        for (const auto& [key, inner] : value.items())
            got.push_back(key);
        // Has to stop this call on a difference: value is const, and nlohmann's const operator[]
        // requires the key to exist, so the loop below may run only when the key lists are equal.
        ASSERT_EQ(got, want) << at;
        for (const auto& [key, inner] : shape.items())
            expectShape(value[key], inner, at + "." + key);
        return;
    }
    // Only shape[0] is used, for however many elements the answer has. An empty array passes
    // without any element being looked at, which is why the shapes are also checked against a
    // seeded history.
    if (shape.is_array()) {
        ASSERT_TRUE(value.is_array()) << at << " is " << value.dump();
        for (std::size_t i = 0; i < value.size(); ++i)
            expectShape(value[i], shape[0], at + "[" + std::to_string(i) + "]");
        return;
    }
    std::string type = shape.get<std::string>();
    // For an object whose keys are dates and so cannot be listed in a template. A key must look
    // like "2026-03-09": ten characters, dashes at positions 4 and 7, and readable as a date; its
    // value must be an integer.
    if (type == "day-counts") {
        ASSERT_TRUE(value.is_object()) << at << " is " << value.dump();
        for (const auto& [key, count] : value.items()) {
            EXPECT_TRUE(key.size() == 10 && key[4] == '-' && key[7] == '-' && parseIsoInstant(key)) << at << " " << key;
            EXPECT_TRUE(count.is_number_integer()) << at << "." << key;
        }
        return;
    }
    // "iso?" accepts null at once; for another value the mark is removed and the text is checked
    // as plain "iso". This must come before the comparisons below, which know only the names
    // without the mark.
    if (type.back() == '?') {
        if (value.is_null())
            return;
        type.pop_back();
    }
    // "int" refuses a number written as 1.0, while "real" takes integers too, so a rate sent as 0
    // or 1 passes. A misspelt type name in a template ends in the FAIL at the bottom instead of
    // passing unnoticed.
    if (type == "int")
        EXPECT_TRUE(value.is_number_integer()) << at << " is " << value.dump();
    else if (type == "real")
        EXPECT_TRUE(value.is_number()) << at << " is " << value.dump();
    else if (type == "text")
        EXPECT_TRUE(value.is_string()) << at << " is " << value.dump();
    else if (type == "bool")
        EXPECT_TRUE(value.is_boolean()) << at << " is " << value.dump();
    else if (type == "iso")
        EXPECT_TRUE(value.is_string() && parseIsoInstant(value.get<std::string>())) << at << " is " << value.dump();
    else
        FAIL() << "unknown shape " << type;
}

// Objects at namespace scope are initialised from top to bottom within a source file, so the
// shared templates must stay above those that copy them: kAchievement above kAward, and all that
// kShapes uses above kShapes.
const Json kPeriod = {{"start", "iso"}, {"end", "iso"}};
const Json kAchievement = {{"key", "text"},  {"name", "text"},   {"description", "text"}, {"category", "text"},
                           {"icon", "text"}, {"earned", "bool"}, {"earned_at", "iso?"}};
const Json kProject = {{"project_id", "text"},         {"project_name", "text"},    {"tasks_created", "int"},
                       {"tasks_completed", "int"},     {"completion_rate", "real"}, {"notes_count", "int"},
                       {"last_activity_date", "iso?"}, {"is_neglected", "bool"},    {"days_since_activity", "int"}};
// The answer to a completion. Json::array is written out for the list because nlohmann reads a
// braced list of pairs that start with text as an object.
const Json kAward = {{"xp_earned", "int"},   {"total_xp", "int"},    {"level", "int"},
                     {"level_name", "text"}, {"leveled_up", "bool"}, {"new_achievements", Json::array({kAchievement})}};

// One route and the template of its whole answer. The path, query included, is sent as it stands
// and also names the case in failure messages.
struct ShapeCase {
    const char* path;
    Json shape;
};

// The four ranges week, month, year and all each appear on one of the routes, so every range name
// is accepted somewhere. A new member in an answer needs its key added here at the same position,
// or the key comparison in expectShape fails.
const std::vector<ShapeCase> kShapes = {
    {"/analytics/stats?range=week",
     {{"period", kPeriod},
      {"tasks",
       {{"created", "int"},
        {"completed", "int"},
        {"completion_rate", "real"},
        {"on_time_rate", "real"},
        {"avg_per_day", "real"}}},
      {"notes", {{"created", "int"}, {"updated", "int"}}},
      {"engagement", {{"active_days", "int"}, {"pages_viewed", "int"}, {"ai_messages_sent", "int"}}}}},
    {"/analytics/streaks",
     {{"daily_completion", {{"current", "int"}, {"longest", "int"}, {"last_activity", "iso?"}}},
      {"best_day_date", "iso?"},
      {"best_day_count", "int"}}},
    {"/analytics/history/tasks?days=30",
     {{"data", Json::array({{{"date", "iso"}, {"created", "int"}, {"completed", "int"}}})}}},
    {"/analytics/time-patterns?range=month",
     {{"period", kPeriod},
      {"hourly", Json::array({{{"hour", "int"}, {"tasks_completed", "int"}, {"tasks_created", "int"}}})},
      {"daily",
       Json::array(
           {{{"day_of_week", "int"}, {"day_name", "text"}, {"tasks_completed", "int"}, {"tasks_created", "int"}}})},
      {"most_productive_hour", "int?"},
      {"most_productive_day", "int?"},
      {"peak_productivity_window", "text?"}}},
    {"/analytics/projects?range=year",
     {{"period", kPeriod},
      {"projects", Json::array({kProject})},
      {"top_by_completions", Json::array({kProject})},
      {"neglected_projects", Json::array({kProject})},
      {"total_projects", "int"},
      {"active_projects", "int"}}},
    {"/analytics/areas?range=all",
     {{"period", kPeriod},
      {"areas", Json::array({{{"area_id", "text"},
                              {"area_name", "text"},
                              {"area_color", "text?"},
                              {"area_icon", "text?"},
                              {"tasks_completed", "int"},
                              {"tasks_created", "int"},
                              {"projects_count", "int"},
                              {"last_activity_date", "iso?"},
                              {"days_since_activity", "int"}}})},
      {"total_areas", "int"}}},
    {"/analytics/yearly-summary?year=2026",
     {{"year", "int"},
      {"total_tasks_completed", "int"},
      {"total_tasks_created", "int"},
      {"total_notes_created", "int"},
      {"completion_rate", "real"},
      {"on_time_rate", "real"},
      {"best_month", "text?"},
      {"best_day", "text?"},
      {"most_productive_hour", "text?"},
      {"most_productive_day", "text?"},
      {"longest_completion_streak", "int"},
      {"longest_login_streak", "int"},
      {"top_projects", Json::array({{{"project_id", "text"}, {"project_name", "text"}, {"tasks_completed", "int"}}})},
      {"total_active_days", "int"},
      {"total_ai_interactions", "int"},
      {"computed_at", "iso"}}},
    {"/gamification/progress",
     {{"total_xp", "int"},
      {"level", "int"},
      {"level_name", "text"},
      {"xp_for_current_level", "int"},
      {"xp_for_next_level", "int?"},
      {"xp_progress_in_level", "int"},
      {"achievements", Json::array({kAchievement})},
      {"stats",
       {{"current_streak", "int"},
        {"tasks_completed", "int"},
        {"on_time_rate", "real"},
        {"achievements_earned", "int"},
        {"achievements_total", "int"}}}}},
    {"/tasks/completion-counts?year=2026", {{"counts", "day-counts"}}},
};

// A small history touching every list: an area with a project, tasks done and open, a note, a goal.
Json smallHistory() {
    // The records are tied together by id: the tasks and the note belong to project p1, and p1 to
    // area a1. That puts elements into the project and area lists, whose inner shape an empty
    // array would leave unchecked. All dates lie before the 11 March 2026 that the test sets as
    // now.
    return Json{
        {"areas", {{{"id", "a1"}, {"name", "Work"}, {"color", "#336699"}, {"created_at", "2026-01-02T09:00:00Z"}}}},
        {"projects", {{{"id", "p1"}, {"name", "Launch"}, {"area_id", "a1"}, {"created_at", "2026-01-02T09:00:00Z"}}}},
        {"tasks",
         {{{"title", "Done"},
           {"project_id", "p1"},
           {"created_at", "2026-03-01T09:00:00Z"},
           {"completed_at", "2026-03-09T15:00:00Z"},
           {"due_date", "2026-03-10T00:00:00.000Z"}},
          {{"title", "Open"}, {"project_id", "p1"}, {"created_at", "2026-03-02T09:00:00Z"}}}},
        {"notes", {{{"title", "Note"}, {"project_id", "p1"}, {"created_at", "2026-03-03T09:00:00Z"}}}},
        {"goals",
         {{{"title", "Goal"},
           {"status", "completed"},
           {"created_at", "2026-02-01T09:00:00Z"},
           {"completed_at", "2026-03-05T09:00:00Z"}}}}};
}

TEST_F(AnalyticsRoutes, EveryAnswerCarriesEveryKeyOfItsType) {
    setNow("2026-03-11T10:00:00Z");
    // Without records has to come first: both rounds share one server, and nothing removes a
    // seeded history again.
    for (const bool withRecords : {false, true}) {
        if (withRecords)
            seed(smallHistory());
        for (const ShapeCase& c : kShapes) {
            SCOPED_TRACE(std::string(c.path) + (withRecords ? " with records" : " without records"));
            const Json answer = get(c.path);
            // A year without records is null, the only other answer the client takes.
            if (!withRecords && std::string(c.path).find("yearly") != std::string::npos) {
                // The yearly summary is recognised by its path. Other routes must give a complete
                // object even for a user without any records, so they go on to the shape check.
                EXPECT_TRUE(answer.is_null()) << answer.dump();
                continue;
            }
            expectShape(answer, c.shape, c.path);
        }
    }
    // Completion answers carry a whole award, the first time and on a repeat.
    const std::string task = ok("POST", "/tasks", {{"title", "Now"}}, 201)["id"];
    // The second round completes a task that is already done. It must still be answered with a
    // full award object, not with null or a shorter one.
    for (int round = 0; round < 2; ++round)
        expectShape(ok("POST", "/tasks/" + task + "/complete", Json::object())["gamification"], kAward, "task award");
    // Goals have a completion route of their own, so the same two rounds are run again; this
    // goal's id differs from anything in the seeded history.
    const Json goal = {{"id", "g2"}, {"title", "Run"}, {"status", "active"}};
    ok("POST", "/goals", goal, 201);
    for (int round = 0; round < 2; ++round)
        expectShape(ok("POST", "/goals/g2/complete", Json::object())["gamification"], kAward, "goal award");
}

// ---- Figures over seeded histories, in a zone east of UTC and across a change of summer time ----

// Tokyo (UTC+9), read on Wednesday 11 March 2026 at 19:00 local. Several records fall on another local day than
// their UTC day, so a figure taken in UTC reads differently.
Json tokyoHistory() {
    // Local time is UTC plus nine hours, so 15:00Z is midnight: t1, made at 16:00Z on the 10th,
    // falls at 01:00 on the 11th. Completions by local day are i1 on the 8th, t2 on the 9th, t3
    // and t8 on the 10th, t1 on the 11th, and t7 back in January. Four of them have a due date,
    // and t1 and i1 met theirs, hence the on-time rate of 0.5. The expected figures further down
    // are counted by hand from these records, so a changed time here shifts several of them.
    return Json{
        {"areas", {{{"id", "a1"}, {"name", "Work"}, {"color", "#336699"}, {"created_at", "2026-01-02T00:00:00Z"}}}},
        {"projects",
         {{{"id", "p-busy"}, {"name", "Launch"}, {"area_id", "a1"}, {"created_at", "2026-03-01T00:00:00Z"}},
          {{"id", "p-idle"}, {"name", "Garden"}, {"created_at", "2026-02-01T00:00:00Z"}},
          {{"id", "p-old"}, {"name", "Old"}, {"archived", true}, {"created_at", "2026-01-01T00:00:00Z"}}}},
        {"tasks",
         {// Made 01:00 and done 08:30 on the 11th locally (the 10th in UTC); all-day due the 11th: on time.
          {{"id", "t1"},
           {"project_id", "p-busy"},
           {"created_at", "2026-03-10T16:00:00Z"},
           {"completed_at", "2026-03-10T23:30:00Z"},
           {"due_date", "2026-03-11T00:00:00.000Z"}},
          // Due at 23:00 local on the 9th, done half an hour late.
          {{"id", "t2"},
           {"area_id", "a1"},
           {"created_at", "2026-03-04T01:00:00Z"},
           {"completed_at", "2026-03-09T14:30:00Z"},
           {"due_date", "2026-03-09T14:00:00.000Z"},
           {"has_due_time", true}},
          // All-day due the 9th, done at noon on the 10th: late.
          {{"id", "t3"},
           {"project_id", "p-busy"},
           {"created_at", "2026-03-05T00:00:00Z"},
           {"completed_at", "2026-03-10T03:00:00Z"},
           {"due_date", "2026-03-09T00:00:00.000Z"}},
          // Open since 20 February in a project nobody touched since: neglected after 19 days.
          {{"id", "t4"}, {"project_id", "p-idle"}, {"created_at", "2026-02-20T00:00:00Z"}},
          // Made at 00:30 on the 5th locally (the 4th in UTC), still open.
          {{"id", "t5"}, {"created_at", "2026-03-04T15:30:00Z"}},
          // An occurrence of a recurring task, done at 09:00 on the 8th: counted done, not made.
          {{"id", "i1"},
           {"recurring_parent_id", "t6"},
           {"created_at", "2026-03-08T00:00:00Z"},
           {"completed_at", "2026-03-08T00:00:00Z"},
           {"due_date", "2026-03-08T00:00:00.000Z"}},
          {{"id", "t7"}, {"created_at", "2026-01-15T00:00:00Z"}, {"completed_at", "2026-01-20T05:00:00Z"}},
          // Done at 23:59 on the 10th locally.
          {{"id", "t8"}, {"created_at", "2026-02-01T00:00:00Z"}, {"completed_at", "2026-03-10T14:59:00Z"}}}},
        {"notes",
         {{{"id", "n1"},
           {"project_id", "p-busy"},
           {"created_at", "2026-03-06T00:00:00Z"},
           {"updated_at", "2026-03-07T00:00:00Z"}},
          {{"id", "n2"}, {"created_at", "2025-12-31T16:00:00Z"}}}}};
}

// Berlin, read on Monday 30 March 2026 at 12:00 summer time; summer time began on the 29th at 02:00.
Json berlinHistory() {
    // The local offset is one hour up to the change and two hours after it. No fixed offset fits
    // all four completions: with one hour the last would fall at 23:30 on the 29th instead of
    // 00:30 on the 30th, and with two the first would fall at 23:30 on the 28th instead of 22:30.
    // The two tasks with a due date differ by one hour, yet one is on time and the other late.
    return Json{{"tasks",
                 {// 22:30 on the 28th (winter time).
                  {{"created_at", "2026-03-20T10:00:00Z"}, {"completed_at", "2026-03-28T21:30:00Z"}},
                  // 01:30 on the 29th, before the change.
                  {{"created_at", "2026-03-20T10:00:00Z"}, {"completed_at", "2026-03-29T00:30:00Z"}},
                  // 23:30 on the 29th (summer time), all-day due the 29th: on time.
                  {{"created_at", "2026-03-20T10:00:00Z"},
                   {"completed_at", "2026-03-29T21:30:00Z"},
                   {"due_date", "2026-03-29T00:00:00.000Z"}},
                  // 00:30 on the 30th, still the 29th in UTC; all-day due the 29th: late.
                  {{"created_at", "2026-03-20T10:00:00Z"},
                   {"completed_at", "2026-03-29T22:30:00Z"},
                   {"due_date", "2026-03-29T00:00:00.000Z"}}}}};
}

// One expected value in one answer. The JSON pointer names the place, with array positions as
// numbers: "/data/0/date" is the date of the first entry in data.
struct FigureCheck {
    const char* path;
    const char* pointer; // into the answer
    // Its type selects the comparison: a floating-point number allows a tiny difference, text that
    // does not end in Z is compared as a beginning, and the rest must be equal. Whole numbers are
    // therefore written without a decimal point, and text must not be empty, because its last
    // character is read.
    Json expected;
};

// A user's zone, the instant the figures are read at, the records behind them and the values to
// expect. The name becomes part of the test's name.
struct FigureCase {
    const char* name;
    const char* zone;
    const char* now;
    // A function and not a ready value, so the history is built inside the running test and only
    // for the case that needs it.
    Json (*history)();
    std::vector<FigureCheck> checks;
};

// A class of its own because a TEST_P needs a fixture with a parameter, while the TEST_F tests on
// AnalyticsRoutes have none. The helpers and alice come from the base.
class AnalyticsFigures : public AnalyticsRoutes, public ::testing::WithParamInterface<FigureCase> {};

TEST_P(AnalyticsFigures, AreTakenOnLocalDaysOfTheUsersZone) {
    const FigureCase& c = GetParam();
    // Zone and clock are set before the first read, because the routes compute at request time:
    // the day that counts as today, and with it the start of each range, follows from both.
    setZone(c.zone);
    setNow(c.now);
    seed(c.history());
    for (const FigureCheck& check : c.checks) {
        // The route is asked again for each check, so every figure is computed afresh, and a check
        // can be added or moved without regard to its neighbours.
        const Json answer = get(check.path);
        const Json::json_pointer pointer(check.pointer);
        // Looked up before it is read, because reading a pointer that leads nowhere would throw.
        // This way the failure shows the path, the pointer and the whole answer.
        ASSERT_TRUE(answer.contains(pointer)) << check.path << " " << check.pointer << " in " << answer.dump();
        const Json& got = answer[pointer];
        // "2026-03-11T10:00:00" has no Z, so only its 19 characters are compared and the
        // milliseconds are left open. Names such as "Tuesday" or "p-busy" take this branch too. A
        // time that ends in Z, such as the start of a period, must match to the millisecond, since
        // it does not move with the clock.
        const bool toTheSecond = check.expected.is_string() && check.expected.get<std::string>().back() != 'Z';
        if (toTheSecond) // the clock runs on between the set-up and the answer
            EXPECT_EQ(got.get<std::string>().substr(0, check.expected.get<std::string>().size()), check.expected)
                << check.path << " " << check.pointer;
        else if (check.expected.is_number_float())
            EXPECT_NEAR(got.get<double>(), check.expected.get<double>(), 1e-9) << check.path << " " << check.pointer;
        else
            EXPECT_EQ(got, check.expected) << check.path << " " << check.pointer;
    }
}

// The last seven local days, oldest first. Days on which nothing happened stay in the list with
// zeros, so its length equals the days asked for. The 5th counts t3 and t5 as made, although t5
// was still on the 4th in UTC. The 8th counts i1 as done but not as made. Each date is the
// calendar day written at midnight UTC, unlike a period's start, which is the instant of local
// midnight.
const Json kTokyoWeekHistory = Json::array({
    {{"date", "2026-03-05T00:00:00.000Z"}, {"created", 2}, {"completed", 0}},
    {{"date", "2026-03-06T00:00:00.000Z"}, {"created", 0}, {"completed", 0}},
    {{"date", "2026-03-07T00:00:00.000Z"}, {"created", 0}, {"completed", 0}},
    {{"date", "2026-03-08T00:00:00.000Z"}, {"created", 0}, {"completed", 1}},
    {{"date", "2026-03-09T00:00:00.000Z"}, {"created", 0}, {"completed", 1}},
    {{"date", "2026-03-10T00:00:00.000Z"}, {"created", 0}, {"completed", 2}},
    {{"date", "2026-03-11T00:00:00.000Z"}, {"created", 1}, {"completed", 1}},
});

// Worked figures for Tokyo's week: of the three tasks made in it, t1 and t3 are done, so the
// completion rate is 2/3, while the average is all five completions over seven days. For all time,
// 1 January to 11 March is 31 + 28 + 11 = 70 days with six completions. Seven tasks were made in
// 2026 and five of them are done, giving 5/7; i1 is in neither number. Hours 7 to 10 hold the
// completions of 08:30 and 09:00; a window around 23:00 also holds two, and the earlier one is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Zones, AnalyticsFigures,
    ::testing::Values(
        FigureCase{"tokyo",
                   "Asia/Tokyo",
                   "2026-03-11T10:00:00Z",
                   tokyoHistory,
                   {// The week is 5 to 11 March, local days: t1, t3 and t5 made; t1, t2, t3, i1 and t8 done.
                    {"/analytics/stats?range=week", "/period/start", "2026-03-04T15:00:00.000Z"},
                    {"/analytics/stats?range=week", "/period/end", "2026-03-11T10:00:00"},
                    {"/analytics/stats?range=week", "/tasks/created", 3},
                    {"/analytics/stats?range=week", "/tasks/completed", 5},
                    {"/analytics/stats?range=week", "/tasks/completion_rate", 2.0 / 3.0},
                    {"/analytics/stats?range=week", "/tasks/on_time_rate", 0.5},
                    {"/analytics/stats?range=week", "/tasks/avg_per_day", 5.0 / 7.0},
                    {"/analytics/stats?range=week", "/notes/created", 1},
                    {"/analytics/stats?range=week", "/notes/updated", 1},
                    // 5 (t3, t5), 6 and 7 (the note), 8, 9, 10, 11.
                    {"/analytics/stats?range=week", "/engagement/active_days", 7},
                    {"/analytics/stats?range=week", "/engagement/pages_viewed", 0},
                    {"/analytics/stats?range=week", "/engagement/ai_messages_sent", 0},
                    // The month adds t2 (made on the 4th) and t4; t7 and t8 were made before it.
                    {"/analytics/stats?range=month", "/tasks/created", 5},
                    {"/analytics/stats?range=month", "/tasks/completed", 5},
                    {"/analytics/stats?range=year", "/tasks/completed", 6},
                    // The month starts on 10 February, the year on 12 March 2025, at local midnight.
                    {"/analytics/stats?range=month", "/period/start", "2026-02-09T15:00:00.000Z"},
                    {"/analytics/stats?range=year", "/period/start", "2025-03-11T15:00:00.000Z"},
                    {"/analytics/history/tasks?days=365", "/data/0/date", "2025-03-12T00:00:00.000Z"},
                    {"/analytics/history/tasks?days=365", "/data/364/date", "2026-03-11T00:00:00.000Z"},
                    // All time starts with the note of 1 January, local (31 December in UTC).
                    {"/analytics/stats?range=all", "/period/start", "2025-12-31T15:00:00.000Z"},
                    {"/analytics/stats?range=all", "/notes/created", 2},
                    {"/analytics/stats?range=all", "/tasks/avg_per_day", 6.0 / 70.0},
                    // Done on 8, 9, 10 and 11 March locally; 10 March holds two.
                    {"/analytics/streaks", "/daily_completion/current", 4},
                    {"/analytics/streaks", "/daily_completion/longest", 4},
                    {"/analytics/streaks", "/daily_completion/last_activity", "2026-03-10T23:30:00.000Z"},
                    {"/analytics/streaks", "/best_day_date", "2026-03-10T00:00:00.000Z"},
                    {"/analytics/streaks", "/best_day_count", 2},
                    {"/analytics/history/tasks?days=7", "/data", kTokyoWeekHistory},
                    {"/analytics/time-patterns?range=week", "/hourly/8/tasks_completed", 1},
                    {"/analytics/time-patterns?range=week", "/hourly/23/tasks_completed", 2},
                    {"/analytics/time-patterns?range=week", "/hourly/0/tasks_created", 1},
                    {"/analytics/time-patterns?range=week", "/most_productive_hour", 23},
                    {"/analytics/time-patterns?range=week", "/daily/2/day_name", "Tuesday"},
                    {"/analytics/time-patterns?range=week", "/daily/2/tasks_completed", 2},
                    {"/analytics/time-patterns?range=week", "/most_productive_day", 2},
                    {"/analytics/time-patterns?range=week", "/peak_productivity_window", "7 AM - 10 AM"},
                    // Busiest first; the archived project is left out.
                    {"/analytics/projects?range=week", "/projects/0/project_id", "p-busy"},
                    {"/analytics/projects?range=week", "/projects/0/tasks_created", 2},
                    {"/analytics/projects?range=week", "/projects/0/tasks_completed", 2},
                    {"/analytics/projects?range=week", "/projects/0/completion_rate", 1.0},
                    {"/analytics/projects?range=week", "/projects/0/notes_count", 1},
                    {"/analytics/projects?range=week", "/projects/0/is_neglected", false},
                    {"/analytics/projects?range=week", "/projects/1/project_id", "p-idle"},
                    {"/analytics/projects?range=week", "/projects/1/is_neglected", true},
                    {"/analytics/projects?range=week", "/projects/1/days_since_activity", 19},
                    {"/analytics/projects?range=week", "/projects/1/last_activity_date", "2026-02-20T00:00:00.000Z"},
                    {"/analytics/projects?range=week", "/neglected_projects/0/project_id", "p-idle"},
                    {"/analytics/projects?range=week", "/top_by_completions/0/project_id", "p-busy"},
                    {"/analytics/projects?range=week", "/total_projects", 2},
                    {"/analytics/projects?range=week", "/active_projects", 1},
                    // The area counts its own tasks and its projects' tasks.
                    {"/analytics/areas?range=week", "/areas/0/tasks_completed", 3},
                    {"/analytics/areas?range=week", "/areas/0/tasks_created", 2},
                    {"/analytics/areas?range=week", "/areas/0/projects_count", 1},
                    {"/analytics/areas?range=week", "/areas/0/area_color", "#336699"},
                    {"/analytics/areas?range=week", "/total_areas", 1},
                    {"/tasks/completion-counts?year=2026",
                     "/counts",
                     {{"2026-01-20", 1}, {"2026-03-08", 1}, {"2026-03-09", 1}, {"2026-03-10", 2}, {"2026-03-11", 1}}},
                    {"/tasks/completion-counts?year=2025", "/counts", Json::object()},
                    {"/analytics/yearly-summary?year=2026", "/total_tasks_completed", 6},
                    {"/analytics/yearly-summary?year=2026", "/total_tasks_created", 7},
                    {"/analytics/yearly-summary?year=2026", "/total_notes_created", 2},
                    {"/analytics/yearly-summary?year=2026", "/completion_rate", 5.0 / 7.0},
                    {"/analytics/yearly-summary?year=2026", "/on_time_rate", 0.5},
                    {"/analytics/yearly-summary?year=2026", "/best_month", "March"},
                    {"/analytics/yearly-summary?year=2026", "/best_day", "March 10"},
                    {"/analytics/yearly-summary?year=2026", "/most_productive_hour", "11 PM"},
                    {"/analytics/yearly-summary?year=2026", "/longest_completion_streak", 4},
                    {"/analytics/yearly-summary?year=2026", "/top_projects/0/project_name", "Launch"},
                    {"/analytics/yearly-summary?year=2026", "/top_projects/0/tasks_completed", 2},
                    {"/analytics/yearly-summary?year=2026", "/computed_at", "2026-03-11T10:00:00"}}},
        FigureCase{"berlin across the spring change",
                   "Europe/Berlin",
                   "2026-03-30T10:00:00Z",
                   berlinHistory,
                   {// The week begins at midnight of the 24th, winter time.
                    {"/analytics/stats?range=week", "/period/start", "2026-03-23T23:00:00.000Z"},
                    {"/analytics/stats?range=week", "/tasks/completed", 4},
                    {"/analytics/stats?range=week", "/tasks/on_time_rate", 0.5},
                    {"/analytics/streaks", "/daily_completion/current", 3},
                    {"/analytics/streaks", "/best_day_date", "2026-03-29T00:00:00.000Z"},
                    {"/analytics/streaks", "/best_day_count", 2},
                    {"/tasks/completion-counts?year=2026",
                     "/counts",
                     {{"2026-03-28", 1}, {"2026-03-29", 2}, {"2026-03-30", 1}}},
                    {"/analytics/history/tasks?days=2", "/data/0/date", "2026-03-29T00:00:00.000Z"},
                    {"/analytics/history/tasks?days=2", "/data/0/completed", 2},
                    {"/analytics/history/tasks?days=2", "/data/1/completed", 1},
                    {"/analytics/time-patterns?range=week", "/hourly/1/tasks_completed", 1},
                    {"/analytics/time-patterns?range=week", "/hourly/0/tasks_completed", 1},
                    {"/analytics/time-patterns?range=week", "/hourly/22/tasks_completed", 1},
                    {"/analytics/time-patterns?range=week", "/hourly/23/tasks_completed", 1}}}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a test's name, so "berlin
        // across the spring change" becomes "berlin_across_the_spring_change". Names must still
        // differ after this replacement. The cast is needed because isalnum is undefined for
        // negative char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(AnalyticsRoutes, AYearWithoutRecordsIsNullAndBadParametersAreRefused) {
    setZone("Asia/Tokyo");
    setNow("2026-03-11T10:00:00Z");
    seed(tokyoHistory());
    // No record falls in 2024, so the answer is null and not a summary full of zeros.
    EXPECT_TRUE(get("/analytics/yearly-summary?year=2024").is_null());
    // The note made at 01:00 on 1 January locally belongs to 2026, not to 2025 as its UTC date says.
    EXPECT_TRUE(get("/analytics/yearly-summary?year=2025").is_null());
    // Without a year parameter the answer is for the year of the server's clock, which setNow
    // placed in 2026.
    EXPECT_EQ(get("/analytics/yearly-summary")["year"], 2026);
    // The range is an unknown word and then empty; the number of days is zero and then not a
    // number; the years are negative and then five digits long. Each must be refused with 400
    // instead of falling back to a default.
    for (const char* path : {"/analytics/stats?range=decade", "/analytics/projects?range=",
                             "/analytics/history/tasks?days=0", "/analytics/history/tasks?days=x",
                             "/analytics/yearly-summary?year=-1", "/tasks/completion-counts?year=20260"})
        EXPECT_EQ(call("GET", path).status, 400) << path;
}

TEST_F(AnalyticsRoutes, StoredTasksAreReadByTheirOwnMembersOnly) {
    setNow("2026-03-11T10:00:00Z");
    // Carries completed_at twice, once deep inside the attributes and once directly in the nested
    // object. Neither belongs to the task, which a plain search of the stored text for that key
    // would get wrong.
    const Json nestedDone = {{"ops", {{{"insert", "x"}, {"attributes", {{"completed_at", "2026-03-10T00:00:00Z"}}}}}},
                             {"completed_at", "2026-03-10T00:00:00Z"}};
    seed({{"projects", {{{"id", "p"}, {"name", "P"}, {"created_at", "2026-03-01T00:00:00Z"}}}},
          {"tasks",
           {// A key inside a nested value is not the task's own: still open.
            {{"title", "nested"}, {"description_delta", nestedDone}, {"created_at", "2026-03-09T00:00:00Z"}},
            // Quotes and backslashes in other texts, and a completion after them.
            {{"title", "say \"done\" \\ now"},
             {"description", "{\"completed_at\": 1}"},
             {"project_id", "p"},
             {"created_at", "2026-03-09T00:00:00Z"},
             {"completed_at", "2026-03-10T08:00:00Z"}},
            // A member text with an escape goes to the full reader and is read all the same.
            {{"title", "escaped"},
             {"priority", "hi\"gh"},
             {"created_at", "2026-03-09T00:00:00Z"},
             {"completed_at", "2026-03-10T09:00:00Z"}},
            {{"title", "null parent"},
             {"recurring_parent_id", nullptr},
             {"created_at", "2026-03-09T00:00:00Z"},
             {"completed_at", "2026-03-10T10:00:00Z"}}}}});
    const Json stats = get("/analytics/stats?range=week");
    // All four were made on 9 March. The last one counts too, because a recurring_parent_id of
    // null means no parent; taken for an occurrence it would be left out and the result would be
    // 3.
    EXPECT_EQ(stats["tasks"]["created"], 4);
    // The "nested" task is the open one. A reader that took the inner completed_at for the task's
    // own would report 4 here.
    EXPECT_EQ(stats["tasks"]["completed"], 3);
    // Only the task with quotes and backslashes belongs to the project, so this shows that its
    // project_id was still found after those texts.
    EXPECT_EQ(get("/analytics/projects?range=week")["projects"][0]["tasks_completed"], 1);
}

TEST_F(AnalyticsRoutes, AssistantMessagesCountTheUsersOwnWithinTheRange) {
    setNow("2026-03-11T10:00:00Z");
    seed(tokyoHistory());
    Database& db = server.app().context().db;
    // Written straight into the tables, so that role and time can be chosen freely. The session
    // comes first because the messages name it as theirs.
    db.prepare("INSERT INTO chat_sessions (id, user_id, title, created_at, updated_at) VALUES ('s1', ?, 'x', 0, 0)")
        .bind(1, alice.id)
        .run();
    // The week holds m1 and m3, while m2 is the assistant's own reply and is not counted. m4 adds
    // a third for the year and for all time. m5 is left out even of all time: that range begins
    // with the first record of the seeded history, at the end of December 2025, and an older
    // message does not extend it.
    const struct {
        const char* id;
        const char* role;
        const char* at;
    } messages[] = {{"m1", "user", "2026-03-10T08:00:00Z"},
                    {"m2", "assistant", "2026-03-10T08:00:01Z"},
                    {"m3", "user", "2026-03-11T09:00:00Z"},
                    {"m4", "user", "2026-01-05T09:00:00Z"},
                    {"m5", "user", "2025-06-05T09:00:00Z"}};
    // Binding starts at 1 and follows the question marks; 's1' and 'hello' are part of the text
    // and take no number. The time is stored as the number that parseIsoInstant yields.
    for (const auto& m : messages)
        db.prepare("INSERT INTO chat_messages (id, session_id, user_id, role, content, created_at) VALUES (?, 's1', ?, "
                   "?, 'hello', ?)")
            .bind(1, m.id)
            .bind(2, alice.id)
            .bind(3, m.role)
            .bind(4, *parseIsoInstant(m.at))
            .run();
    EXPECT_EQ(get("/analytics/stats?range=week")["engagement"]["ai_messages_sent"], 2);
    EXPECT_EQ(get("/analytics/stats?range=all")["engagement"]["ai_messages_sent"], 3);
    EXPECT_EQ(get("/analytics/yearly-summary?year=2026")["total_ai_interactions"], 3);
}

TEST_F(AnalyticsRoutes, FiguresAreTheUsersOwnAndFollowNewWrites) {
    setZone("Asia/Tokyo");
    setNow("2026-03-11T10:00:00Z");
    seed(tokyoHistory());
    const Account bob = server.signUp();
    // Without records all time is today alone.
    const Json empty = server.call("GET", "/analytics/stats?range=all", "", bob.accessToken).json;
    // Bob has no records while alice has a full history on the same server, so a figure that
    // forgot to filter by user would show up here.
    EXPECT_EQ(empty["tasks"]["completed"], 0);
    // Bob never set a zone, and his day starts at midnight UTC. For alice in Tokyo the same day
    // began at 15:00Z on the 10th.
    EXPECT_EQ(empty["period"]["start"], "2026-03-11T00:00:00.000Z");
    // The range is one day long and not empty, so the average is 0/1 and nothing is divided by
    // zero.
    EXPECT_EQ(empty["tasks"]["avg_per_day"], 0.0);
    EXPECT_EQ(get("/analytics/stats?range=all")["tasks"]["completed"], 6);
    // A completion through the routes shows at once, as does a recurring task's each occurrence.
    const std::string id =
        ok("POST", "/tasks",
           {{"title", "Water"}, {"due_date", "2026-03-11T00:00:00.000Z"}, {"recurrence", {{"frequency", "daily"}}}},
           201)["id"];
    // Completing a daily task moves it on to its next day, so the second call finishes another
    // occurrence instead of repeating the first. The total goes from 6 to 8.
    ok("POST", "/tasks/" + id + "/complete", Json::object());
    ok("POST", "/tasks/" + id + "/complete", Json::object());
    EXPECT_EQ(get("/analytics/stats?range=all")["tasks"]["completed"], 8);
    // The series was made once; its occurrences' records are completions, not tasks made.
    EXPECT_EQ(get("/analytics/stats?range=week")["tasks"]["created"], 4);
}

// ---- Orvane: points once per occurrence or goal, levels and achievements ----

struct LedgerStep {
    const char* method;
    const char* path;
    Json body;
    // The default skips the check for steps such as creating or reopening. Zero is a real
    // expectation and not the same thing: the answer must then hold an award, with no points in
    // it.
    int xpEarned = -1; // the award's points; -1: the answer carries no award
};

// Steps run in order on one server, each building on the state the earlier ones left. totalXp is
// stated separately from the steps so that the stored sum is checked as well as the single
// answers.
struct LedgerCase {
    const char* name;
    std::vector<LedgerStep> steps;
    int totalXp;
};

// Separate from AnalyticsFigures because its parameter is of another type; each class is given its
// own cases.
class OrvaneLedger : public AnalyticsRoutes, public ::testing::WithParamInterface<LedgerCase> {};

TEST_P(OrvaneLedger, EarnsOnceWhateverIsUndone) {
    const LedgerCase& c = GetParam();
    setNow("2026-03-11T10:00:00Z");
    for (const LedgerStep& step : c.steps) {
        const Reply reply = call(step.method, step.path, step.body);
        // Below 300 covers both a creation's 201 and a completion's 200. The test stops on a
        // failure, since later steps would act on a task or goal that is not in the state they
        // expect.
        ASSERT_LT(reply.status, 300) << step.method << " " << step.path << " " << reply.body;
        if (step.xpEarned >= 0) {
            EXPECT_EQ(reply.json["gamification"]["xp_earned"], step.xpEarned) << step.method << " " << step.path;
        }
    }
    // Read through the progress route after the last step. Undoing a completion must not have
    // taken points back, and repeating one must not have added any.
    EXPECT_EQ(get("/gamification/progress")["total_xp"], c.totalXp);
}

Json newTask(const char* id, const Json& members = Json::object()) {
    Json body{{"id", id}, {"title", id}};
    // update overwrites keys that already exist, so members can add to the body or replace the id
    // or title set above. The one given text serves as both.
    body.update(members);
    return body;
}

// A task is worth 10 points and 5 more when on time; a goal is worth 50. The second case gives 15
// + 15 + 10 + 10 = 50. For the recurring task, un-advance returns to the first occurrence, whose
// repeat earns 0, and the next occurrence earns a fresh 15: 30 in all. These names hold no blanks,
// so they are used as test names unchanged.
INSTANTIATE_TEST_SUITE_P(
    Completions, OrvaneLedger,
    ::testing::Values(
        LedgerCase{"a_task_done_undone_and_done_again",
                   {{"POST", "/tasks", newTask("t")},
                    {"POST", "/tasks/t/complete", Json::object(), 10},
                    {"POST", "/tasks/t/uncomplete", Json::object()},
                    {"POST", "/tasks/t/complete", Json::object(), 0},
                    {"POST", "/tasks/t/complete", Json::object(), 0}},
                   10},
        LedgerCase{
            "on_time_and_late",
            {// All-day due today, timed due later today: on time. Timed due an hour ago: late.
             {"POST", "/tasks", newTask("day", {{"due_date", "2026-03-11T00:00:00.000Z"}})},
             {"POST", "/tasks/day/complete", Json::object(), 15},
             {"POST", "/tasks", newTask("soon", {{"due_date", "2026-03-11T12:00:00.000Z"}, {"has_due_time", true}})},
             {"POST", "/tasks/soon/complete", Json::object(), 15},
             {"POST", "/tasks", newTask("late", {{"due_date", "2026-03-11T09:00:00.000Z"}, {"has_due_time", true}})},
             {"POST", "/tasks/late/complete", Json::object(), 10},
             {"POST", "/tasks", newTask("yesterday", {{"due_date", "2026-03-10T00:00:00.000Z"}})},
             {"POST", "/tasks/yesterday/complete", Json::object(), 10}},
            50},
        LedgerCase{
            "a_recurring_tasks_each_occurrence_once",
            {{"POST", "/tasks",
              newTask("r", {{"due_date", "2026-03-11T00:00:00.000Z"}, {"recurrence", {{"frequency", "daily"}}}})},
             {"POST", "/tasks/r/complete", Json::object(), 15},
             {"POST", "/tasks/r/un-advance", Json::object()},
             {"POST", "/tasks/r/complete", Json::object(), 0},
             // The next occurrence, due tomorrow.
             {"POST", "/tasks/r/complete", Json::object(), 15}},
            30},
        LedgerCase{"a_goal_done_undone_and_done_again",
                   {{"POST", "/goals", {{"id", "g"}, {"title", "Run"}, {"status", "active"}}},
                    {"POST", "/goals/g/complete", Json::object(), 50},
                    {"POST", "/goals/g/uncomplete", Json::object()},
                    {"POST", "/goals/g/complete", Json::object(), 0}},
                   50}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps the order of the answer, so comparing the result with a list also checks the order in
// which the achievements are reported.
std::vector<std::string> achievementKeys(const Json& achievements) {
    std::vector<std::string> keys;
    for (const auto& one : achievements)
        keys.push_back(one["key"]);
    return keys;
}

TEST_F(AnalyticsRoutes, TheTenthTaskReachesLevelTwoAndItsAchievements) {
    setNow("2026-03-11T10:00:00Z");
    // The tasks have no due date and earn 10 points each, so the tenth brings the total to exactly
    // 100, where level 2 begins. The eleventh shows that neither the level-up nor an achievement
    // is announced a second time.
    for (int i = 1; i <= 11; ++i) {
        const std::string id = "t" + std::to_string(i);
        ok("POST", "/tasks", newTask(id.c_str()), 201);
        const Json award = ok("POST", "/tasks/" + id + "/complete", Json::object())["gamification"];
        EXPECT_EQ(award["total_xp"], 10 * i) << i;
        EXPECT_EQ(award["leveled_up"], i == 10) << i;
        EXPECT_EQ(award["level"], i < 10 ? 1 : 2) << i;
        EXPECT_EQ(award["level_name"], i < 10 ? "Novice" : "Apprentice") << i;
        // The tenth task earns two achievements at once, and the comparison asks for them in this
        // order. Any step not named here must report none.
        const std::vector<std::string> expected = i == 1    ? std::vector<std::string>{"first_task"}
                                                  : i == 10 ? std::vector<std::string>{"tasks_10", "power_day"}
                                                            : std::vector<std::string>{};
        EXPECT_EQ(achievementKeys(award["new_achievements"]), expected) << i;
        for (const auto& achievement : award["new_achievements"]) {
            EXPECT_TRUE(achievement["earned"].get<bool>());
            // The first 16 characters reach to the minute. The clock has been running since
            // setNow, so seconds would make the check depend on the speed of the test.
            EXPECT_EQ(achievement["earned_at"].get<std::string>().substr(0, 16), "2026-03-11T10:00");
        }
    }
    const Json progress = get("/gamification/progress");
    EXPECT_EQ(progress["total_xp"], 110);
    EXPECT_EQ(progress["level"], 2);
    // With 110 points the user is between the marks 100 and 250, and the progress within the level
    // is 110 - 100 = 10.
    EXPECT_EQ(progress["xp_for_current_level"], 100);
    EXPECT_EQ(progress["xp_for_next_level"], 250);
    EXPECT_EQ(progress["xp_progress_in_level"], 10);
    // Compared as a whole object, so an extra or missing member fails too. The streak is 1 because
    // all eleven completions fall on one day, and the on-time rate is 0.0 because no task had a
    // due date.
    EXPECT_EQ(progress["stats"], Json({{"current_streak", 1},
                                       {"tasks_completed", 11},
                                       {"on_time_rate", 0.0},
                                       {"achievements_earned", 3},
                                       {"achievements_total", 18}}));
    // Every achievement is listed, earned or not, in the table's order.
    ASSERT_EQ(progress["achievements"].size(), 18u);
    // earned must be true for exactly the three keys the loop above collected, and earned_at must
    // hold text for the same three and for no other.
    for (const auto& achievement : progress["achievements"]) {
        const std::string key = achievement["key"];
        const bool earned = key == "first_task" || key == "tasks_10" || key == "power_day";
        EXPECT_EQ(achievement["earned"], earned) << key;
        EXPECT_EQ(achievement["earned_at"].is_string(), earned) << key;
    }
}

TEST_F(AnalyticsRoutes, TheTopLevelHasNoNextLevel) {
    setNow("2026-03-11T10:00:00Z");
    get("/gamification/progress");
    // Puts the points into the ledger without any completion, so no award is worked out along the
    // way. Whatever the next read shows must come from the ledger itself.
    server.app()
        .context()
        .db
        .prepare("INSERT INTO xp_ledger (user_id, award_key, source, xp, earned_at) VALUES (?, 'seed', 'task', "
                 "5000, 0)")
        .bind(1, alice.id)
        .run();
    const Json progress = get("/gamification/progress");
    EXPECT_EQ(progress["level"], 8);
    EXPECT_EQ(progress["level_name"], "Legend");
    // 5000 is where the last level begins, so the progress within it is 5000 - 5000 = 0, and null
    // says that no further mark exists.
    EXPECT_EQ(progress["xp_for_current_level"], 5000);
    EXPECT_TRUE(progress["xp_for_next_level"].is_null());
    EXPECT_EQ(progress["xp_progress_in_level"], 0);
    // Reaching a mark without an action (here the ledger alone) earns it when the standing is read.
    const auto crowned = std::find_if(progress["achievements"].begin(), progress["achievements"].end(),
                                      [](const Json& a) { return a["key"] == "top_level"; });
    // Stops the test when the key is absent, because the lines below dereference the iterator.
    ASSERT_NE(crowned, progress["achievements"].end());
    EXPECT_EQ((*crowned)["earned"], true);
    EXPECT_EQ((*crowned)["icon"], "crown");
}

TEST_F(AnalyticsRoutes, AFailedAwardNeverUndoesTheCompletionItRewards) {
    // The achievements failing after the points were written, then the points themselves.
    int round = 0;
    // The order matters because a dropped table is not restored. In the first round the ledger
    // still exists and only the achievements fail; in the second both tables are gone. The other
    // way round, the case of points written before a failure would never occur.
    for (const char* table : {"achievements_earned", "xp_ledger"}) {
        SCOPED_TRACE(table);
        // The ids carry the round number because both rounds create their tasks on the same
        // server.
        const std::string keyed = "keyed" + std::to_string(round);
        const std::string plain = "plain" + std::to_string(round);
        ok("POST", "/tasks", newTask(keyed.c_str()), 201);
        ok("POST", "/tasks", newTask(plain.c_str()), 201);
        // Dropped after the tasks were created and before they are completed, so the completion
        // itself is what meets the missing table.
        server.app().context().db.exec(std::string("DROP TABLE ") + table);
        // With an Idempotency-Key the completion and its recorded answer share one transaction.
        const Reply withKey = server.call("POST", "/tasks/" + keyed + "/complete", "{}", alice.accessToken,
                                          {{"Idempotency-Key", "k" + std::to_string(round)}});
        const Reply without = call("POST", "/tasks/" + plain + "/complete", Json::object());
        // Both ways of completing must answer alike: status 200, a null award in place of an
        // error, and a task that is marked as done.
        for (const Reply* reply : {&withKey, &without}) {
            ASSERT_EQ(reply->status, 200) << reply->body;
            EXPECT_TRUE(reply->json["gamification"].is_null());
            EXPECT_TRUE(reply->json["task"]["completed_at"].is_string());
        }
        // Reads the tasks again, because the answer alone could show a completion that was rolled
        // back afterwards. This matters most for the keyed request, where a failed award must not
        // take the shared transaction down with it.
        EXPECT_TRUE(get("/tasks/" + keyed)["completed_at"].is_string());
        EXPECT_TRUE(get("/tasks/" + plain)["completed_at"].is_string());
        ++round;
    }
}

TEST(AnalyticsRules, TheCurrentStreakHoldsUntilADayPassesWithoutCompletions) {
    // A day as a single running number, so a day further back is plain subtraction, with no care
    // needed for the ends of months.
    const std::int64_t today = daysFromCivil({2026, 3, 11});
    const struct {
        const char* name;
        // {1, 2, 3} still gives a current streak of 3, because today is not over and may yet get
        // its completion. {2, 3} gives 0, since yesterday passed without one, while the longest
        // run stays 2. In {0, 1, 3, 4, 5} the missing day 2 splits the days into runs of 2 and 3,
        // so the current streak is the shorter.
        std::vector<std::int64_t> daysBack; // days with completions, counted back from today
        int current;
        int longest;
    } cases[] = {{"none", {}, 0, 0},
                 {"today alone", {0}, 1, 1},
                 {"yesterday and before, none yet today", {1, 2, 3}, 3, 3},
                 {"two days ago", {2, 3}, 0, 2},
                 {"a gap inside the run", {0, 1, 3, 4, 5}, 2, 3}};
    for (const auto& c : cases) {
        ActivityFacts facts;
        // The streaks depend on which days are present and not on how much was done, so a count of
        // 1 serves for each.
        for (const std::int64_t back : c.daysBack)
            facts.completionsByDay[today - back] = 1;
        EXPECT_EQ(currentCompletionStreak(facts, today), c.current) << c.name;
        // The two extreme values stand for no limit at either end, so the longest run is sought
        // over all the days given.
        EXPECT_EQ(longestRun(facts.completionsByDay, INT64_MIN, INT64_MAX), c.longest) << c.name;
    }
}

TEST(AnalyticsRules, HoursReadOnATwelveHourClock) {
    // Midnight and noon are the cases that plain subtraction of 12 gets wrong: hour 0 reads 12 AM
    // and hour 12 reads 12 PM. The others lie next to those turns and at the end of the day.
    const std::pair<int, const char*> cases[] = {{0, "12 AM"},  {1, "1 AM"},  {11, "11 AM"},
                                                 {12, "12 PM"}, {13, "1 PM"}, {23, "11 PM"}};
    for (const auto& [hour, text] : cases)
        EXPECT_EQ(hourText(hour), text) << hour;
}

TEST(OrvaneRules, LevelsBeginAtTheirThresholds) {
    // A threshold belongs to the level it opens: 99 is still level 1 and 100 is level 2, with the
    // same step checked at 499 and 500 and at 4999 and 5000. A million points stay at level 8, as
    // nothing follows it. The marks 100, 250 and 5000 are also expected by the progress tests
    // above, so a changed threshold has to be changed there too.
    const struct {
        std::int64_t total;
        int level;
        const char* name;
    } cases[] = {{0, 1, "Novice"},         {99, 1, "Novice"},        {100, 2, "Apprentice"}, {250, 3, "Achiever"},
                 {499, 3, "Achiever"},     {500, 4, "Specialist"},   {1000, 5, "Expert"},    {2000, 6, "Master"},
                 {3500, 7, "Grandmaster"}, {4999, 7, "Grandmaster"}, {5000, 8, "Legend"},    {1'000'000, 8, "Legend"}};
    for (const auto& c : cases) {
        EXPECT_EQ(orvane::levelFor(c.total).number, c.level) << c.total;
        // STREQ compares the characters; with EXPECT_EQ two C strings would be compared by
        // address.
        EXPECT_STREQ(orvane::levelFor(c.total).name, c.name) << c.total;
    }
}

TEST(OrvaneRules, AchievementsUseTheIconsTheClientDraws) {
    // The permitted names are written out here and not taken from the server's table, so a rule
    // with a new icon fails until the name is added to this list. That should happen only once the
    // client can draw it.
    const std::set<std::string> icons = {"star",
                                         "local_fire_department",
                                         "whatshot",
                                         "shield",
                                         "emoji_events",
                                         "done_all",
                                         "looks_one",
                                         "military_tech",
                                         "workspace_premium",
                                         "diamond",
                                         "priority_high",
                                         "schedule",
                                         "timer",
                                         "flag",
                                         "trending_up",
                                         "auto_awesome",
                                         "restaurant",
                                         "crown"};
    std::set<std::string> keys;
    for (const auto& rule : orvane::achievements()) {
        EXPECT_TRUE(icons.count(rule.icon)) << rule.key << " " << rule.icon;
        // insert reports false in second when the key was already present. Keys have to be unique
        // because an achievement is told apart from the others by its key, as the lookups in the
        // tests above do.
        EXPECT_TRUE(keys.insert(rule.key).second) << "two achievements share " << rule.key;
    }
}

} // namespace
} // namespace korvella::server::testing
