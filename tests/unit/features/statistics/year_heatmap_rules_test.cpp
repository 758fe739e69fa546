// The year heatmap's cells and colours: Monday-first months, thresholds that follow the year's average, and which
// scale a day is coloured on.
#include "features/statistics/year_heatmap_rules.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Blank cells before the 1st, days in the month, and blank cells after the last day. The blanks
// fill up whole Monday-to-Sunday weeks, so each row adds up to a multiple of 7: March 2026 is 6 +
// 31 + 5 = 42.
struct MonthCellsCase {
    int year, month;
    int leading, days, trailing;
};

TEST(YearHeatmapRules, MonthCellsStartOnMonday) {
    const MonthCellsCase cases[] = {
        {2026, 6, 0, 30, 5}, // starts on a Monday
        {2026, 2, 6, 28, 1}, // starts on a Sunday
        {2026, 3, 6, 31, 5}, // six rows
        {2024, 2, 3, 29, 3}, // a leap February, from a Thursday
    };
    for (const MonthCellsCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.year).arg(c.month).toStdString());
        const auto cells = monthDayCells(c.year, c.month);
        // An ASSERT, because the loops below index the cells by the expected counts and would run
        // past the end of a shorter list.
        ASSERT_EQ(cells.size(), c.leading + c.days + c.trailing);
        EXPECT_EQ(cells.size() % 7, 0);
        for (int i = 0; i < c.leading; ++i)
            EXPECT_FALSE(cells[i]) << i;
        for (int d = 0; d < c.days; ++d)
            EXPECT_EQ(cells[c.leading + d], Date::fromYmd(c.year, c.month, d + 1));
        for (int i = c.leading + c.days; i < cells.size(); ++i)
            EXPECT_FALSE(cells[i]) << i;
    }
}

struct HeatStepCase {
    double average;
    qint64 count;
    int step;
};

TEST(YearHeatmapRules, CompletedStepsFollowTheAverage) {
    // The expected limits fit 0.4, 0.8 and 1.4 times the average, rounded: 12.5 gives 5, 10 and
    // 17.5, which becomes 18. Averages below 5 share the limits of 5, so one task in a nearly
    // empty year is still only step 1.
    EXPECT_EQ(completedHeatThresholds(0.4), (HeatThresholds{2, 4, 7}));
    EXPECT_EQ(completedHeatThresholds(5), (HeatThresholds{2, 4, 7})) << "5 is not above 5";
    EXPECT_EQ(completedHeatThresholds(10), (HeatThresholds{4, 8, 14}));
    EXPECT_EQ(completedHeatThresholds(12.5), (HeatThresholds{5, 10, 18}));
    // A limit is the last count of its step. With limits 2, 4 and 7, a count of 2 is step 1, 3 is
    // step 2, 7 is step 3 and 8 is step 4; 0 has step 0 to itself.
    const HeatStepCase cases[] = {
        {0.4, 0, 0}, {0.4, 1, 1}, {0.4, 2, 1},  {0.4, 3, 2},  {0.4, 7, 3},   {0.4, 8, 4},   {10, 4, 1},    {10, 5, 2},
        {10, 14, 3}, {10, 15, 4}, {12.5, 5, 1}, {12.5, 6, 2}, {12.5, 11, 3}, {12.5, 18, 3}, {12.5, 19, 4},
    };
    for (const HeatStepCase& c : cases)
        EXPECT_EQ(completedHeatStep(c.count, c.average), c.step) << "average " << c.average << ", count " << c.count;
}

TEST(YearHeatmapRules, StepColours) {
    const QColor none = completedHeatColor(0, 1);
    EXPECT_EQ(none.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(none.alphaF(), 0.03, 0.005);
    EXPECT_EQ(scheduledHeatColor(0), none);
    const struct {
        QColor color;
        QRgb base;
        double alpha;
    } cases[] = {
        {completedHeatColor(2, 0.4), qRgb(0xE2, 0x72, 0x5B), 0.20},
        {completedHeatColor(8, 0.4), qRgb(0xE2, 0x72, 0x5B), 0.85},
        {completedHeatColor(3, 0.4), qRgb(0xE2, 0x72, 0x5B), 0.40},
        {completedHeatColor(5, 0.4), qRgb(0xE2, 0x72, 0x5B), 0.60},
        {scheduledHeatColor(2), qRgb(0x3E, 0x57, 0x66), 0.15},
        {scheduledHeatColor(4), qRgb(0x3E, 0x57, 0x66), 0.30},
        {scheduledHeatColor(5), qRgb(0x3E, 0x57, 0x66), 0.50},
        {scheduledHeatColor(40), qRgb(0x3E, 0x57, 0x66), 0.50},
    };
    for (const auto& c : cases) {
        // rgb() reports the colour as opaque whatever its alpha is, so the opacity needs its own
        // check.
        EXPECT_EQ(c.color.rgb(), c.base);
        EXPECT_NEAR(c.color.alphaF(), c.alpha, 0.005);
    }
}

// Today is on the completed scale even with nothing done and tasks due; tomorrow on the scheduled one.
TEST(YearHeatmapRules, TodayAndEarlierUseTheCompletedScale) {
    const Date today = Date::fromYmd(2026, 6, 10);
    EXPECT_EQ(heatCellColor(today, today, 0, 3, 1), completedHeatColor(0, 1));
    EXPECT_EQ(heatCellColor(today.addDays(-200), today, 2, 5, 1), completedHeatColor(2, 1));
    EXPECT_EQ(heatCellColor(today.addDays(1), today, 9, 3, 1), scheduledHeatColor(3));
    // Both scales give the same colour for zero, so this holds whichever one is picked.
    EXPECT_EQ(heatCellColor(today.addDays(1), today, 0, 0, 1), completedHeatColor(0, 1)) << "missing from both";
}

} // namespace
} // namespace korvella
