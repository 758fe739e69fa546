/*
 * Builds each block of the statistics page straight from fixture data, without the page or its
 * repositories, and reads back texts, colours and bar sizes. Blocks whose geometry is checked go
 * through laidOut() first; the others are read as soon as they are constructed. Much of the data
 * is chosen for its edges: zeros, missing values, counts far below the largest, and lists that
 * leave nothing to show.
 */
#include "core/time/clock.h"
#include "core/time/timezone_service.h"
#include "features/statistics/achievements_section.h"
#include "features/statistics/stats_breakdown_sections.h"
#include "features/statistics/stats_insight.h"
#include "features/statistics/task_activity_chart.h"
#include "features/statistics/time_patterns_card.h"
#include "features/statistics/xp_level_card.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/goal_fixtures.h"
#include "support/stats_view_fixtures.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

namespace sv = test::statsView;

// Lays a block out at a width, as the page would.
template <class W> std::unique_ptr<W> laidOut(std::unique_ptr<W> widget, int width = 600) {
    // The height follows from the width, as the widget itself reports it, so the bar and tile
    // sizes measured later are those of a full layout.
    widget->resize(width, widget->heightForWidth(width));
    widget->show(); // a hidden widget gets its resize only when shown
    return widget;
}

TEST(StatsSectionViews, SummaryAndStreakTilesCarryTheirFiguresAndColours) {
    const StatsSummaryRow summary(sv::stats(0, 4, 2, 0.0));
    EXPECT_EQ(summary.accessibleName(), "Statistics: 0 completed, 4 created, 2 active days, 0.0 avg per day");
    QStringList values;
    // The cast is unchecked, so each cell of the row has to be a StatsMetricTile.
    for (const auto& cell : summary.cells())
        values << static_cast<StatsMetricTile*>(cell.data())->value();
    EXPECT_EQ(values, QStringList({"0", "4", "2", "0.0"}));
    // The first tile is highlighted even though its figure is 0.
    EXPECT_TRUE(static_cast<StatsMetricTile*>(summary.cells().first().data())->highlighted());

    // An empty colour means that the tile reports no colour of its own. The first three numbers
    // are the current streak, the longest streak and the best day's count.
    struct Case {
        qint64 current, longest, best;
        std::optional<QString> bestDay;
        std::optional<QColor> currentColor, longestColor, bestColor;
        const char* bestLabel;
    };
    // A running streak gets the accent and a streak of 0 gets no colour. The longest one is slate
    // at 5 against 0 or 2, but has no colour at 7 against 7, where the current streak equals it.
    // The best day is coloured and named in the case that has a count and a date.
    const Case cases[] = {
        {7, 7, 0, std::nullopt, accentColor, std::nullopt, std::nullopt, "best day"},
        {0, 5, 0, std::nullopt, std::nullopt, statsSlate, std::nullopt, "best day"},
        {2, 5, 6, QStringLiteral("2026-03-05T00:00:00Z"), accentColor, statsSlate, statsSlate, "Mar 5"},
    };
    for (const Case& c : cases) {
        const StreaksRow row(sv::streaks(c.current, c.longest, c.bestDay, c.best));
        const QList<StreakTile*> tiles = row.tiles();
        ASSERT_EQ(tiles.size(), 3);
        EXPECT_EQ(tiles[0]->color(), c.currentColor) << c.current;
        EXPECT_EQ(tiles[1]->color(), c.longestColor) << c.current;
        EXPECT_EQ(tiles[2]->color(), c.bestColor) << c.current;
        EXPECT_EQ(tiles[2]->label(), c.bestLabel);
    }
    // A best day with a count but no date is still read out with its 4 tasks.
    const StreaksRow row(sv::streaks(3, 9, std::nullopt, 4));
    EXPECT_EQ(row.accessibleName(), "Streaks. Current: 3 days. Longest: 9 days. Best day: 4 tasks.");
}

