// The analytics and gamification answers read strictly: one missing, null or mistyped required member anywhere
// fails the whole answer, integers are truncated, and only the best day's count has a default.
#include "core/json/json.h"
#include "core/json/read_error.h"
#include "data/models/analytics.h"
#include "data/models/gamification.h"
#include "record_cases.h"
#include "support/analytics_fixtures.h"
#include "support/gamification_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using testing::opsFor;
using testing::RecordOps;

// One row of the strict reading table. RecordOps stands in for the record type, so that rows for
// different records can share one array. The label goes only into failure messages and may hold
// spaces, unlike a GoogleTest parameter name.
struct StatsReadCase {
    const char* label;
    RecordOps ops;
    Json json;
    bool reads;
};

// Works on its own copy, so a fixture passed in stays whole and calls can be nested to drop
// several keys. It reaches top-level keys only; nested ones are removed through statsWith.
Json statsWithout(Json json, const char* key) {
    json.erase(key);
    return json;
}

// The callback edits a private copy in place, which suits changes deep inside an answer, such as a
// key of the third history point.
Json statsWith(Json json, const std::function<void(Json&)>& change) {
    change(json);
    return json;
}

// The failing rows start from a complete answer and spoil one thing, so the failure can be put
// down to that change. Rows that must still read sit among them, to show that the reader does not
// simply refuse everything.
TEST(StatisticsRecords, RequiredMembersMissingNullOrMistypedFailTheWholeAnswer) {
    // The spoiled member may sit at any depth: an achievement without its icon fails the award
    // around it, and a bare 4 among the history points fails the history. Types are not converted
    // either, so a count of "6" or an earned of 1 is refused. Optional members may be dropped or
    // null, yet still fail when they have the wrong type, as the hour given as "9" shows.
    const StatsReadCase cases[] = {
        {"stats as sent", opsFor<AnalyticsStats>(), test::analyticsStatsJson(), true},
        {"stats without notes", opsFor<AnalyticsStats>(), statsWithout(test::analyticsStatsJson(), "notes"), false},
        {"stats with a null rate", opsFor<AnalyticsStats>(),
         statsWith(test::analyticsStatsJson(), [](Json& j) { j["tasks"]["on_time_rate"] = nullptr; }), false},
        {"stats with a count as text", opsFor<AnalyticsStats>(),
         statsWith(test::analyticsStatsJson(), [](Json& j) { j["engagement"]["active_days"] = "6"; }), false},
        {"period end not a date-time", opsFor<AnalyticsStats>(),
         statsWith(test::analyticsStatsJson(), [](Json& j) { j["period"]["end"] = "next week"; }), false},
        {"streaks without best day", opsFor<StreaksData>(),
         statsWithout(statsWithout(test::streaksJson(), "best_day_date"), "best_day_count"), true},
        {"streaks without longest", opsFor<StreaksData>(),
         statsWith(test::streaksJson(), [](Json& j) { j["daily_completion"].erase("longest"); }), false},
        {"history point without completed", opsFor<TaskHistoryData>(),
         statsWith(test::taskHistoryJson(3), [](Json& j) { j["data"][2].erase("completed"); }), false},
        {"history point that is a number", opsFor<TaskHistoryData>(),
         statsWith(test::taskHistoryJson(1), [](Json& j) { j["data"].push_back(4); }), false},
        {"empty hourly and daily", opsFor<TimePatternsData>(),
         statsWith(test::timePatternsJson(),
                   [](Json& j) {
                       // Empty lists are valid answers; the row after this one shows that leaving
                       // the hourly key out is not.
                       j["hourly"] = Json::array();
                       j["daily"] = Json::array();
                   }),
         true},
        {"no hourly", opsFor<TimePatternsData>(), statsWithout(test::timePatternsJson(), "hourly"), false},
        {"patterns without the optional figures", opsFor<TimePatternsData>(),
         statsWith(test::timePatternsJson(),
                   [](Json& j) {
                       // Dropping a key and setting it to null are mixed on purpose, as both have
                       // to count as no value for an optional member.
                       j.erase("most_productive_hour");
                       j["most_productive_day"] = nullptr;
                       j.erase("peak_productivity_window");
                   }),
         true},
        {"patterns with the hour as text", opsFor<TimePatternsData>(),
         statsWith(test::timePatternsJson(), [](Json& j) { j["most_productive_hour"] = "9"; }), false},
        {"a project without is_neglected", opsFor<ProjectsAnalyticsData>(),
         statsWith(test::projectsAnalyticsJson(), [](Json& j) { j["neglected_projects"][0].erase("is_neglected"); }),
         false},
        {"empty projects", opsFor<ProjectsAnalyticsData>(),
         statsWith(test::projectsAnalyticsJson(), [](Json& j) { j["projects"] = Json::array(); }), true},
        {"no areas", opsFor<AreasAnalyticsData>(), statsWithout(test::areasAnalyticsJson(), "areas"), false},
        {"an area without colour and icon", opsFor<AreasAnalyticsData>(),
         statsWith(test::areasAnalyticsJson(),
                   [](Json& j) {
                       // The same pair of forms, one key dropped and one null, for optional
                       // members inside a list element.
                       j["areas"][0].erase("area_color");
                       j["areas"][0]["area_icon"] = nullptr;
                   }),
         true},
        {"yearly with the hour as a number", opsFor<YearlySummaryData>(),
         statsWith(test::yearlySummaryJson(), [](Json& j) { j["most_productive_hour"] = 14; }), false},
        {"yearly top project without a name", opsFor<YearlySummaryData>(),
         statsWith(test::yearlySummaryJson(), [](Json& j) { j["top_projects"][0].erase("project_name"); }), false},
        {"progress at the top level", opsFor<GamificationProgress>(),
         statsWithout(test::gamificationProgressJson(), "xp_for_next_level"), true},
        {"progress without stats", opsFor<GamificationProgress>(),
         statsWithout(test::gamificationProgressJson(), "stats"), false},
        {"progress with a null level name", opsFor<GamificationProgress>(),
         statsWith(test::gamificationProgressJson(), [](Json& j) { j["level_name"] = nullptr; }), false},
        {"an achievement earned at no date-time", opsFor<GamificationProgress>(),
         statsWith(test::gamificationProgressJson(), [](Json& j) { j["achievements"][0]["earned_at"] = "soon"; }),
         false},
        {"an achievement with earned as 1", opsFor<Achievement>(),
         statsWith(test::achievementJson("a"), [](Json& j) { j["earned"] = 1; }), false},
        {"an award", opsFor<XpAwardResult>(), test::xpAwardJson(5), true},
        {"an empty award", opsFor<XpAwardResult>(), Json::object(), false},
        {"an award without new achievements", opsFor<XpAwardResult>(),
         statsWithout(test::xpAwardJson(5), "new_achievements"), false},
        {"an award whose achievement lacks its icon", opsFor<XpAwardResult>(),
         test::xpAwardJson(5, false, Json::array({statsWithout(test::achievementJson("a"), "icon")})), false},
    };
    for (const StatsReadCase& c : cases) {
        // readError gives the word read when the text was accepted and something else when it was
        // refused. The failing rows check only that it differs, so the wording of an error is free
        // to change.
        const std::string error = c.ops.readError(c.json.dump());
        if (c.reads)
            EXPECT_EQ(error, "read") << c.label;
        else
            EXPECT_NE(error, "read") << c.label;
    }
}

