/*
 * Pins the rules that turn a habit, its day summaries and its check-ins into what the habit's
 * detail sections display: activity grid cells, streak figures, the actions of the today panel and
 * the texts of check-in rows. Two helpers build a habit and a day summary from fixed data; the
 * tests vary the habit with copyWith, hand both to free functions and compare the returned values.
 * Summaries hold their day as a local midnight, so a test whose result depends on the zone
 * installs a ScopedLocalZone before the calls that read it.
 */
#include "core/time/zone_provider.h"
#include "features/habits/habit_detail_sections.h"
#include "support/machine_zone.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The defaults give a yes/no habit that one completion satisfies. Period, unit and logged values
// are left unset, so a test that needs them adds them with copyWith.
Habit detailRulesHabit(const char* kind = "boolean", double target = 1, const char* direction = "at_least") {
    return Habit(Habit::Fields{
        .id = QStringLiteral("h1"),
        .userId = QStringLiteral("u1"),
        .title = QStringLiteral("Drink water"),
        .habitKind = QString::fromLatin1(kind),
        .periodTarget = target,
        .goalDirection = QString::fromLatin1(direction),
        .createdAt = DateTime::utc(2025, 1, 1),
        .updatedAt = DateTime::utc(2025, 1, 1),
    });
}

// The total and the complete flag are passed separately and need not agree, which lets a test pair
// a total above the target with an incomplete day. The local zone in force at the call decides
// which instant the day becomes.
HabitDaySummary detailRulesDay(Date day, double total, bool complete) {
    return HabitDaySummary({.day = DateTime::localMidnight(day), .total = total, .complete = complete});
}

// ---- the activity grid -----------------------------------------------------------------------------