TEST(StatsSectionViews, ActivityChartDrawsTheLastCompletedBarInFullAccentAndKeepsSmallCountsVisible) {
    // The pair is created, then completed: 200 tasks created in the first period and one completed
    // in the last.
    auto chart = laidOut(std::make_unique<TaskActivityChart>(
        sv::history(Date::fromYmd(2026, 3, 8), 7, [](int i) { return std::make_pair(i == 0 ? 200 : 0, i == 6); })));
    ASSERT_FALSE(chart->showsEmptyState());
    EXPECT_EQ(chart->scaleMaximum(), 200);
    const QList<QRectF> bars = chart->barRects();
    const QList<QColor> inks = chart->barColors();
    // Seven periods with two bars each, created before completed, so period i has bars 2i and 2i +
    // 1. Bar 0 is the 200 created and bar 13 the single completed task.
    ASSERT_EQ(bars.size(), 14);
    EXPECT_DOUBLE_EQ(bars[0].height(), TaskActivityChart::barsHeight);
    // In proportion the bar would get 0.5 % of the full height; a minimum height of 4 keeps it
    // visible and within reach of the tooltip.
    EXPECT_DOUBLE_EQ(bars[13].height(), 4); // 1 of 200
    EXPECT_EQ(inks[13], accentColor);
    // Bar 11 is the completed bar of the period before the last, which gets the weaker accent.
    EXPECT_EQ(inks[11], withOpacity(accentColor, 0.6));
    EXPECT_EQ(chart->tooltipAt(bars[13].center()), "1");
    EXPECT_EQ(chart->accessibleName(), "Task activity chart. 1 completed, 200 created across 7 periods");

    // Thirty periods of zeros count as no data: the chart shows its empty state and keeps no
    // buckets.
    const TaskActivityChart empty(sv::history(Date::fromYmd(2026, 3, 8), 30, [](int) { return std::make_pair(0, 0); }));
    EXPECT_TRUE(empty.showsEmptyState());
    EXPECT_TRUE(empty.buckets().isEmpty());
}

TEST(StatsSectionViews, TimePatternsCellsBarsAndChip) {
    // Hours are given as hour and count, weekdays as number, name and count. The best hour is left
    // out, and the best weekday is 2.
    auto card = laidOut(std::make_unique<StatsChartCard>(
        sv::patterns({{14, 6}, {9, 1}, {3, 4}}, {{1, "Monday", 40}, {2, "Tuesday", 1}}, std::nullopt, 2)));
    EXPECT_EQ(card->bestTimes()->hourText(), "No data");
    // The best day follows the given number 2, although Monday has 40 completions against
    // Tuesday's 1.
    EXPECT_EQ(card->bestTimes()->dayText(), "Tuesday");
    EXPECT_EQ(card->peakChip(), nullptr);
    // There is a cell for each hour of the day, indexed by the hour, though the data names only
    // three.
    const QList<HourCell*>& cells = card->heatmap()->cells();
    ASSERT_EQ(cells.size(), 24);
    // Hour 14 has the highest count, 6, so it gets the full accent and a white label. Hour 0 has
    // no entry and keeps the plain background.
    EXPECT_EQ(cells[14]->fillColor(), accentColor);
    EXPECT_EQ(cells[14]->labelColor(), QColor(Qt::white));
    EXPECT_EQ(cells[14]->toolTip(), "2 PM: 6 completed");
    EXPECT_EQ(cells[0]->fillColor(), AppColors::of(cells[0]).background);
    EXPECT_EQ(cells[9]->labelColor(), withOpacity(AppColors::of(cells[9]).textPrimary, 0.7));

    WeeklyPatternChart* weekly = card->weekly();
    // Day 3 is not in the data: its column still has a name, but its bar rectangle is null.
    EXPECT_EQ(weekly->columns()[3].dayName(), "Wednesday");
    EXPECT_TRUE(weekly->barRect(3).isNull());
    ASSERT_FALSE(weekly->barRect(2).isNull());
    // In proportion Tuesday would reach 1 / 40 = 0.025 of Monday's bar; a minimum share of 0.08
    // lifts it.
    EXPECT_NEAR(weekly->barRect(2).height() / weekly->barRect(1).height(), 0.08, 1e-9);

    // The chip appears once the data carries a peak text, even with no hour or weekday counts.
    const StatsChartCard withPeak(sv::patterns({}, {}, 9, 1, QStringLiteral("9-11 AM")));
    ASSERT_NE(withPeak.peakChip(), nullptr);
    EXPECT_EQ(withPeak.peakChip()->text(), "Peak: 9-11 AM");
}