// Truncation cuts the fraction off instead of rounding: 3.9 becomes 3 and 1250.9 becomes 1250. In
// the other direction, a whole 1 is accepted for a real member and read as 1.0.
TEST(StatisticsRecords, NumbersAreTruncatedAndTheBestDayCountDefaultsToZero) {
    const AnalyticsStats stats = AnalyticsStats::fromJson(statsWith(test::analyticsStatsJson(), [](Json& j) {
        j["tasks"]["completed"] = 7.0;
        j["tasks"]["created"] = 3.9;
        j["tasks"]["completion_rate"] = 1;
    }));
    EXPECT_EQ(stats.tasks().completed(), 7);
    EXPECT_EQ(stats.tasks().created(), 3);
    EXPECT_DOUBLE_EQ(stats.tasks().completionRate(), 1.0);

    // The two values only choose a branch: null stores a null count, and the other one drops the
    // key. The text "absent" itself never reaches the record.
    for (const Json& count : {Json(nullptr), Json("absent")}) {
        Json json = test::streaksJson();
        // The date is dropped in both rounds, because it has no default and must come back empty
        // while the count becomes 0.
        json.erase("best_day_date");
        if (count.is_null())
            json["best_day_count"] = nullptr;
        else
            json.erase("best_day_count");
        const StreaksData streaks = StreaksData::fromJson(json);
        EXPECT_EQ(streaks.bestDayCount(), 0);
        EXPECT_FALSE(streaks.bestDayDate());
        // The default is written out as a number, so an answer that came without the count gains
        // the key when it is serialized.
        EXPECT_EQ(streaks.toJson()["best_day_count"], 0);
    }

    const GamificationProgress progress =
        GamificationProgress::fromJson(statsWith(test::gamificationProgressJson(), [](Json& j) {
            j["total_xp"] = 1250.9;
            j["stats"]["on_time_rate"] = 1;
            j["xp_for_next_level"] = nullptr;
        }));
    EXPECT_EQ(progress.totalXp(), 1250);
    EXPECT_DOUBLE_EQ(progress.stats().onTimeRate(), 1.0);
    EXPECT_FALSE(progress.xpForNextLevel());
    // Presence is checked separately, since indexing a key that is not there can also yield null.
    // Together the two lines prove that an unset value is written as null and not left out.
    EXPECT_TRUE(progress.toJson().contains("xp_for_next_level"));
    EXPECT_TRUE(progress.toJson()["xp_for_next_level"].is_null());
}

