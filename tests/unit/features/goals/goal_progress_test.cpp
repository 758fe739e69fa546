/*
 * Checks the fractions, texts, colours and day counts that goals and their celebration records are
 * shown with, mostly through tables of inputs and expected results. Goals start from makeGoal and
 * are varied with copyWith, while target dates mostly pass through GoalRepository::readGoal so
 * that they arrive in the form the app holds. Time reaches the functions under test as arguments:
 * a ManualClock for the present moment and a zone provider for the user's days. Where a test sets
 * a ScopedLocalZone, that comes before any local DateTime is built or any goal is read, because
 * both depend on the zone in force at that moment.
 */
#include "core/time/zone_provider.h"
#include "data/repositories/goal_repository.h"
#include "features/goals/goal_celebration.h"
#include "features/goals/goal_progress.h"
#include "goal_fixtures.h"
#include "support/machine_zone.h"
#include "support/run_sync.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace korvella {
namespace {

using test::makeGoal;

// One zone east of UTC without daylight saving, one that springs forward on 2026-03-08.
constexpr const char* kZones[] = {"Asia/Kolkata", "America/New_York"};

// HexArgb writes eight lower-case digits with the alpha first, so a comparison also catches a
// wrong opacity. Expected colours in the tables must have the same form, such as #ffe2725b for an
// opaque one.
QString colorName(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// The tests using this helper depend on completedAt being set, not on which moment it holds. The
// status is left as it was, so a goal can be both on hold and completed.
Goal completed(Goal goal) {
    return goal.copyWith({.completedAt = DateTime::utc(2026, 3, 1, 12)});
}

Goal withStatus(Goal goal, const char* status) {
    return goal.copyWith({.status = QString::fromLatin1(status)});
}

// The target date as the app holds it: read from the record's JSON, where it is sent as the day's UTC midnight.
Goal goalReadWithTarget(Date target) {
    // Starting from a complete record leaves the target date as the one field that differs. The
    // conversion to a local midnight happens inside readGoal, so a caller that wants a certain
    // zone must have set it before calling this.
    Json json = makeGoal("deadline").toJson();
    json["target_date"] = DateTime::utcMidnight(target).toIso8601().toStdString();
    return GoalRepository::readGoal(json);
}

// The start is added after the read and so keeps the exact instant given, without a trip through
// JSON.
Goal deadlineOn(Date day, std::optional<DateTime> start = std::nullopt) {
    return goalReadWithTarget(day).copyWith({.startDate = start});
}

// Holds the goal with the two results expected for it. The fraction lies between 0 and 1 even
// where the label shows an amount beyond the target.
struct ValueGoalCase {
    Goal goal;
    double fraction;
    const char* label;
};

// The kinds whose progress does not depend on the day, in both zones.
TEST(GoalProgress, FractionAndLabelFollowTheKind) {
    // Completion wins over the kind and the amounts: 10 of 1000 is still 1 once completed. A
    // target that is missing, zero or negative gives 0, which keeps the division from being done
    // with it. Numeric and percentage labels cut the decimals toward zero while the fraction keeps
    // them, so 3.7 of 10 reads "3 / 10 books" but gives 0.37, and -2.9 reads -2. Results are
    // clamped: 14 of 12 gives 1 and a negative amount gives 0.
    const ValueGoalCase cases[] = {
        {completed(makeGoal("binary")), 1, "Completed"},
        {completed(makeGoal("currency", 10, 1000)), 1, "Completed"},
        {completed(makeGoal("deadline")), 1, "Completed"},
        {withStatus(makeGoal("binary"), "not_started"), 0, "Not started"},
        {makeGoal("binary"), 0, "In progress"},
        {withStatus(makeGoal("binary"), "on_hold"), 0, "In progress"},
        {makeGoal("currency", 1500, 10000), 0.15, "$1.5k / $10k"},
        {makeGoal("currency", 250, 1000, QStringLiteral("$")), 0.25, "$250 / $1k"},
        {makeGoal("currency", 1200, 3000, QStringLiteral("EUR")), 0.4, "1.2k / 3k EUR"},
        {makeGoal("currency", 5, 10, QString()), 0.5, "5 / 10 "},
        {makeGoal("currency", 12.5, 2500000), 0.000005, "$12.50 / $2.5M"},
        {makeGoal("currency", 500, 0), 0, "$500 / $0"},
        {makeGoal("currency", 500), 0, "$500 / $0"},
        {makeGoal("currency", 5, -10), 0, "$5 / $-10"},
        {makeGoal("currency", std::nullopt, 100), 0, "$0 / $100"},
        {makeGoal("numeric", 3.7, 10, QStringLiteral("books")), 0.37, "3 / 10 books"},
        {makeGoal("numeric", 14, 12, QString()), 1, "14 / 12"},
        {makeGoal("numeric", -2.9, 12), 0, "-2 / 12"},
        {makeGoal("numeric", 4, 0), 0, "4 / 0"},
        {makeGoal("percentage", 150), 1, "150%"},
        {makeGoal("percentage", 42.9), 0.429, "42%"},
        {makeGoal("percentage"), 0, "0%"},
        {makeGoal("deadline"), 0, "No deadline"},
        {makeGoal("habit", 3, 4), 0, ""},
    };
    const ManualClock clock(DateTime::utc(2026, 3, 10, 12));
    for (const char* zoneName : kZones) {
        ScopedLocalZone zone{QByteArray(zoneName)};
        for (const auto& c : cases) {
            // The trace names both goal and zone, since the same row runs once in each zone and
            // the row alone would not tell which run failed.
            SCOPED_TRACE(c.goal.toString().toStdString() + " in " + zoneName);
            EXPECT_DOUBLE_EQ(progressFraction(c.goal, clock, test::machineZone()), c.fraction);
            EXPECT_EQ(progressLabel(c.goal, clock, test::machineZone()), QString::fromUtf8(c.label));
        }
    }
}

// There are three bands, and the rows sit on their edges. Exactly 0.5 still belongs to the lowest
// band, 0.51 and 0.99 to the middle one, and the top band begins at 1 and also takes values above
// it.
TEST(GoalProgress, ColourByFraction) {
    const std::pair<double, const char*> cases[] = {
        {1.2, "#ff7a8560"}, {1, "#ff7a8560"},    {0.99, "#ff3e5766"}, {0.51, "#ff3e5766"},
        {0.5, "#ffe2725b"}, {0.15, "#ffe2725b"}, {0, "#ffe2725b"},
    };
    for (const auto& [fraction, colour] : cases)
        EXPECT_EQ(colorName(goalProgressColor(fraction)), QString::fromLatin1(colour)) << fraction;
}

TEST(GoalProgress, CompactAmountsRoundTheStoredValueHalfAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {2'500'000, "2.5M"},
        {1'000'000, "1.0M"},
        {1'250'000, "1.3M"},
        {1'350'000, "1.4M"},
        {2'000, "2k"},
        {2'500, "2.5k"},
        {1'250, "1.3k"},
        {999'999, "1000.0k"},
        {1'000, "1k"},
        {1'000.5, "1.0k"},
        {999.5, "999.50"},
        {12, "12"},
        {12.5, "12.50"},
        {12.125, "12.13"},
        {12.375, "12.38"},
        {0.125, "0.13"},
        {2.675, "2.67"},
        {0.005, "0.01"},
        {0, "0"},
        {-3, "-3"},
        {-12.125, "-12.13"},
        {-1'500, "-1500"},
        {-0.001, "0.00"},
    };
    for (const auto& [x, text] : cases)
        EXPECT_EQ(formatCompactAmount(x), QString::fromLatin1(text)) << x;
}

// Only ties that the double holds exactly are true halves. 1.25 is one and gives 1.3, but 1.15 is
// stored just below the half and gives 1.1, and 0.45 just above it and gives 0.5. Scaling by ten
// before rounding could turn such near misses into ties and change the text.
TEST(GoalProgress, FixedDecimalsAndWholeNumbersRoundHalvesAwayFromZero) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.5, 0, "1"},    {-0.5, 0, "-1"},  {2.5, 0, "3"},      {1.25, 1, "1.3"},     {1.35, 1, "1.4"},
        {1.15, 1, "1.1"}, {0.45, 1, "0.5"}, {9.995, 2, "9.99"}, {9.9951, 2, "10.00"}, {1e12 + 0.5, 0, "1000000000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixedHalfAway(c.value, c.decimals), QString::fromLatin1(c.text)) << c.value;
    // 2.5 giving 3 rules out rounding halves to even, and -2.5 giving -3 rules out adding a half
    // and taking the floor, which would give -2.
    const std::pair<double, std::int64_t> wholes[] = {{0.5, 1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {2.49, 2}};
    for (const auto& [value, whole] : wholes)
        EXPECT_EQ(roundHalfAway(value), whole) << value;
}

// One target day with the texts expected from three functions: label from progressLabel, the chip
// fields from goalDeadlineChip, and figure and secondary from goalProgressHeadline.
struct DeadlineCase {
    // May run past 31, because Date::fromYmd is relied on to carry the surplus into the next
    // month: day 36 is 5 April.
    int targetDay; // in March 2026
    const char* label;
    const char* chip;
    const char* chipColour; // empty: the tertiary text colour
    const char* figure;
    const char* secondary;
};

// 23:30 on 10 March, local time: east of UTC far enough or west of it the UTC date differs from the local one,
// so a count over instants or over UTC dates lands a day off.
TEST(GoalProgress, DeadlineTextsCountCalendarDaysInTheUsersZone) {
    // Counts are taken from the 10th, so day 36 is 26 days ahead. The chip counts days up to 7
    // ahead and names the date from 8 on, while the label keeps counting. The chip has a warning
    // colour from today up to 3 days ahead, another one when overdue, and none from 4 days ahead.
    // The figure has no sign: the words "remaining" and "overdue" carry the direction.
    const DeadlineCase cases[] = {
        {10, "Due today", "Due today", "#ffd99c3b", "0", "days remaining"},
        {11, "1d remaining", "Due tomorrow", "#ffd99c3b", "1", "days remaining"},
        {9, "1d overdue", "1d overdue", "#ffb0432a", "1", "days overdue"},
        {3, "7d overdue", "7d overdue", "#ffb0432a", "7", "days overdue"},
        {12, "2d remaining", "2d left", "#ffd99c3b", "2", "days remaining"},
        {13, "3d remaining", "3d left", "#ffd99c3b", "3", "days remaining"},
        {14, "4d remaining", "4d left", "", "4", "days remaining"},
        {17, "7d remaining", "7d left", "", "7", "days remaining"},
        {18, "8d remaining", "Mar 18", "", "8", "days remaining"},
        {36, "26d remaining", "Apr 5", "", "26", "days remaining"},
    };
    for (const test::UserZone& userZone : test::userZones()) {
        const char* zoneName = userZone.name;
        ScopedLocalZone zone{userZone.id()};
        // Built from local wall time inside the loop, so it is half an hour before midnight in
        // each zone, at a different instant each time.
        const ManualClock clock(DateTime::local(2026, 3, 10, 23, 30));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zoneName) + " target day " + std::to_string(c.targetDay));
            const Goal goal = deadlineOn(Date::fromYmd(2026, 3, c.targetDay));
            EXPECT_EQ(progressLabel(goal, clock, test::machineZone()), QString::fromLatin1(c.label));
            const auto chip = goalDeadlineChip(goal, clock, test::machineZone());
            // An assertion that stops the test, because the lines below dereference the chip.
            ASSERT_TRUE(chip);
            EXPECT_EQ(chip->text, QString::fromLatin1(c.chip));
            // A chip without a colour of its own is turned into an empty string, which lets one
            // column state both the colour and its absence.
            EXPECT_EQ(chip->color ? colorName(*chip->color) : QString(), QString::fromLatin1(c.chipColour));
            const auto headline = goalProgressHeadline(goal, clock, test::machineZone());
            EXPECT_EQ(headline.figure, QString::fromLatin1(c.figure));
            EXPECT_EQ(headline.secondary, QString::fromLatin1(c.secondary));
            // The clock stands on the 10th, so a target on the 10th itself is due, not overdue.
            const bool overdue = c.targetDay < 10;
            EXPECT_EQ(headline.secondaryColor.has_value(), overdue);
            if (overdue) {
                EXPECT_EQ(colorName(headline.figureColor), QStringLiteral("#ffb0432a"));
                // The same red as the figure, with alpha b3, which is 179 of 255 or about 70
                // percent opaque.
                EXPECT_EQ(colorName(*headline.secondaryColor), QStringLiteral("#b3b0432a"));
            }
        }
        // Without a target date there is no chip at all, so callers have to test the result before
        // using it.
        EXPECT_FALSE(goalDeadlineChip(makeGoal("deadline"), clock, test::machineZone()));
    }
}

// The repository turns the wire's UTC midnight into a local one; east of UTC that instant falls on the day before
// in UTC, so the day must be read in the value's own zone.
TEST(GoalProgress, TargetDayOfAReadGoalIsTheDaySent) {
    for (const test::UserZone& userZone : test::userZones()) {
        ScopedLocalZone zone{userZone.id()};
        SCOPED_TRACE(userZone.name);
        Json json = makeGoal("deadline").toJson();
        // The text is written out here instead of being produced by DateTime, so the test does not
        // depend on the formatting that goalReadWithTarget uses.
        json["target_date"] = "2026-03-12T00:00:00.000Z";
        const Goal read = GoalRepository::readGoal(json);
        EXPECT_EQ(goalTargetDay(read), Date::fromYmd(2026, 3, 12));
        const ManualClock clock(DateTime::local(2026, 3, 10, 23, 30));
        // From the 10th to the 12th is two days, although only 24 and a half hours remain until
        // the target's local midnight.
        EXPECT_EQ(progressLabel(read, clock, test::machineZone()), QStringLiteral("2d remaining"));
    }
}

// The span runs from the start to the local midnight that begins the target day: ten days in Kolkata, one hour
// less across New York's spring-forward night.
TEST(GoalProgress, DeadlineFractionRunsToTheLocalStartOfTheTargetDay) {
    // The hours between local midnight on 1 March and local midnight on 11 March. New York skips
    // an hour on the 8th, so its ten days hold 239 hours instead of 240.
    const std::pair<const char*, double> spans[] = {{"Asia/Kolkata", 240}, {"America/New_York", 239}};
    for (const auto& [zoneName, spanHours] : spans) {
        ScopedLocalZone zone{QByteArray(zoneName)};
        SCOPED_TRACE(zoneName);
        const DateTime start = DateTime::local(2026, 3, 1);
        const Goal goal = deadlineOn(Date::fromYmd(2026, 3, 11), start);
        // Adds elapsed hours to the starting instant, not to the wall clock, so the offset change
        // does not alter how much time has passed. 120 hours give exactly 0.5 in Kolkata and about
        // 0.502 in New York.
        const auto at = [&](std::int64_t hours) {
            return progressFraction(goal, ManualClock(start.addSeconds(hours * 3600)), test::machineZone());
        };
        EXPECT_DOUBLE_EQ(at(120), 120 / spanHours);
        // Moments outside the span are clamped: before the start the fraction stays 0, and after
        // the target day has begun it stays 1.
        EXPECT_DOUBLE_EQ(at(-5), 0);
        EXPECT_DOUBLE_EQ(at(400), 1);
        const ManualClock clock(start);
        // The span is zero hours here and negative in the next check. Both must give 1 without
        // dividing by the span.
        EXPECT_DOUBLE_EQ(progressFraction(deadlineOn(Date::fromYmd(2026, 3, 1), start), clock, test::machineZone()), 1)
            << "a target day that starts when the goal does";
        EXPECT_DOUBLE_EQ(progressFraction(deadlineOn(Date::fromYmd(2026, 2, 20), start), clock, test::machineZone()), 1)
            << "a target day before the start";
        // Without a start there is no span to measure, so the fraction stays 0 however near the
        // target is.
        EXPECT_DOUBLE_EQ(progressFraction(deadlineOn(Date::fromYmd(2026, 3, 11)), clock, test::machineZone()), 0)
            << "no start date";
    }
}

// The user's zone decides, not the machine's: once the service knows the zone, days start at its midnight.
TEST(GoalProgress, DaysFollowTheUsersZoneOverTheMachines) {
    ScopedLocalZone machine{QByteArrayLiteral("America/Los_Angeles")};
    // The callback supplies the name of the user's zone. The service is initialised before its
    // first use below, as the zone has to be known by then.
    TimezoneService zone([] { return QStringLiteral("Asia/Kolkata"); });
    runSync(zone.init());
    // Kolkata is five and a half hours ahead of UTC, so its 11 March begins at 18:30 UTC on the
    // 10th.
    EXPECT_EQ(localDayStart(Date::fromYmd(2026, 3, 11), zone), DateTime::utc(2026, 3, 10, 18, 30));
    // 01:00 on 11 March in Kolkata is still 10 March in Los Angeles.
    const ManualClock clock(DateTime::utc(2026, 3, 10, 19, 30));
    // This goal is read while the machine is in Los Angeles, so its target is a midnight there.
    // The day still counts as the 11th because it is taken from the value's own zone, and only
    // "today" comes from the user's zone. Taking today from the machine would give one day
    // remaining.
    const Goal goal = deadlineOn(Date::fromYmd(2026, 3, 11));
    EXPECT_EQ(progressLabel(goal, clock, zone), QStringLiteral("Due today"));
    EXPECT_EQ(goalDeadlineChip(goal, clock, zone)->text, QStringLiteral("Due today"));
}

// The headline in its parts. The suffix is separate from the figure, so that "42" and "%" can be
// drawn differently, and plain marks a headline that holds no amount.
struct HeadlineCase {
    Goal goal;
    const char* figure;
    const char* suffix;
    const char* secondary;
    bool plain;
};

TEST(GoalProgress, PanelHeadlineByKind) {
    // A target that is missing or zero turns the secondary text into "Set a target". A numeric
    // target of 0.9 does the same, as its whole part is 0. A dollar unit, or none, puts the sign
    // before the amount, while another unit such as EUR follows the target and is left out of the
    // figure.
    const HeadlineCase cases[] = {
        {makeGoal("currency", 1500, 10000), "$1.5k", "", "/ $10k", false},
        {makeGoal("currency", 1500, 10000, QStringLiteral("USD")), "$1.5k", "", "/ $10k", false},
        {makeGoal("currency", 1200, 3000, QStringLiteral("EUR")), "1.2k", "", "/ 3k EUR", false},
        {makeGoal("currency", 1500, 0), "$1.5k", "", "Set a target", false},
        {makeGoal("currency", 1500), "$1.5k", "", "Set a target", false},
        {makeGoal("numeric", 3.7, 10, QStringLiteral("books")), "3", "", "/ 10 books", false},
        {makeGoal("numeric", 3, 10, QString()), "3", "", "/ 10", false},
        {makeGoal("numeric", 3, 0.9), "3", "", "Set a target", false},
        {makeGoal("percentage", 42.9), "42", "%", "", false},
        {makeGoal("deadline"), "No deadline set", "", "", true},
        {makeGoal("habit"), "", "", "", true},
    };
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Kolkata")};
    const ManualClock clock(DateTime::utc(2026, 3, 10, 12));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goal.toString().toStdString());
        const auto headline = goalProgressHeadline(c.goal, clock, test::machineZone());
        EXPECT_EQ(headline.figure, QString::fromLatin1(c.figure));
        EXPECT_EQ(headline.figureSuffix, QString::fromLatin1(c.suffix));
        EXPECT_EQ(headline.secondary, QString::fromLatin1(c.secondary));
        EXPECT_EQ(headline.plain, c.plain);
        // In these rows the figure takes the colour of the progress fraction, including the plain
        // ones. An overdue deadline is different and has its own red.
        EXPECT_EQ(headline.figureColor, goalProgressColor(progressFraction(c.goal, clock, test::machineZone())));
    }
    // The percentage is cut, not rounded, so 0.999 reads 99% and 100% is not shown before the goal
    // is reached.
    EXPECT_EQ(progressPercentText(0.999), QStringLiteral("99% complete"));
    EXPECT_EQ(progressPercentText(1), QStringLiteral("100% complete"));
}

// A completion date hides the row whatever the status says: the abandoned goal with one shows
// nothing. Otherwise a deadline needs a date, and the other kinds need a status such as on_hold or
// not_started.
TEST(GoalProgress, MetaRowShowsForDeadlinesWithADateAndForGoalsNotActive) {
    const Goal dated = deadlineOn(Date::fromYmd(2026, 3, 20));
    const std::pair<Goal, bool> cases[] = {
        {dated, true},
        {completed(dated), false},
        {withStatus(dated, "on_hold"), true},
        {makeGoal("deadline"), false},
        {makeGoal("currency", 1, 2), false},
        {withStatus(makeGoal("currency", 1, 2), "on_hold"), true},
        {withStatus(makeGoal("binary"), "not_started"), true},
        {completed(withStatus(makeGoal("binary"), "abandoned")), false},
    };
    for (const auto& [goal, shows] : cases)
        EXPECT_EQ(showsGoalMetaRow(goal), shows) << goal.toString().toStdString();
}

TEST(GoalProgress, GoalColourTexts) {
    // Six digits get full opacity, and eight are read with the alpha first. The hash is optional
    // and may even stand inside, so FF#00AA00 reads as FF00AA00, but a second one is refused.
    // Length alone is not enough: +FFFFF has six characters, yet a sign is not a hex digit.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {QStringLiteral("#FF0000"), "#ffff0000"},
        {QStringLiteral("00ff7f"), "#ff00ff7f"},
        {QStringLiteral("#80112233"), "#80112233"},
        {QStringLiteral("FF#00AA00"), "#ff00aa00"},
        {QStringLiteral("#FFF"), ""},
        {QStringLiteral("#GG0000"), ""},
        {QStringLiteral("##FF0000"), ""},
        {QStringLiteral("+FFFFF"), ""},
        {QStringLiteral(" FFFFFF"), ""},
        {QString(), ""},
        {std::nullopt, ""},
    };
    for (const auto& [text, colour] : cases) {
        const auto parsed = parseGoalColor(text);
        // A refused text becomes an empty string here, so the table can expect it without a
        // separate flag.
        EXPECT_EQ(parsed ? colorName(*parsed) : QString(), QString::fromLatin1(colour))
            << text.value_or("(none)").toStdString();
    }
}

// Leaves the dates out, so a test about day counts has to add startDate and completedAt with
// copyWith. The title matters only where the accessible label is checked.
GoalCelebration celebration(const char* kind, std::optional<double> target = std::nullopt,
                            std::optional<QString> unit = std::nullopt) {
    return GoalCelebration({.goalId = QStringLiteral("g1"),
                            .goalTitle = QStringLiteral("Read more"),
                            .goalType = QString::fromLatin1(kind),
                            .targetValue = target,
                            .unit = unit});
}

// A start, a completion and perhaps a target, with the day counts they should give. early is
// negative for a late completion and empty when there is no target, which keeps "no target" apart
// from 0, "on the day".
struct DaysCase {
    DateTime start;
    DateTime done;
    std::optional<Date> target;
    std::int64_t making;
    std::optional<std::int64_t> early;
};

// Local wall times, so each zone's own midnights and its spring-forward night are crossed.
TEST(GoalProgress, DayCountsAreCalendarDaysOfTheUsersZone) {
    for (const test::UserZone& userZone : test::userZones()) {
        const char* zoneName = userZone.name;
        ScopedLocalZone zone{userZone.id()};
        // Reads the zone in force when it is called, so the table below has to be built inside the
        // loop.
        const auto local = [](int day, int hour, int minute = 0) {
            return DateTime::local(2026, 3, day, hour, minute);
        };
        const auto march = [](int day) { return Date::fromYmd(2026, 3, day); };
        // Dates are counted, not hours: 23:30 to 00:30 is one day in the making, and noon on the
        // 7th to noon on the 9th is two, although New York has only 47 hours between them.
        // Finishing at 23:00 on the target day is still on time, and half an hour after its
        // midnight is one day late. A completion before the start gives 0, not a negative count.
        const DaysCase cases[] = {
            {local(1, 23, 30), local(2, 0, 30), march(12), 1, 10},
            {local(7, 12), local(9, 12), march(12), 2, 3},
            {local(7, 12), local(7, 23, 59), march(7), 0, 0},
            {local(1, 8), local(12, 23), march(12), 11, 0},
            {local(1, 8), local(13, 0, 30), march(12), 12, -1},
            {local(5, 8), local(3, 8), std::nullopt, 0, std::nullopt},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zoneName) + " " + c.start.toString().toStdString() + " to " +
                         c.done.toString().toStdString());
            GoalCelebration record = celebration("binary").copyWith({.startDate = c.start, .completedAt = c.done});
            if (c.target)
                record = record.copyWith({.targetDate = goalReadWithTarget(*c.target).targetDate()});
            EXPECT_EQ(daysInTheMaking(record, test::machineZone()), c.making);
            EXPECT_EQ(daysEarly(record, test::machineZone()), c.early);
        }
    }
}