TEST(StatsSectionViews, ProjectRowsFollowActivityNeglectAndTheSixRowLimit) {
    QList<sv::ProjectSpec> nine;
    for (int i = 0; i < 9; ++i)
        nine.append({"P", 2, 1});
    const ProjectsSection many(sv::projects(nine, 12, 9));
    // Nine active projects give six rows.
    EXPECT_EQ(many.rows().size(), 6);

    // A project is given by name, created and completed, then a neglect flag and the idle days.
    // The rows keep the given order.
    const ProjectsSection section(sv::projects({{"Idle", 0, 0, true, 21}, {"Busy", 4, 2}, {"Ahead", 0, 3}}));
    const QList<ProjectRow*> rows = section.rows();
    ASSERT_EQ(rows.size(), 3);
    const AppColors& colors = AppColors::of(rows[0]);
    EXPECT_FALSE(rows[0]->active());
    EXPECT_EQ(rows[0]->nameColor(), colors.textTertiary);
    EXPECT_EQ(rows[0]->idleText(), "21d idle");
    EXPECT_EQ(rows[0]->barColor(), std::nullopt);
    // Busy has the same 4 created and 2 done as Top below, yet its bar is muted here in the second
    // row, while Top as the first row gets the accent.
    EXPECT_EQ(rows[1]->barColor(), withOpacity(colors.textPrimary, 0.4));
    // Which figure is done and which created is said, never a bare "3 / 0".
    EXPECT_EQ(rows[1]->tasksText(), "2 done / 4 created");
    EXPECT_EQ(rows[2]->tasksText(), "3 done / 0 created");
    // With 3 done and 0 created there is nothing to divide by, so the fraction is 0.
    EXPECT_EQ(rows[2]->fraction(), 0);

    const ProjectsSection top(sv::projects({{"Top", 4, 2}}));
    EXPECT_EQ(top.rows().first()->barColor(), accentColor);
    // Without activity a project gets no row, unless it is flagged as neglected like Idle above.
    EXPECT_TRUE(ProjectsSection(sv::projects({{"Quiet", 0, 0}})).showsEmptyState());
}

TEST(StatsSectionViews, AreaRowsShowTheirShareOfTheShownCompletions) {
    // Idle has neither created nor completed tasks and gets no row. The shares come from the
    // completions of the rows shown: 6 / (6 + 2) = 75 % and 2 / 8 = 25 %.
    const AreasSection section(sv::areas({{"Work", "#3E5766", 6, 9, 1}, {"Home", "zz", 2, 4, 2}, {"Idle", {}, 0, 0}}));
    const QList<AreaRow*> rows = section.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->shareText(), QString("75%"));
    EXPECT_EQ(rows[0]->tasksText(), "6 done / 9 created");
    EXPECT_EQ(rows[0]->accessibleName(), "Work, 6 done / 9 created, 75%");
    EXPECT_EQ(rows[1]->shareText(), QString("25%"));
    EXPECT_EQ(rows[0]->accentOrBody(), accentColor);
    EXPECT_EQ(rows[0]->swatch(), QColor(0x3E, 0x57, 0x66));
    // The text "zz" is no colour, so the row has no swatch instead of a wrong one.
    EXPECT_EQ(rows[1]->swatch(), std::nullopt);

    // Both areas have created tasks and keep their rows, but with 0 completions in total there is
    // no share to state. The text is then absent rather than "0%", and the number stays 0.
    const AreasSection none(sv::areas({{"A", {}, 0, 3}, {"B", {}, 0, 1}}));
    for (AreaRow* row : none.rows()) {
        EXPECT_EQ(row->shareText(), std::nullopt);
        EXPECT_EQ(row->share(), 0);
    }
}