// Both answers use the key most_productive_hour, but one carries an integer such as 14 and the
// other a display text such as 2 PM. Reading code for the two cannot be shared, and each refuses
// the form of the other.
TEST(StatisticsRecords, TheMostProductiveHourIsANumberInPatternsAndATextInTheYearlySummary) {
    const TimePatternsData patterns = TimePatternsData::fromJson(
        statsWith(test::timePatternsJson(), [](Json& j) { j["most_productive_hour"] = 14; }));
    EXPECT_EQ(patterns.mostProductiveHour(), 14);
    const YearlySummaryData summary = YearlySummaryData::fromJson(
        statsWith(test::yearlySummaryJson(), [](Json& j) { j["most_productive_hour"] = "2 PM"; }));
    EXPECT_EQ(summary.mostProductiveHour(), QStringLiteral("2 PM"));
}

TEST(StatisticsRecords, WrittenJsonReadsBackEqualWithEveryKeyInOrder) {
    // The fixtures serve as the reference for the order of keys, so they must list every key the
    // writer emits, in the order it emits them.
    const struct {
        const char* label;
        RecordOps ops;
        Json json;
    } cases[] = {
        {"stats", opsFor<AnalyticsStats>(), test::analyticsStatsJson()},
        {"streaks", opsFor<StreaksData>(), test::streaksJson()},
        {"history", opsFor<TaskHistoryData>(), test::taskHistoryJson(3)},
        {"patterns", opsFor<TimePatternsData>(), test::timePatternsJson()},
        {"projects", opsFor<ProjectsAnalyticsData>(), test::projectsAnalyticsJson()},
        {"areas", opsFor<AreasAnalyticsData>(), test::areasAnalyticsJson()},
        {"yearly", opsFor<YearlySummaryData>(), test::yearlySummaryJson()},
        {"progress", opsFor<GamificationProgress>(), test::gamificationProgressJson()},
        {"award", opsFor<XpAwardResult>(), test::xpAwardJson(5, true, Json::array({test::achievementJson("a")}))},
    };
    for (const auto& c : cases) {
        // Rewriting reads the text into a record and serializes it again; sameRecord then compares
        // the records read from both texts, which leaves differences of mere formatting out.
        const std::string written = c.ops.rewrite(c.json.dump());
        EXPECT_TRUE(c.ops.sameRecord(written, c.json.dump())) << c.label;
        // Only top-level keys are joined and compared, as a list like a,b,c, in a string. For this
        // to say anything about order, Json has to iterate in the order of the text and not sort
        // its keys.
        const Json back = Json::parse(written);
        std::string keys;
        std::string expected;
        for (auto it = back.begin(); it != back.end(); ++it)
            keys += it.key() + ",";
        for (auto it = c.json.begin(); it != c.json.end(); ++it)
            expected += it.key() + ",";
        EXPECT_EQ(keys, expected) << c.label;
    }
}

TEST(StatisticsRecords, EqualityFollowsAchievementOrder) {
    Json two = test::gamificationProgressJson();
    // The second achievement gives the swap below two different elements to exchange.
    two["achievements"].push_back(test::achievementJson("b", false));
    Json swapped = two;
    std::swap(swapped["achievements"][0], swapped["achievements"][1]);
    // Each side is read separately, so the match rests on the contents and not on shared data. For
    // the swapped list only inequality is checked, since unequal records are still allowed to have
    // equal hashes.
    EXPECT_EQ(GamificationProgress::fromJson(two), GamificationProgress::fromJson(Json(two)));
    EXPECT_EQ(GamificationProgress::fromJson(two).hashCode(), GamificationProgress::fromJson(Json(two)).hashCode());
    EXPECT_NE(GamificationProgress::fromJson(two), GamificationProgress::fromJson(swapped));
}

