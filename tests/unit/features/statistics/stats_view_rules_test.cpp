/*
 * Checks the plain functions that turn statistics into what the page draws: buckets, bar heights,
 * sentences, colours, captions, display orders and animation progress. No widget is built;
 * fixtures make the records, a function is called and its result is compared. Rules with many
 * cases run as parameterised suites over a table, the others as short direct checks. Nothing is
 * shared between tests, so they can run in any order.
 */
#include "features/statistics/achievements_section.h"
#include "features/statistics/statistics_screen.h"
#include "features/statistics/stats_breakdown_sections.h"
#include "features/statistics/stats_insight.h"
#include "features/statistics/task_activity_chart.h"
#include "features/statistics/time_patterns_card.h"
#include "features/statistics/xp_level_card.h"
#include "shared/components/theme/app_colors.h"
#include "support/stats_view_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvella {
namespace {

namespace sv = test::statsView;

// ---- bucketTaskHistory -----------------------------------------------------------------------------------

struct BucketCase {
    // One point stands for one day, and last is the newest of them, so the first day is last minus
    // points plus one.
    int points;
    Date last;
    QStringList labels;
};

class BucketTaskHistory : public ::testing::TestWithParam<BucketCase> {};

TEST_P(BucketTaskHistory, GroupsByDayWeekOrMonth) {
    const BucketCase& c = GetParam();
    // The pair is created first, then completed. With one of each per day, the sums over the
    // buckets must equal the number of days.
    const TaskHistoryData h = sv::history(c.last, c.points, [](int) { return std::make_pair(1, 1); });
    const QList<ActivityBucket> buckets = bucketTaskHistory(h.data());
    QStringList labels;
    qint64 created = 0;
    for (const ActivityBucket& b : buckets) {
        labels << b.label;
        created += b.created;
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(created, c.points); // every day is counted once
}

// The sizes sit around the changes of grouping: 7 points stay single days, 11 to 60 become runs of
// seven counted from the first day, and 61 become calendar months. The last run or month may be
// short.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BucketTaskHistory,
    ::testing::Values(
        // A week in the server's order, whatever day it starts on (Thu 5 Mar .. Wed 11 Mar 2026).
        BucketCase{7, Date::fromYmd(2026, 3, 11), {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"}},
        // 11 points: runs of 7 and 4, labelled by their first day.
        BucketCase{11, Date::fromYmd(2026, 3, 11), {"Mar 1", "Mar 8"}},
        // 30 points: 7, 7, 7, 7 and 2.
        BucketCase{30, Date::fromYmd(2026, 12, 14), {"Nov 15", "Nov 22", "Nov 29", "Dec 6", "Dec 13"}},
        // 60 points: eight runs of 7 and one of 4.
        BucketCase{60,
                   Date::fromYmd(2026, 3, 1),
                   {"Jan 1", "Jan 8", "Jan 15", "Jan 22", "Jan 29", "Feb 5", "Feb 12", "Feb 19", "Feb 26"}},
        // 61 points switch to months.
        BucketCase{61, Date::fromYmd(2026, 3, 2), {"Jan", "Feb", "Mar"}},
        // A year ending 14 Dec: the December before first, then Jan .. Dec.
        BucketCase{365,
                   Date::fromYmd(2026, 12, 14),
                   {"Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}}));

// 365 days ending on 14 December 2026 begin on 15 December 2025. The first bucket thus holds 15 to
// 31 December, 17 days, and the last holds 14. Both are called "Dec" but must not be merged, which
// gives 13 buckets.
TEST(BucketTaskHistory, YearsFirstBucketHoldsTheLastDaysOfTheDecemberBefore) {
    const TaskHistoryData h = sv::history(Date::fromYmd(2026, 12, 14), 365, [](int) { return std::make_pair(0, 1); });
    const QList<ActivityBucket> buckets = bucketTaskHistory(h.data());
    ASSERT_EQ(buckets.size(), 13);
    EXPECT_EQ(buckets.first().completed, 17);
    EXPECT_EQ(buckets.last().completed, 14);
}

TEST(TaskActivity, EmptyOrAllZeroHistoryShowsNoActivity) {
    EXPECT_FALSE(taskHistoryHasActivity({}));
    const TaskHistoryData zeros = sv::history(Date::fromYmd(2026, 3, 8), 7, [](int) { return std::make_pair(0, 0); });
    EXPECT_FALSE(taskHistoryHasActivity(zeros.data()));
    // A single completion on the fourth day, with nothing created, is enough to count as activity.
    const TaskHistoryData one =
        sv::history(Date::fromYmd(2026, 3, 8), 7, [](int i) { return std::make_pair(0, i == 3); });
    EXPECT_TRUE(taskHistoryHasActivity(one.data()));
}

TEST(TaskActivity, BarHeightKeepsACountVisibleAndStaysInTheRow) {
    // The arguments are the fraction, the count and the row height. 1/200 of 140 is 0.7, which is
    // raised to 4 because there is something to show. The minimum depends on the count: zero stays
    // at no height, and so does a fraction that is not a number, even with a count of 3.
    EXPECT_DOUBLE_EQ(activityBarHeight(1.0 / 200, 1, 140), 4); // 0.7 drawn as 4
    EXPECT_DOUBLE_EQ(activityBarHeight(0, 0, 140), 0);         // nothing, nothing drawn
    EXPECT_DOUBLE_EQ(activityBarHeight(0.5, 100, 140), 70);
    EXPECT_DOUBLE_EQ(activityBarHeight(1, 200, 140), 140);
    EXPECT_DOUBLE_EQ(activityBarHeight(std::nan(""), 3, 140), 0);
}

TEST(TaskActivity, ScreenReaderLabelSumsTheBuckets) {
    // Each bucket is label, created, completed. The label names them the other way round: 4 + 5 =
    // 9 completed, then 5 + 7 = 12 created.
    const QList<ActivityBucket> week{{"Mon", 5, 4}, {"Tue", 7, 5}};
    EXPECT_EQ(taskActivityChartLabel(week), "Task activity chart. 9 completed, 12 created across 2 periods");
}

// ---- insight sentence ------------------------------------------------------------------------------------

TEST(FormatHourLabel, ReadsTwelveHourClock) {
    // Hours run from 0 to 23. Both 0 and 12 read as 12, one AM and one PM, and an absent hour has
    // its own text.
    EXPECT_EQ(formatHourLabel(std::nullopt), "No data");
    EXPECT_EQ(formatHourLabel(0), "12 AM");
    EXPECT_EQ(formatHourLabel(9), "9 AM");
    EXPECT_EQ(formatHourLabel(12), "12 PM");
    EXPECT_EQ(formatHourLabel(13), "1 PM");
    EXPECT_EQ(formatHourLabel(23), "11 PM");
}

// The inputs of one sentence. Several rules could apply to the same row, so the expected text
// shows which one wins.
struct InsightCase {
    const char* rule;
    qint64 completed;
    double avgPerDay;
    qint64 current;
    qint64 longest;
    StatsRange range;
    std::optional<qint64> hour;
    // Counted from Sunday as 0 to Saturday as 6.
    std::optional<qint64> day;
    int neglected;
    const char* sentence;
};

class StatsInsightText : public ::testing::TestWithParam<InsightCase> {};

TEST_P(StatsInsightText, TakesTheFirstRuleThatApplies) {
    const InsightCase& c = GetParam();
    // Makes as many identical idle projects as the row asks for; only their number matters to the
    // sentence.
    QList<sv::ProjectSpec> projects;
    for (int i = 0; i < c.neglected; ++i)
        projects.append({"Idle", 0, 0, true, 20});
    // The hourly and daily lists are empty, so the productivity sentence has to come from the hour
    // and the day passed beside them.
    const QString text = statsInsightText(sv::stats(c.completed, 0, 0, c.avgPerDay), sv::streaks(c.current, c.longest),
                                          c.range, sv::patterns({}, {}, c.hour, c.day), sv::projects(projects));
    // Read as UTF-8 because some of the sentences contain a long dash.
    EXPECT_EQ(text, QString::fromUtf8(c.sentence)) << c.rule;
}

// The rules are tried in this order: streak, completed tasks, productive time, neglected projects,
// fallback. A streak of 7 wins but 6 does not, 10 completions bring the daily average while 7 do
// not, and 2 neglected projects are named while 1 is not. The early rows also fill the later
// inputs, to show that they are passed over. An hour without a usable day falls through to the
// next rule.
INSTANTIATE_TEST_SUITE_P(
    Rules, StatsInsightText,
    ::testing::Values(InsightCase{"streak", 20, 2.9, 7, 7, StatsRange::week, 9, 1, 3,
                                  "You're on a 7-day completion streak — your longest is 7."},
                      InsightCase{"many", 12, 1.714, 6, 9, StatsRange::week, 9, 1, 3,
                                  "You knocked out 12 tasks this week — that's 1.7 per day."},
                      InsightCase{"few", 3, 0.1, 0, 2, StatsRange::month, 9, 1, 3,
                                  "You completed 3 tasks this month. Keep the momentum going."},
                      InsightCase{"one", 1, 0.0, 0, 0, StatsRange::year, std::nullopt, std::nullopt, 0,
                                  "You completed 1 tasks this year. Keep the momentum going."},
                      InsightCase{"patterns", 0, 0, 0, 0, StatsRange::week, 14, 2, 3,
                                  "You're most productive around 2 PM on Tuesdays."},
                      InsightCase{"patterns midnight", 0, 0, 0, 0, StatsRange::week, 0, 0, 0,
                                  "You're most productive around 12 AM on Sundays."},
                      InsightCase{"patterns noon", 0, 0, 0, 0, StatsRange::week, 12, 6, 0,
                                  "You're most productive around 12 PM on Saturdays."},
                      InsightCase{"patterns late", 0, 0, 0, 0, StatsRange::week, 23, 5, 0,
                                  "You're most productive around 11 PM on Fridays."},
                      InsightCase{"hour without a day", 0, 0, 0, 0, StatsRange::week, 9, std::nullopt, 2,
                                  "2 projects haven't seen activity in over 2 weeks."},
                      InsightCase{"day outside the table", 0, 0, 0, 0, StatsRange::week, 9, 7, 2,
                                  "2 projects haven't seen activity in over 2 weeks."},
                      InsightCase{"nothing", 0, 0, 0, 0, StatsRange::week, std::nullopt, std::nullopt, 1,
                                  "Start completing tasks to see your insights here."},
                      InsightCase{"some", 7, 0.0, 0, 0, StatsRange::all, std::nullopt, std::nullopt, 0,
                                  "You completed 7 tasks all time."},
                      InsightCase{"ten", 10, 1.0, 0, 0, StatsRange::week, std::nullopt, std::nullopt, 0,
                                  "You knocked out 10 tasks this week — that's 1.0 per day."}));

// ---- time patterns ---------------------------------------------------------------------------------------

TEST(TimePatterns, HeatColourBlendsTheAccentFromTwentyPercent) {
    // The base colour is returned only for zero and below. Above that the result is the accent
    // itself, with the intensity carried by its alpha.
    const QColor base = AppColors::light().background;
    EXPECT_EQ(heatColor(base, 0), base);
    EXPECT_EQ(heatColor(base, -1), base);
    EXPECT_EQ(heatColor(base, 1), accentColor);
    const QColor quarter = heatColor(base, 0.25);
    // The colour is compared without its alpha, which is checked apart: 0.2 + 0.8 × 0.25 = 0.4.
    // The tolerance is there because QColor does not store alpha as a full double.
    EXPECT_EQ(quarter.rgb(), accentColor.rgb());
    EXPECT_NEAR(quarter.alphaF(), 0.4, 0.01);
}

TEST(TimePatterns, CellsFadeInAsADiagonalWave) {
    // The delays fit rows of eight cells with 12 ms for each step right or down. Hour 7 is seven
    // steps right, 84 ms; hour 8 starts the second row, 12 ms; hour 23 is two down and seven
    // right, 9 × 12 = 108 ms.
    EXPECT_EQ(hourCellDelayMs(0), 0);
    EXPECT_EQ(hourCellDelayMs(7), 84);
    EXPECT_EQ(hourCellDelayMs(8), 12);
    EXPECT_EQ(hourCellDelayMs(23), 108);
    // Hour 0 runs over the first 105 ms, hour 23 from 108 to 213 ms.
    EXPECT_EQ(hourCellOpacity(0, 0), 0);
    // The first argument is the share of a 700 ms run, so 105.0 / 700 is the moment 105 ms in. A
    // cell needs 105 ms itself, which is why no start may lie beyond 595 ms, 0.85 of the run.
    EXPECT_EQ(hourCellOpacity(105.0 / 700, 0), 1);
    EXPECT_EQ(hourCellOpacity(107.0 / 700, 108), 0);
    EXPECT_GT(hourCellOpacity(150.0 / 700, 108), 0);
    EXPECT_LT(hourCellOpacity(150.0 / 700, 108), 1);
    EXPECT_EQ(hourCellOpacity(214.0 / 700, 108), 1);
    // A late start is held at 0.85, so the cell still finishes.
    EXPECT_EQ(hourCellOpacity(1.0, 5000), 1);
}

TEST(TimePatterns, ShortHourLabels) {
    // Midnight and noon both read 12 and differ only in the letter; 14 becomes 2p.
    EXPECT_EQ(shortHourLabel(0), "12a");
    EXPECT_EQ(shortHourLabel(9), "9a");
    EXPECT_EQ(shortHourLabel(12), "12p");
    EXPECT_EQ(shortHourLabel(14), "2p");
}

TEST(TimePatterns, WeeklyBarsShowAnyCompletionAtEightPercent) {
    // 1 of 40 would be 0.025 and is raised to 0.08, while 20 of 40 keeps its true half. No
    // completions give no bar, and a maximum of 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(weeklyBarFraction(1, 40), 0.08);
    EXPECT_DOUBLE_EQ(weeklyBarFraction(20, 40), 0.5);
    EXPECT_DOUBLE_EQ(weeklyBarFraction(0, 40), 0);
    EXPECT_DOUBLE_EQ(weeklyBarFraction(3, 0), 0);
}

TEST(TimePatterns, MissingDaysAndHoursFallBack) {
    // Hour 9 appears twice, with 4 and 7, and just one day is present, so the checks below cover
    // duplicates as well as gaps.
    const TimePatternsData p = sv::patterns({{9, 4}, {9, 7}}, {{1, "Monday", 2}}, 9, 1);
    EXPECT_EQ(hourlyCount(p.hourly(), 9), 4); // the first point of the hour
    EXPECT_EQ(hourlyCount(p.hourly(), 10), 0);
    // An empty list has a maximum of 1, not 0, so that it can be used as a divisor.
    EXPECT_EQ(hourlyMaximum({}), 1);
    // Day 3 is not in the data, so a point with its name and a zero count is made for it. Day 1 is
    // present and must come back with its own count.
    const DayOfWeekDataPoint wednesday = weeklyColumnPoint(p.daily(), 3);
    EXPECT_EQ(wednesday.dayName(), "Wednesday");
    EXPECT_EQ(wednesday.tasksCompleted(), 0);
    EXPECT_EQ(weeklyColumnPoint(p.daily(), 1).tasksCompleted(), 2);
}

// ---- projects, areas and goals ---------------------------------------------------------------------------

struct AreaColorCase {
    // An absent text and an absent result are both possible, so each is optional. The colour is
    // written with alpha first.
    std::optional<const char*> text;
    std::optional<QRgb> rgb;
};

class ParseAreaColor : public ::testing::TestWithParam<AreaColorCase> {};

TEST_P(ParseAreaColor, TakesSixHexDigitsOnly) {
    const AreaColorCase& c = GetParam();
    const auto color = parseAreaColor(c.text ? std::optional<QString>(QString::fromLatin1(*c.text)) : std::nullopt);
    // Asserted before the comparison, because reading *c.rgb needs a value to be there.
    ASSERT_EQ(color.has_value(), c.rgb.has_value()) << (c.text ? *c.text : "(absent)");
    if (color) {
        // rgba includes the alpha, so this also proves that the parsed colour is fully opaque.
        EXPECT_EQ(color->rgba(), *c.rgb);
    }
}

// The leading # is optional and either letter case is accepted. Eight digits are refused wherever
// the alpha might stand. "+12345" has six characters and would pass as a signed number, so the
// length alone cannot decide; each character must be a hex digit. A second # or a leading space
// also refuses the text.
INSTANTIATE_TEST_SUITE_P(Texts, ParseAreaColor,
                         ::testing::Values(AreaColorCase{"#E2725B", 0xFFE2725B}, AreaColorCase{"3e5766", 0xFF3E5766},
                                           AreaColorCase{"#80E2725B", std::nullopt},
                                           AreaColorCase{"E2725B80", std::nullopt},
                                           AreaColorCase{"+12345", std::nullopt}, AreaColorCase{"-12345", std::nullopt},
                                           AreaColorCase{"#+1234", std::nullopt}, AreaColorCase{"red", std::nullopt},
                                           AreaColorCase{"#FFF", std::nullopt}, AreaColorCase{"", std::nullopt},
                                           AreaColorCase{"##E2725B", std::nullopt},
                                           AreaColorCase{" E2725B", std::nullopt},
                                           AreaColorCase{std::nullopt, std::nullopt}));

TEST(StatsBreakdown, ProjectsShownAndTheirRatio) {
    // "Quiet" has no numbers and no flag, so it is the one left out. "Idle" has zeros as well but
    // is kept for its flag, and "Done ahead" is kept with only one of its numbers above zero.
    const ProjectsAnalyticsData data =
        sv::projects({{"Quiet", 0, 0}, {"Idle", 0, 0, true, 21}, {"Done ahead", 0, 3}, {"Busy", 4, 2}});
    const QList<ProjectAnalyticsSummary> shown = shownProjects(data);
    ASSERT_EQ(shown.size(), 3);
    // With "Quiet" gone, "Idle" moves up to the first place.
    EXPECT_EQ(shown[0].projectName(), "Idle");
    EXPECT_DOUBLE_EQ(projectCompletionFraction(3, 0), 0); // no division by zero
    EXPECT_DOUBLE_EQ(projectCompletionFraction(2, 4), 0.5);
    // 9 completed out of 4 created would be 2.25 and is held at 1, so a bar never outgrows its
    // track.
    EXPECT_DOUBLE_EQ(projectCompletionFraction(9, 4), 1);
}

TEST(StatsBreakdown, AreaShareOfTheShownCompletions) {
    // The second argument is the total over the shown areas: 6 and 2 of 8 give shares that add up
    // to 1. A total of 0 gives 0.
    EXPECT_DOUBLE_EQ(areaCompletionShare(6, 8), 0.75);
    EXPECT_DOUBLE_EQ(areaCompletionShare(2, 8), 0.25);
    EXPECT_DOUBLE_EQ(areaCompletionShare(0, 0), 0);
    // "Home" has no numbers and is dropped. "Work" stays although it has no colour, so a missing
    // colour does not hide an area.
    const AreasAnalyticsData data = sv::areas({{"Home", "#E2725B", 0, 0}, {"Work", std::nullopt, 0, 3}});
    ASSERT_EQ(shownAreas(data).size(), 1);
    EXPECT_EQ(areaProjectsText(1), "1 project");
    EXPECT_EQ(areaProjectsText(2), "2 projects");
}

TEST(StatsBreakdown, AverageGoalProgress) {
    EXPECT_EQ(averageGoalProgressText({}), QString::fromUtf8("—"));
    // The average is taken first and rounded once: 1.75 / 3 is 0.583, read as 58%. An empty list
    // gives a dash instead of 0%, so having no goals differs from having no progress.
    EXPECT_EQ(averageGoalProgressText({0.25, 0.5, 1.0}), "58%");
    EXPECT_EQ(averageGoalProgressText({0.125, 0.0}), "6%"); // 6.25 rounds down
    EXPECT_EQ(averageGoalProgressText({0.005}), "1%");      // a half rounds away from zero
    // Of the two statuses tried, active reads as in progress, and paused reads the same as a goal
    // that was never begun.
    EXPECT_EQ(binaryGoalStatusText("active"), "In progress");
    EXPECT_EQ(binaryGoalStatusText("paused"), "Not started");
}

// ---- XP card ---------------------------------------------------------------------------------------------

struct LevelCase {
    const char* what;
    // The XP total, the level number and the XP at which the current level starts. next is where
    // the following level starts, if there is one, and inLevel is the progress reported within the
    // level.
    qint64 total, level, current;
    std::optional<qint64> next;
    qint64 inLevel;
    double fraction;
    const char* caption;
};

class LevelProgress : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelProgress, FractionAndCaption) {
    const LevelCase& c = GetParam();
    const GamificationProgress p = sv::progress(c.total, c.level, "Rank", c.current, c.next, c.inLevel);
    EXPECT_DOUBLE_EQ(levelProgressFraction(p), c.fraction) << c.what;
    EXPECT_EQ(levelProgressCaption(p), QString::fromLatin1(c.caption)) << c.what;
}

// The fraction is inLevel over next minus current, held between 0 and 1; the caption is next minus
// total, never below 0. In the third row the two sources disagree: 100 / 200 gives 0.5, while 500
// - 420 gives 80 XP, not 100. An empty span counts as full. From level 8 on the caption says the
// maximum is reached, even when a next threshold still yields a fraction such as 0.1.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelProgress,
    ::testing::Values(LevelCase{"top without next", 9000, 8, 8000, std::nullopt, 1000, 1.0, "Max level reached"},
                      LevelCase{"level 8 with next", 8100, 8, 8000, 9000, 100, 0.1, "Max level reached"},
                      LevelCase{"caption from the total", 420, 3, 300, 500, 100, 0.5, "80 XP to Specialist"},
                      LevelCase{"empty span", 500, 3, 500, 500, 0, 1.0, "0 XP to Specialist"},
                      LevelCase{"negative progress", 250, 2, 300, 500, -50, 0.0, "250 XP to Achiever"},
                      LevelCase{"beyond the span", 700, 3, 300, 500, 400, 1.0, "0 XP to Specialist"},
                      LevelCase{"level 12", 99999, 12, 90000, 100000, 9999, 0.9999, "Max level reached"},
                      LevelCase{"level 7 names 8", 7500, 7, 7000, 8000, 500, 0.5, "500 XP to Legend"}));

TEST(LevelProgress, NextNameComesFromTheTable) {
    // The record's own level name plays no part; the level number picks the entry. Level 0
    // therefore leads to the first name, level 8 has none after it, and a negative level gives
    // nothing instead of reading before the table.
    EXPECT_EQ(nextLevelName(sv::progress(0, 1, "Novice", 0, 100, 0)), QString("Apprentice"));
    EXPECT_EQ(nextLevelName(sv::progress(0, 8, "Legend", 0, std::nullopt, 0)), std::nullopt);
    EXPECT_EQ(nextLevelName(sv::progress(0, 0, "?", 0, 100, 0)), QString("Novice"));
    EXPECT_EQ(nextLevelName(sv::progress(0, -3, "?", 0, 100, 0)), std::nullopt);
}

// ---- achievements ----------------------------------------------------------------------------------------

TEST(Achievements, EarnedFirstThenLockedEachInInputOrder) {
    // Earned and locked alternate, so a plain copy or a reversal would fail. Both groups must keep
    // their input order: B, D and then A, C.
    const QList<Achievement> input{sv::achievement({"A", false}), sv::achievement({"B", true}),
                                   sv::achievement({"C", false}), sv::achievement({"D", true})};
    QStringList names;
    for (const Achievement& a : achievementDisplayOrder(input))
        names << a.name();
    EXPECT_EQ(names, QStringList({"B", "D", "A", "C"}));
    EXPECT_EQ(lockedAchievementCount(input), 2);
    EXPECT_EQ(achievementsMoreText(2), "2 more to discover");
}

TEST(Achievements, IconNamesMapToGlyphsWithTheStarAsFallback) {
    // The glyphs are char32_t because some code points, such as 0xF05AE, do not fit in a single
    // 16-bit unit. Two names may share a glyph, as crown and workspace_premium do.
    EXPECT_EQ(achievementIcon("star"), char32_t(0xE5F9));
    EXPECT_EQ(achievementIcon("local_fire_department"), char32_t(0xE392));
    EXPECT_EQ(achievementIcon("crown"), char32_t(0xF05AE));
    EXPECT_EQ(achievementIcon("workspace_premium"), char32_t(0xF05AE));
    EXPECT_EQ(achievementIcon("diamond"), char32_t(0xF04ED));
    // A name that is not in the table gets the star's glyph, the same code as in the first check.
    EXPECT_EQ(achievementIcon("unicorn"), char32_t(0xE5F9));
    EXPECT_EQ(achievementIcon(""), char32_t(0xE5F9));
    EXPECT_TRUE(achievementIconMirrored("trending_up"));
    EXPECT_FALSE(achievementIconMirrored("flag"));
}

TEST(Achievements, GridColumnsAndEarnedDate) {
    // The width limit belongs to the wider layout: 499 still has 3 columns, 500 has 4. The date
    // below is 23:30 UTC, which would already be 6 March in zones to the east, so a conversion to
    // local time would show there.
    EXPECT_EQ(achievementGridColumns(499), 3);
    EXPECT_EQ(achievementGridColumns(500), 4);
    // As the record holds it, without a move to local time.
    EXPECT_EQ(achievementEarnedDateText(DateTime::parse(QStringLiteral("2026-03-05T23:30:00Z"))), "Mar 5");
}

// ---- entrance --------------------------------------------------------------------------------------------

TEST(StatsEntrance, EachElementRunsOverItsSlice) {
    // The second argument is the share of a 600 ms run. Element 0 moves from 0 to 250 ms and
    // element 10 from 250 to 500 ms, so each takes 250 ms, and later elements start later.
    EXPECT_EQ(statsEntranceProgress(0, 0), 0);
    EXPECT_EQ(statsEntranceProgress(0, 250.0 / 600), 1);
    EXPECT_EQ(statsEntranceProgress(10, 250.0 / 600), 0);
    // 400 ms lies inside the slice of element 10, so its progress must be strictly between the two
    // ends.
    EXPECT_GT(statsEntranceProgress(10, 400.0 / 600), 0);
    EXPECT_LT(statsEntranceProgress(10, 400.0 / 600), 1);
    EXPECT_EQ(statsEntranceProgress(10, 500.0 / 600), 1);
    // Eased: past half way at the slice's middle.
    EXPECT_GT(statsEntranceProgress(0, 125.0 / 600), 0.5);
}

} // namespace
} // namespace korvella