// A goal completed at any moment of the user's day, its target read from the record: three days after the day of
// the completion is three days early, that day itself is not early, the day before is one late.
TEST(GoalProgress, DaysEarlyOfAReadGoalAtEveryMomentOfTheDay) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        ScopedLocalZone zone{at.zone.id()};
        // The calendar day is taken from the case itself and not worked out from the instant, so
        // an error in the zone conversion cannot cancel itself out.
        const Date doneDay = Date::fromYmd(at.year, at.month, at.day);
        const ManualClock clock(at.utc());
        for (const auto& [ahead, early] : {std::pair{3, 3}, std::pair{0, 0}, std::pair{-1, -1}}) {
            const Goal goal = goalReadWithTarget(doneDay.addDays(ahead))
                                  .copyWith({.startDate = at.utc().addSeconds(-10 * 86400), .completedAt = at.utc()});
            const GoalCelebration record = goalCelebrationFromGoal(goal, clock);
            EXPECT_EQ(daysEarly(record, test::machineZone()), early) << ahead;
            EXPECT_EQ(goalTargetDay(goal), doneDay.addDays(ahead));
            // The phrase may appear only for the target three days ahead. The rows for 0 and -1
            // make sure that it is absent when the goal is on time or late.
            EXPECT_EQ(achievementSummary(record, {}, test::machineZone()).contains(QStringLiteral("3 days early")),
                      early == 3)
                << achievementSummary(record, {}, test::machineZone()).toStdString();
        }
    }
}