TEST(StatisticsRecords, TextFormsNameTheRecordAndItsFieldsInWireOrder) {
    // Each row gives just the beginning of the text, which leaves out later members and keeps the
    // table short. The award and the single achievement are spelled out up to their closing
    // bracket.
    const struct {
        QString text;
        const char* begins;
    } cases[] = {
        {AnalyticsStats::fromJson(test::analyticsStatsJson()).toString(), "AnalyticsStats(period: DateRange(start: "},
        {AnalyticsStats::fromJson(test::analyticsStatsJson()).tasks().toString(),
         "TaskStats(created: 20, completed: 12, completionRate: 0.6, "},
        {StreaksData::fromJson(test::streaksJson()).toString(), "StreaksData(dailyCompletion: StreakInfo(current: 4, "},
        {TimePatternsData::fromJson(test::timePatternsJson()).toString(), "TimePatternsData(period: "},
        {ProjectAnalyticsSummary::fromJson(test::projectSummaryJson("p1")).toString(),
         "ProjectAnalyticsSummary(projectId: p1, projectName: Project p1, "},
        {YearlySummaryData::fromJson(test::yearlySummaryJson()).toString(), "YearlySummaryData(year: 2025, "},
        {GamificationProgress::fromJson(test::gamificationProgressJson()).toString(),
         "GamificationProgress(totalXp: 1250, level: 3, levelName: Climber, xpForCurrentLevel: 1000, xpForNextLevel: "
         "2000, "
         "xpProgressInLevel: 250, achievements: [Achievement(key: first_task, "},
        {GamificationProgress::fromJson(test::gamificationProgressJson()).stats().toString(),
         "GamificationStats(currentStreak: 2, tasksCompleted: 40, onTimeRate: 0.5, "},
        {XpAwardResult::fromJson(test::xpAwardJson(5)).toString(),
         "XpAwardResult(xpEarned: 5, totalXp: 105, level: 2, levelName: Sprout, leveledUp: false, newAchievements: "
         "[])"},
        {Achievement::fromJson(test::achievementJson("a", false)).toString(),
         "Achievement(key: a, name: a name, description: a description, category: tasks, icon: star, earned: false, "
         "earnedAt: null)"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.text.startsWith(QString::fromUtf8(c.begins))) << c.text.toStdString();
}

// What xpAwardFromJsonOrNull does with a value: none gives an empty result without an error, award
// gives a record, and fails throws ReadError.
enum class StatsAwardOutcome { none, award, fails };

// Runs each value through two functions that differ only for a broken object. A value that is not
// an object means no award for both. An object claims to be an award, so {} lacks required members
// and makes the strict function throw, while xpAwardOfCompletion returns an empty result.
TEST(StatisticsRecords, OnlyAnObjectIsAnAward) {
    const Json full = test::xpAwardJson(5);
    const struct {
        const char* label;
        Json value;
        StatsAwardOutcome outcome;
    } cases[] = {
        {"null", Json(nullptr), StatsAwardOutcome::none},
        {"absent (a discarded value)", Json(), StatsAwardOutcome::none},
        {"an array", Json::array(), StatsAwardOutcome::none},
        {"a number", Json(5), StatsAwardOutcome::none},
        {"a text", Json("none"), StatsAwardOutcome::none},
        {"an empty object", Json::object(), StatsAwardOutcome::fails},
        {"a full award", full, StatsAwardOutcome::award},
    };
    for (const auto& c : cases) {
        switch (c.outcome) {
        case StatsAwardOutcome::none:
            EXPECT_FALSE(xpAwardFromJsonOrNull(c.value)) << c.label;
            EXPECT_FALSE(xpAwardOfCompletion(c.value, "test")) << c.label;
            break;
        case StatsAwardOutcome::award:
            // The result is compared directly with the record, so an empty one fails the check
            // without being dereferenced.
            EXPECT_EQ(xpAwardFromJsonOrNull(c.value), XpAwardResult::fromJson(full)) << c.label;
            EXPECT_EQ(xpAwardOfCompletion(c.value, "test"), XpAwardResult::fromJson(full)) << c.label;
            break;
        case StatsAwardOutcome::fails:
            EXPECT_THROW(xpAwardFromJsonOrNull(c.value), ReadError) << c.label;
            // A completion the server applied keeps going without the award.
            EXPECT_FALSE(xpAwardOfCompletion(c.value, "test")) << c.label;
            break;
        }
    }
}

} // namespace
} // namespace korvella