TEST(StatsSectionViews, GoalsSummaryTilesAndRows) {
    // A fixed clock and a fixed zone keep the result independent of the machine's date and time
    // zone.
    ManualClock clock(DateTime::utc(2026, 3, 9, 12));
    TimezoneService zone([] { return QStringLiteral("UTC"); });
    // Starts from the goal fixture and overwrites only the fields that decide progress and status.
    const auto goal = [](const char* id, const char* type, double current, double target, const char* status) {
        Json json = test::goalJson(QString::fromLatin1(id), QString::fromLatin1(id));
        json["goal_type"] = type;
        json["current_value"] = current;
        json["target_value"] = target;
        json["status"] = status;
        return Goal::fromJson(json);
    };
    // The goals stand at 25, 50, 100 and 0 percent. The paused one counts as well, both in the
    // total of 4 and in the average.
    const GoalsSummarySection section({goal("a", "numeric", 1, 4, "active"), goal("b", "numeric", 5, 10, "active"),
                                       goal("c", "numeric", 10, 10, "active"), goal("d", "binary", 0, 1, "paused")},
                                      {}, clock, zone);
    QStringList values;
    for (StatsMetricTile* tile : section.tiles())
        values << tile->value();
    EXPECT_EQ(values, QStringList({"4", "0", "44%"})); // (25 + 50 + 100 + 0) / 4 = 43.75
    EXPECT_FALSE(section.tiles()[1]->highlighted());
    const QList<GoalSummaryRow*> rows = section.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[1]->ahead()); // 50 % is not ahead
    EXPECT_TRUE(rows[2]->ahead());
    EXPECT_EQ(rows[2]->dotColor(), accentColor);
    // A goal at 0 says so in words and leaves out the bar.
    EXPECT_EQ(rows[3]->trailingText(), "Not started");
    EXPECT_FALSE(rows[3]->showsBar());

    // The first list holds the open goals and the second the completed ones. With no open goals
    // there is no average, so the tile shows a dash; completed goals are counted but get no rows.
    const GoalsSummarySection onlyCompleted({}, {goal("e", "binary", 1, 1, "completed")}, clock, zone);
    EXPECT_EQ(onlyCompleted.tiles()[2]->value(), QString::fromUtf8("—"));
    EXPECT_TRUE(onlyCompleted.tiles()[1]->highlighted());
    EXPECT_TRUE(onlyCompleted.rows().isEmpty());
    EXPECT_TRUE(GoalsSummarySection({}, {}, clock, zone).showsEmptyState());
}

TEST(StatsSectionViews, XpCardLinesAndBar) {
    // The last number is the XP gained within the level: 99999 - 90000 = 9999. No next threshold
    // means the top level, which fills the bar. The level itself is not cut down to the 8 in the
    // text.
    const XpLevelCard top(sv::progress(99999, 12, "Mythic", 90000, std::nullopt, 9999));
    EXPECT_EQ(top.levelText(), "Level 12 of 8");
    EXPECT_EQ(top.bar()->caption(), "Max level reached");
    EXPECT_EQ(top.bar()->percentText(), "100%");
    // The total lies below the start of the level: 250 - 300 = -50, which would be a negative
    // share of the way to 500. The bar stops at 0%.
    const XpLevelCard below(sv::progress(250, 2, "Apprentice", 300, 500, -50));
    EXPECT_EQ(below.bar()->percentText(), "0%");
    EXPECT_EQ(below.xpText(), "250 XP");
}

TEST(StatsSectionViews, AchievementTilesAndTheMoreLine) {
    auto grid = laidOut(std::make_unique<AchievementsGrid>(
                            QList<Achievement>{sv::achievement({"Locked", false, "star", "2026-03-05T00:00:00Z"}),
                                               sv::achievement({"Earned", true, "flag"}),
                                               sv::achievement({"Dated", true, "flag", "2026-03-07T10:00:00Z"})}),
                        499);
    EXPECT_EQ(grid->columns(), 3);
    const QList<QWidget*> tiles = grid->tiles();
    ASSERT_EQ(tiles.size(), 3);
    // Earned tiles come before locked ones, although the locked achievement is given first; the
    // casts here depend on that order. An earned achievement without a date has an empty date
    // text.
    EXPECT_EQ(static_cast<EarnedAchievementTile*>(tiles[0])->dateText(), "");
    EXPECT_EQ(static_cast<EarnedAchievementTile*>(tiles[1])->dateText(), "Mar 7");
    EXPECT_NE(qobject_cast<LockedAchievementTile*>(tiles[2]), nullptr); // a locked tile shows no date at all
    EXPECT_EQ(grid->moreText(), "1 more to discover");
    // Widget sizes are whole pixels, so the ratio of 3 to 4 can only be met approximately.
    EXPECT_NEAR(tiles[0]->width() / double(tiles[0]->height()), 0.75, 0.02);

    // With nothing left to discover the line is empty, not "0 more".
    const AchievementsGrid allEarned({sv::achievement({"A", true}), sv::achievement({"B", true})});
    EXPECT_EQ(allEarned.moreText(), "");
}

} // namespace
} // namespace korvella
