// The statistics routes and Orvane: figures computed at request time from seeded histories in the user's zone,
// the shapes the client reads strictly, and the points a completion earns once.
#include "calendar.h"
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

class AnalyticsRoutes : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();

    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr) {
        return server.call(method, path, body.is_null() ? std::string() : body.dump(), alice.accessToken);
    }
    Json ok(const std::string& method, const std::string& path, const Json& body = nullptr, int status = 200) {
        const Reply reply = call(method, path, body);
        EXPECT_EQ(reply.status, status) << method << " " << path << " " << reply.body;
        return reply.json;
    }
    Json get(const std::string& path) { return ok("GET", path); }
    // The server's clock set to an instant in UTC ("2026-03-11T10:00:00Z").
    void setNow(const std::string& instant) {
        ServerClock& clock = server.app().context().clock;
        clock.advance(*parseIsoInstant(instant) - clock.nowMillis());
    }
    void setZone(const std::string& zone) {
        const Reply reply = server.callJson("PATCH", "/users/me", {{"timezone", zone}}, alice.accessToken);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    Json seed(Json records) {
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
    if (shape.is_object()) {
        ASSERT_TRUE(value.is_object()) << at << " is " << value.dump();
        std::vector<std::string> want, got;
        for (const auto& [key, inner] : shape.items())
            want.push_back(key);
        for (const auto& [key, inner] : value.items())
            got.push_back(key);
        ASSERT_EQ(got, want) << at;
        for (const auto& [key, inner] : shape.items())
            expectShape(value[key], inner, at + "." + key);
        return;
    }
    if (shape.is_array()) {
        ASSERT_TRUE(value.is_array()) << at << " is " << value.dump();
        for (std::size_t i = 0; i < value.size(); ++i)
            expectShape(value[i], shape[0], at + "[" + std::to_string(i) + "]");
        return;
    }
    std::string type = shape.get<std::string>();
    if (type == "day-counts") {
        ASSERT_TRUE(value.is_object()) << at << " is " << value.dump();
        for (const auto& [key, count] : value.items()) {
            EXPECT_TRUE(key.size() == 10 && key[4] == '-' && key[7] == '-' && parseIsoInstant(key)) << at << " " << key;
            EXPECT_TRUE(count.is_number_integer()) << at << "." << key;
        }
        return;
    }
    if (type.back() == '?') {
        if (value.is_null())
            return;
        type.pop_back();
    }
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

const Json kPeriod = {{"start", "iso"}, {"end", "iso"}};
const Json kAchievement = {{"key", "text"},  {"name", "text"},   {"description", "text"}, {"category", "text"},
                           {"icon", "text"}, {"earned", "bool"}, {"earned_at", "iso?"}};
const Json kProject = {{"project_id", "text"},         {"project_name", "text"},    {"tasks_created", "int"},
                       {"tasks_completed", "int"},     {"completion_rate", "real"}, {"notes_count", "int"},
                       {"last_activity_date", "iso?"}, {"is_neglected", "bool"},    {"days_since_activity", "int"}};
const Json kAward = {{"xp_earned", "int"},   {"total_xp", "int"},    {"level", "int"},
                     {"level_name", "text"}, {"leveled_up", "bool"}, {"new_achievements", Json::array({kAchievement})}};

struct ShapeCase {
    const char* path;
    Json shape;
};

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
    for (const bool withRecords : {false, true}) {
        if (withRecords)
            seed(smallHistory());
        for (const ShapeCase& c : kShapes) {
            SCOPED_TRACE(std::string(c.path) + (withRecords ? " with records" : " without records"));
            const Json answer = get(c.path);
            // A year without records is null, the only other answer the client takes.
            if (!withRecords && std::string(c.path).find("yearly") != std::string::npos) {
                EXPECT_TRUE(answer.is_null()) << answer.dump();
                continue;
            }
            expectShape(answer, c.shape, c.path);
        }
    }
    // Completion answers carry a whole award, the first time and on a repeat.
    const std::string task = ok("POST", "/tasks", {{"title", "Now"}}, 201)["id"];
    for (int round = 0; round < 2; ++round)
        expectShape(ok("POST", "/tasks/" + task + "/complete", Json::object())["gamification"], kAward, "task award");
    const Json goal = {{"id", "g2"}, {"title", "Run"}, {"status", "active"}};
    ok("POST", "/goals", goal, 201);
    for (int round = 0; round < 2; ++round)
        expectShape(ok("POST", "/goals/g2/complete", Json::object())["gamification"], kAward, "goal award");
}

} // namespace
} // namespace korvella::server::testing