TEST(GoalProgress, AchievementTargetFigure) {
    // value is the number the count-up ends on, and text is that number as formatted. Both are
    // checked even where shown is false. A percentage goal ends on 100 whatever its target, so 40
    // gives 100%. The word for a numeric goal is its unit, or "Reached" without one, while a
    // currency unit goes into the amount instead.
    const struct {
        GoalCelebration record;
        bool shown;
        double value;
        const char* text;
        const char* word;
    } cases[] = {
        {celebration("currency", 2500, QStringLiteral("USD")), true, 2500, "$2,500", "Saved"},
        {celebration("currency", 2500, QStringLiteral("EUR")), true, 2500, "2,500 EUR", "Saved"},
        {celebration("currency", 2500), true, 2500, "$2,500", "Saved"},
        {celebration("currency", 2500, QStringLiteral("$")), true, 2500, "$2,500", "Saved"},
        {celebration("currency", 0), false, 0, "$0", "Saved"},
        {celebration("numeric", 12, QStringLiteral("books")), true, 12, "12", "books"},
        {celebration("numeric", 12, QString()), true, 12, "12", "Reached"},
        {celebration("numeric", 1234567.5), true, 1234567.5, "1,234,568", "Reached"},
        {celebration("numeric"), false, 0, "0", "Reached"},
        {celebration("percentage", 40), true, 100, "100%", "Complete"},
        {celebration("binary", 3), false, 3, "3", ""},
        {celebration("deadline"), false, 0, "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.toString().toStdString());
        EXPECT_EQ(showsAchievementTarget(c.record), c.shown);
        EXPECT_DOUBLE_EQ(achievementTargetValue(c.record), c.value);
        EXPECT_EQ(formatAchievementValue(c.record, c.value), QString::fromLatin1(c.text));
        EXPECT_EQ(achievementTargetWord(c.record), QString::fromLatin1(c.word));
    }
    // The count-up passes through values between 0 and the target.
    EXPECT_EQ(formatAchievementValue(celebration("percentage"), 99.5), QStringLiteral("100%"));
    // Values on the way are rounded to the nearest whole, unlike progressLabel, which cuts 42.9 to
    // 42%.
    EXPECT_EQ(formatAchievementValue(celebration("percentage"), 12.4), QStringLiteral("12%"));
    // Rounding comes before grouping, so 999.5 becomes 1000 first and then gets its comma.
    EXPECT_EQ(formatAchievementValue(celebration("currency"), 999.5), QStringLiteral("$1,000"));
    EXPECT_EQ(groupThousands(999), QStringLiteral("999"));
    EXPECT_EQ(groupThousands(100000), QStringLiteral("100,000"));
}

TEST(GoalProgress, AchievementSummarySentences) {
    ScopedLocalZone zone{QByteArrayLiteral("America/New_York")};
    // Runs from 9:00 to 18:00, so the elapsed time is never a whole number of days and only
    // counting dates gives the expected figures.
    const auto spanning = [](GoalCelebration record, int startDay, int doneDay) {
        return record.copyWith(
            {.startDate = DateTime::local(2026, 3, startDay, 9), .completedAt = DateTime::local(2026, 3, doneDay, 18)});
    };
    const GoalTaskProgress threeOfFour({.completed = 3, .total = 4});
    // The sentences keep a fixed order: target, tasks, milestones, days early, days in the making.
    // Parts with nothing to say are left out, such as a total of 0 tasks or a completion on the
    // target day itself. Starting and finishing on one day counts as "1 day", although
    // daysInTheMaking gives 0 for it. The targets here are UTC midnights, and their day is still
    // the 12th: finishing on the 9th is 3 days early, where reading them in New York time would
    // give 2.
    const struct {
        GoalCelebration record;
        AchievementContext context;
        const char* summary;
    } cases[] = {
        {spanning(celebration("binary"), 4, 4), {}, "1 day in the making."},
        {spanning(celebration("percentage", 80), 1, 13),
         {threeOfFour},
         "100% Complete. 3 of 4 tasks done. 12 days in the making."},
        {spanning(celebration("currency", 2500), 4, 9).copyWith({.targetDate = DateTime::utc(2026, 3, 12)}),
         {std::nullopt, 3, 2},
         "$2,500 Saved. 2 of 3 milestones. 3 days early. 5 days in the making."},
        {spanning(celebration("numeric", 12, QString()), 9, 11).copyWith({.targetDate = DateTime::utc(2026, 3, 12)}),
         {GoalTaskProgress({.completed = 0, .total = 0})},
         "12 Reached. 1 day early. 2 days in the making."},
        {spanning(celebration("deadline"), 2, 12).copyWith({.targetDate = DateTime::utc(2026, 3, 12)}),
         {},
         "10 days in the making."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(achievementSummary(c.record, c.context, test::machineZone()), QString::fromLatin1(c.summary))
            << c.record.toString().toStdString();
}

TEST(GoalProgress, AchievementLabelGainsTheSummaryOnceRevealed) {
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Kolkata")};
    const GoalCelebration record =
        celebration("percentage")
            .copyWith({.startDate = DateTime::local(2026, 3, 1, 9), .completedAt = DateTime::local(2026, 3, 13, 18)});
    const AchievementContext context{GoalTaskProgress({.completed = 3, .total = 4})};
    // Before the reveal the label holds only the title, so the results are not read out ahead of
    // their display. The context is passed in both calls and makes no difference to the first.
    EXPECT_EQ(achievementAccessibleLabel(record, context, false, test::machineZone()),
              QStringLiteral("Goal achieved. Read more."));
    EXPECT_EQ(achievementAccessibleLabel(record, context, true, test::machineZone()),
              QStringLiteral("Goal achieved. Read more. 100% Complete. 3 of 4 tasks done. 12 days in the making."));
}

// The user's day of the instant: 20:00 UTC on 4 March is already the 5th in Kolkata.
TEST(GoalProgress, MonthDayIsTheUsersDay) {
    // 03:00 UTC on the 5th is 22:00 on the 4th in New York. The last two rows cover the ends of
    // the year, and the day has no leading zero.
    const std::tuple<const char*, DateTime, const char*> cases[] = {
        {"Asia/Kolkata", DateTime::utc(2026, 3, 4, 20), "Mar 5"},
        {"America/New_York", DateTime::utc(2026, 3, 5, 3), "Mar 4"},
        {"America/New_York", DateTime::utc(2026, 12, 31, 12), "Dec 31"},
        {"Asia/Kolkata", DateTime::utc(2026, 1, 1), "Jan 1"},
    };
    for (const auto& [zoneName, instant, text] : cases) {
        ScopedLocalZone zone{QByteArray(zoneName)};
        EXPECT_EQ(formatMonthDay(instant, test::machineZone()), QString::fromLatin1(text)) << zoneName;
    }
}

// Takes the creation time separately because it stands in for a missing start when the days are
// counted.
Goal completedGoal(const char* id, std::optional<DateTime> start, DateTime created, DateTime done) {
    return makeGoal("binary").copyWith(
        {.id = QString::fromLatin1(id), .startDate = start, .completedAt = done, .createdAt = created});
}

// "This month" is the user's month: a completion at 23:30 on the last evening of February is February's even
// when UTC has reached March (New York), and one just after midnight on 1 March is March's even while UTC is
// still in February (Kolkata).
TEST(GoalProgress, CompletedGoalsStatistics) {
    for (const char* zoneName : kZones) {
        ScopedLocalZone zone{QByteArray(zoneName)};
        SCOPED_TRACE(zoneName);
        const ManualClock clock(DateTime::local(2026, 3, 10, 12));
        // "late" runs from 20 to 28 February, 8 days, and its earlier creation date is ignored
        // because it has a start. "early" starts and ends on 1 March, 0 days. "made" has no start
        // and counts from its creation on the 2nd to the 9th, 7 days. The last two were completed
        // in March, which makes thisMonth 2.
        const QList<Goal> goals = {
            completedGoal("late", DateTime::local(2026, 2, 20, 12), DateTime::local(2026, 2, 1),
                          DateTime::local(2026, 2, 28, 23, 30)),
            completedGoal("early", DateTime::local(2026, 3, 1, 0, 10), DateTime::local(2026, 2, 1),
                          DateTime::local(2026, 3, 1, 0, 30)),
            completedGoal("made", std::nullopt, DateTime::local(2026, 3, 2, 10), DateTime::local(2026, 3, 9, 12)),
        };
        const auto stats = completedGoalsStats(goals, clock, test::machineZone());
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->thisMonth, 2);
        EXPECT_EQ(stats->averageDays, 5) << "(8 + 0 + 7) / 3";
        // A goal finished on the day it started counts as 0 here, without the minimum of one day
        // that the summary sentence applies.
        EXPECT_EQ(stats->fastestDays, 0);
        EXPECT_EQ(stats->averageLabel, QStringLiteral("avg days"));
        EXPECT_EQ(stats->fastestLabel, QStringLiteral("fastest (days)"));

        // One day and two days, so the average is the exact half 1.5. The second goal crosses New
        // York's short night and must still count as two.
        const QList<Goal> short_ = {
            completedGoal("one", DateTime::local(2026, 3, 2, 12), DateTime::local(2026, 3, 1),
                          DateTime::local(2026, 3, 3, 12)),
            completedGoal("two", DateTime::local(2026, 3, 6, 12), DateTime::local(2026, 3, 1),
                          DateTime::local(2026, 3, 8, 12)),
        };
        const auto halves = completedGoalsStats(short_, clock, test::machineZone());
        ASSERT_TRUE(halves);
        EXPECT_EQ(halves->averageDays, 2) << "1.5 rounds away from zero";
        // The wording follows the rounded average, here 2, and each label is chosen by its own
        // number: the fastest is 1 and takes the singular.
        EXPECT_EQ(halves->averageLabel, QStringLiteral("avg days"));
        EXPECT_EQ(halves->fastestDays, 1);
        EXPECT_EQ(halves->fastestLabel, QStringLiteral("fastest (day)"));
        // With only the first goal left the average is exactly 1, the one case that gives the
        // singular "avg day".
        EXPECT_EQ(completedGoalsStats(short_.mid(0, 1), clock, test::machineZone())->averageLabel,
                  QStringLiteral("avg day"));
        // An empty list gives no statistics at all instead of zeros, which also avoids dividing by
        // a count of 0.
        EXPECT_FALSE(completedGoalsStats({}, clock, test::machineZone()));
    }
}

} // namespace
} // namespace korvella