TEST(HabitHistoryGridRules, ColumnsFollowTheWidthBetweenSixAndTwentySix) {
    // The cases fit a step of 18 units per column: 7 columns start at 122, 8 at 140, and 26 at 140
    // + 18 × 18 = 464. The pairs 139/140 and 463/464 sit on either side of a step, so a rounding
    // change shows up here. Narrower widths still get 6 columns and wider ones stop at 26.
    const struct {
        double width;
        int columns;
    } cases[] = {
        {0, 6}, {100, 6}, {122, 7}, {139, 7}, {140, 8}, {464, 26}, {463, 25}, {2000, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(habitGridColumns(c.width), c.columns);
    }
}

TEST(HabitHistoryGridRules, TheLastColumnEndsOnSundayAndTheFirstDayIsAMonday) {
    // 2025-03-07 is a Friday.
    const Date friday = Date::fromYmd(2025, 3, 7);
    // The grid runs to the end of the current week, so after a Friday it still has two days to
    // come, which habitGridCell marks as future.
    EXPECT_EQ(habitGridLastDay(friday), Date::fromYmd(2025, 3, 9));
    EXPECT_EQ(habitGridLastDay(Date::fromYmd(2025, 3, 9)), Date::fromYmd(2025, 3, 9)); // a Sunday is its own end
    EXPECT_EQ(habitGridLastDay(Date::fromYmd(2025, 3, 10)), Date::fromYmd(2025, 3, 16));
    // Six columns are 42 days counting both ends, so the first day lies 41 days before Sunday 9
    // March, which is Monday 27 January.
    EXPECT_EQ(habitGridFirstDay(friday, 6), Date::fromYmd(2025, 1, 27));
    // Date counts weekdays from Monday = 0, unlike a habit's scheduled weekdays, where Monday is
    // 1.
    EXPECT_EQ(habitGridFirstDay(friday, 6).weekday(), 0);
    EXPECT_EQ(habitGridFirstDay(friday, 26).daysTo(habitGridLastDay(friday)), 26 * 7 - 1);
}

TEST(HabitHistoryGridRules, CellsByTheDaySummary) {
    const Date today = Date::fromYmd(2025, 3, 7);
    const Habit habit = detailRulesHabit("measurable", 8);
    const HabitDaySummary complete = detailRulesDay(today, 8, true);
    // With the target of 8, these totals stand for half the target, two and a half times the
    // target and nothing at all.
    const HabitDaySummary half = detailRulesDay(today, 4, false);
    const HabitDaySummary over = detailRulesDay(today, 20, false);
    const HabitDaySummary empty = detailRulesDay(today, 0, false);

    // The cell's date is compared with today before the summary counts: even a complete summary
    // gives a future cell without a tooltip.
    const HabitGridCell future = habitGridCell(habit, &complete, today.addDays(1), today);
    EXPECT_EQ(future.fill, HabitGridCell::Fill::future);
    EXPECT_TRUE(future.tooltip.isEmpty());

    const HabitGridCell done = habitGridCell(habit, &complete, today, today);
    EXPECT_EQ(done.fill, HabitGridCell::Fill::complete);
    EXPECT_TRUE(done.today);
    EXPECT_DOUBLE_EQ(done.opacity, 1.0);

    EXPECT_EQ(habitGridCell(habit, &half, today, today).fill, HabitGridCell::Fill::partial);
    // A partial cell's opacity starts at 0.18 and grows by 0.37 times the share of the target: 4
    // of 8 gives 0.18 + 0.185 = 0.365.
    EXPECT_DOUBLE_EQ(habitGridCell(habit, &half, today, today).opacity, 0.18 + 0.37 * 0.5);
    // 20 of 8 would be a share of 2.5, but the share is capped at 1. A day not flagged complete
    // therefore stays at 0.55, clearly below the 1.0 of a complete one.
    EXPECT_DOUBLE_EQ(habitGridCell(habit, &over, today, today).opacity, 0.18 + 0.37);
    EXPECT_EQ(habitGridCell(habit, &empty, today, today).fill, HabitGridCell::Fill::none);
    // A day without a summary is passed as null and looks the same as a day whose total is 0.
    EXPECT_EQ(habitGridCell(habit, nullptr, today.addDays(-1), today).fill, HabitGridCell::Fill::none);
    EXPECT_FALSE(habitGridCell(habit, nullptr, today.addDays(-1), today).today);

    // No target to measure against: halfway.
    const HabitDaySummary some = detailRulesDay(today, 3, false);
    EXPECT_DOUBLE_EQ(habitGridCell(detailRulesHabit("measurable", 0), &some, today, today).opacity, 0.18 + 0.37 * 0.5);
}

TEST(HabitHistoryGridRules, TooltipsGiveTheDateAndTheTotal) {
    const Date day = Date::fromYmd(2025, 3, 7);
    // The tick follows the complete flag, and a missing summary shows a dash rather than 0, so the
    // tooltip does tell apart two cases that share the same empty fill.
    const HabitDaySummary complete = detailRulesDay(day, 8, true);
    const HabitDaySummary partial = detailRulesDay(day, 2.5, false);
    EXPECT_EQ(habitGridTooltip(day, &complete), QStringLiteral("2025-03-07 · 8 ✓"));
    EXPECT_EQ(habitGridTooltip(day, &partial), QStringLiteral("2025-03-07 · 2.5"));
    EXPECT_EQ(habitGridTooltip(day, nullptr), QStringLiteral("2025-03-07 · —"));
}

// ---- streak figures --------------------------------------------------------------------------------

TEST(HabitStreakRules, LastThirtyDaysCountsCalendarDays) {
    // Across the autumn clock change the 30 days hold 30 × 24 + 1 hours: the day on the cut-off still counts.
    ScopedLocalZone zone("Europe/Berlin");
    // The zone is set before this point because the summaries below are built from local
    // midnights. Counting back in blocks of 24 hours would miss the cut-off midnight by the extra
    // hour.
    const Date today = Date::fromYmd(2025, 11, 10);
    const QList<HabitDaySummary> history = {
        detailRulesDay(today.addDays(-31), 1, true), // one day too old
        detailRulesDay(today.addDays(-30), 1, true), // exactly on the cut-off: counts
        detailRulesDay(today.addDays(-10), 0, false),
        detailRulesDay(today.addDays(-2), 1, true),
        detailRulesDay(today, 1, true),
    };
    // Today, two days ago and the cut-off day count; the day 10 days back is in range but not
    // complete. Both ends belong to the window.
    EXPECT_EQ(habitCompletedDaysInLast30(history, today), 3);
    EXPECT_EQ(habitCompletedDaysInLast30({}, today), 0);
}

TEST(HabitStreakRules, TilesShowTheStreaksInTheHabitsPeriod) {
    const Habit monthly = detailRulesHabit().copyWith({.period = QStringLiteral("month"), .currentStreak = 2});
    const QList<HabitStatTileContent> tiles = habitStreakTiles(monthly, 12);
    // An assertion that ends the test is needed here, since the lines below index the list and
    // must not run on a shorter one.
    ASSERT_EQ(tiles.size(), 3);
    // Only the first tile is highlighted, and only while a current streak is running. The longest
    // streak was never set, so it reads as 0 with the period's suffix instead of being left blank.
    EXPECT_EQ(tiles[0], (HabitStatTileContent{0xF86B, QStringLiteral("2mo"), QStringLiteral("Current"), true}));
    EXPECT_EQ(tiles[1], (HabitStatTileContent{0xF01A, QStringLiteral("0mo"), QStringLiteral("Longest"), false}));
    // The 30-day figure is the number passed in, a count of days, so it carries no period suffix.
    EXPECT_EQ(tiles[2], (HabitStatTileContent{0xF02C, QStringLiteral("12"), QStringLiteral("Last 30d"), false}));

    const Habit none = detailRulesHabit().copyWith({.period = QStringLiteral("month")});
    EXPECT_EQ(habitStreakTiles(none, 0)[0].value, QStringLiteral("0mo"));
    EXPECT_FALSE(habitStreakTiles(none, 0)[0].highlighted);

    // A period other than week or month gets the suffix for days, including an unknown one such as
    // "fortnight".
    const struct {
        const char* period;
        const char* suffix;
    } suffixes[] = {{"week", "wk"}, {"month", "mo"}, {"day", "d"}, {"fortnight", "d"}};
    for (const auto& c : suffixes)
        EXPECT_EQ(habitStreakSuffix(detailRulesHabit().copyWith({.period = QString::fromLatin1(c.period)})),
                  QString::fromLatin1(c.suffix))
            << c.period;
}

// ---- today panel -----------------------------------------------------------------------------------

TEST(HabitTodayPanelRules, OffersWhatTheHabitCanDoToday) {
    using Tone = HabitTodayPanelContent::Tone;
    struct Case {
        const char* name;
        Habit habit;
        // No value means the panel offers no amount to log, as for a yes/no habit; the loop checks
        // that logAmount agrees with this.
        std::optional<QString> addLabel;
        bool reset;
        bool skip;
        bool undoSkip;
        Tone tone;
    };
    // Together the cases show that reset needs a measurable habit with something logged today, and
    // that skip is withheld from limits, finished habits and days already skipped.
    const Habit glasses = detailRulesHabit("measurable", 8).copyWith({.unit = QStringLiteral("glasses")});
    // Without a unit the button falls back to "Log one". A limit of 3 turns to the danger tone
    // once 5 are logged.
    const Habit limit = detailRulesHabit("measurable", 3, "at_most");
    const Case cases[] = {
        {"yes/no, not done", detailRulesHabit(), std::nullopt, false, true, false, Tone::secondary},
        {"yes/no, done", detailRulesHabit().copyWith({.todayValue = 1.0, .periodComplete = true}), std::nullopt, false,
         false, false, Tone::habit},
        {"measurable, some logged", glasses.copyWith({.todayValue = 3.0}), QStringLiteral("Add glasses"), true, true,
         false, Tone::secondary},
        {"at most, no unit", limit, QStringLiteral("Log one"), false, false, false, Tone::secondary},
        {"at most, over", limit.copyWith({.todayValue = 5.0, .periodValue = 5.0}), QStringLiteral("Log one"), true,
         false, false, Tone::danger},
        {"skipped", glasses.copyWith({.todayValue = 2.0, .todaySkipped = true}), QStringLiteral("Add glasses"), true,
         false, true, Tone::secondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HabitTodayPanelContent content = habitTodayPanelContent(c.habit);
        EXPECT_EQ(content.addLabel, c.addLabel);
        EXPECT_EQ(content.logAmount, c.addLabel.has_value());
        EXPECT_EQ(content.resetToday, c.reset);
        EXPECT_EQ(content.skipToday, c.skip);
        EXPECT_EQ(content.undoSkip, c.undoSkip);
        EXPECT_EQ(content.tone, c.tone);
    }
    // The status says the day is skipped even though this habit has a target and a unit it could
    // show progress for.
    EXPECT_EQ(habitTodayPanelContent(glasses.copyWith({.todaySkipped = true})).status, QStringLiteral("Skipped today"));
}

// ---- check-in rows ---------------------------------------------------------------------------------

TEST(HabitCheckinRowRules, LabelsByKindAndTheLocalTime) {
    // Only the value and the skipped flag vary, as the row label depends on these and on the
    // habit's kind and unit.
    const auto checkin = [](double value, bool skipped) {
        return HabitCheckin({.id = QStringLiteral("c1"),
                             .habitId = QStringLiteral("h1"),
                             .value = value,
                             .skipped = skipped,
                             .localDate = DateTime::localMidnight(Date::fromYmd(2025, 3, 7)),
                             .checkedAt = DateTime::utc(2025, 3, 7, 13, 15)});
    };
    const Habit glasses = detailRulesHabit("measurable", 8).copyWith({.unit = QStringLiteral("glasses")});
    EXPECT_EQ(habitCheckinRowLabel(glasses, checkin(2, false)), QStringLiteral("+2 glasses"));
    EXPECT_EQ(habitCheckinRowLabel(glasses, checkin(0.5, false)), QStringLiteral("+0.5 glasses"));
    EXPECT_EQ(habitCheckinRowLabel(detailRulesHabit("measurable", 8), checkin(3, false)), QStringLiteral("+3"));
    // The skipped flag wins over the value, so the logged 1 is not shown.
    EXPECT_EQ(habitCheckinRowLabel(glasses, checkin(1, true)), QStringLiteral("Skipped"));
    EXPECT_EQ(habitCheckinRowLabel(detailRulesHabit(), checkin(1, false)), QStringLiteral("Done"));

    ScopedLocalZone zone("America/New_York");
    // New York is five hours behind UTC on this day, so 13:15 becomes 8:15 AM.
    EXPECT_EQ(habitCheckinTimeText(DateTime::utc(2025, 3, 7, 13, 15), test::machineZone()),
              QStringLiteral("Fri, 3/7 · 8:15 AM"));
    // Converting to the zone moves the date as well: 04:05 UTC on Saturday is still Friday evening
    // there.
    EXPECT_EQ(habitCheckinTimeText(DateTime::utc(2025, 3, 8, 4, 5), test::machineZone()),
              QStringLiteral("Fri, 3/7 · 11:05 PM"));
    // Daylight saving began the day before, so the offset is now four hours and 04:00 UTC is
    // exactly midnight, written as 12:00 AM. With the winter offset it would read 11:00 PM on
    // Sunday.
    EXPECT_EQ(habitCheckinTimeText(DateTime::utc(2025, 3, 10, 4, 0), test::machineZone()),
              QStringLiteral("Mon, 3/10 · 12:00 AM"));
}

} // namespace
} // namespace korvella
