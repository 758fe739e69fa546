/*
 * Checks the functions that turn a task's fields into what the user reads: recurrence summaries,
 * ordinals, deadline urgency, due labels with their colour, and plain previews of Markdown
 * descriptions. The functions are called directly on tasks or strings built in place, without a
 * server or provider container. Inputs and expected results sit side by side in tables, run
 * through parameterised tests or loops. Where the day matters, the test passes a fixed date or a
 * manual clock and first sets the machine's zone through a scoped object, which has to live as
 * long as the checks that depend on it.
 */
#include "core/time/zone_provider.h"
#include "features/tasks/due_labels.h"
#include "features/tasks/recurrence_text.h"
#include "support/machine_zone.h"
#include "support/qt_printers.h"
#include "support/task_fixtures.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeTask;

// ---- recurrence text -------------------------------------------------------------------------

struct RecurrenceCase {
    // The rows below fill these fields by position, so their order here must match the rows.
    RecurrenceFrequency frequency;
    qint64 interval;
    // Days count from 0 for Monday to 6 for Sunday. No value means the rule names no days.
    std::optional<QList<qint64>> weekdays;
    std::optional<qint64> monthDay;
    // A relative rule counts from the completion, and its text ends in "after completion".
    RecurrenceScheduleType type;
    const char* expected;
};

class RecurrenceText : public ::testing::TestWithParam<RecurrenceCase> {};

TEST_P(RecurrenceText, SummarisesTheRule) {
    const auto& c = GetParam();
    // C++ requires designated initialisers to follow the order in which the fields are declared,
    // so a new field has to go in at its declared place.
    const Task task = makeTask(QStringLiteral("t"))
                          .copyWith({.isRecurring = true,
                                     .recurrenceFrequency = c.frequency,
                                     .recurrenceInterval = c.interval,
                                     .recurrenceScheduleType = c.type,
                                     .recurrenceWeekdays = c.weekdays,
                                     .recurrenceMonthDay = c.monthDay});
    EXPECT_EQ(formatRecurrence(task), QString::fromUtf8(c.expected));
}

const auto kFixed = RecurrenceScheduleType::fixed;
const auto kWeekly = RecurrenceFrequency::weekly;
// The weekly rows show that the set of days decides, not its order: {6, 5} is still "Weekends",
// and {2, 0} reads "Every Mon, Wed". With an interval of 2 the days are left out and only "Every 2
// weeks" remains. The 12th and 22nd cover both endings of a day that ends in 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, RecurrenceText,
    ::testing::Values(
        RecurrenceCase{kWeekly, 1, std::nullopt, {}, kFixed, "Weekly"},
        RecurrenceCase{kWeekly, 1, QList<qint64>{0, 1, 2, 3, 4, 5, 6}, {}, kFixed, "Daily"},
        RecurrenceCase{kWeekly, 1, QList<qint64>{0, 1, 2, 3, 4}, {}, kFixed, "Weekdays"},
        RecurrenceCase{kWeekly, 1, QList<qint64>{6, 5}, {}, kFixed, "Weekends"},
        RecurrenceCase{kWeekly, 1, QList<qint64>{5}, {}, kFixed, "Every Sat"},
        RecurrenceCase{kWeekly, 1, QList<qint64>{2, 0}, {}, kFixed, "Every Mon, Wed"},
        RecurrenceCase{kWeekly, 2, QList<qint64>{0, 2}, {}, kFixed, "Every 2 weeks"},
        RecurrenceCase{RecurrenceFrequency::monthly, 1, {}, 22, kFixed, "Monthly on the 22nd"},
        RecurrenceCase{RecurrenceFrequency::monthly, 1, {}, 12, kFixed, "Monthly on the 12th"},
        RecurrenceCase{
            RecurrenceFrequency::daily, 1, {}, {}, RecurrenceScheduleType::relative, "Daily after completion"},
        RecurrenceCase{
            RecurrenceFrequency::daily, 3, {}, {}, RecurrenceScheduleType::relative, "Every 3 days after completion"},
        RecurrenceCase{RecurrenceFrequency::yearly, 1, {}, {}, kFixed, "Yearly"}));

TEST(RecurrenceTextEdge, IsEmptyWhenNotRecurringAndKeepsTheTasksOwnDayOrder) {
    // Has a frequency but isn't marked as recurring, and the mark decides: the text stays empty.
    const Task stored = makeTask(QStringLiteral("t")).copyWith({.recurrenceFrequency = RecurrenceFrequency::daily});
    EXPECT_EQ(formatRecurrence(stored), QString());
    const Task weekly = makeTask(QStringLiteral("w")).copyWith({.recurrenceWeekdays = QList<qint64>{4, 1}});
    // The result is dropped on purpose. The call is made to show that formatting, which lists days
    // from Monday on, sorts a copy and leaves the task's {4, 1} as it was.
    formatWeeklyRecurrence(weekly);
    EXPECT_EQ(*weekly.recurrenceWeekdays(), (QList<qint64>{4, 1}));
}

TEST(OrdinalSuffix, FollowsTheTeens) {
    // The last two digits decide before the last one: 11 and 111 take "th" although they end in 1,
    // while 21 and 31 take "st".
    const std::pair<qint64, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                    {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                    {22, "22nd"}, {23, "23rd"}, {31, "31st"}, {111, "111th"}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(ordinalSuffix(n), QString::fromLatin1(expected)) << n;
}

TEST(DeadlineUrgencyDays, CountFromTodayOnTheDeadlinesUtcDate) {
    // A zone west of UTC exposes a reading by local date: midnight UTC on 9 March is 17:00 on 8
    // March there, which would make today's deadline look past.
    ScopedLocalZone zone(QByteArrayLiteral("America/Los_Angeles"));
    const Date today = Date::fromYmd(2026, 3, 9);
    // With today on 9 March, the 9th to the 12th count as approaching, the 13th is the first
    // normal day and the 8th is past.
    const std::pair<DateTime, DeadlineUrgency> cases[] = {
        {DateTime::utc(2026, 3, 8), DeadlineUrgency::past},
        {DateTime::utc(2026, 3, 9), DeadlineUrgency::approaching},
        {DateTime::utc(2026, 3, 12, 23, 30), DeadlineUrgency::approaching}, // its UTC day, whatever the zone
        {DateTime::utc(2026, 3, 13), DeadlineUrgency::normal},
    };
    for (const auto& [deadline, expected] : cases)
        EXPECT_EQ(deadlineUrgency(makeTask(QStringLiteral("t")).copyWith({.deadline = deadline}), today), expected)
            << deadline.toIso8601().toStdString();
    // Its deadline is before today, but a completed task has no urgency.
    const Task done = makeTask(QStringLiteral("d"))
                          .copyWith({.completedAt = DateTime::utc(2026, 3, 1), .deadline = DateTime::utc(2026, 3, 1)});
    EXPECT_EQ(deadlineUrgency(done, today), DeadlineUrgency::none);
    EXPECT_EQ(deadlineUrgency(makeTask(QStringLiteral("n")), today), DeadlineUrgency::none);
}

// ---- due labels ----------------------------------------------------------------------------------

// A day counted from the zone's today, all day or at a wall time there.
struct DueLabelCase {
    // Negative for days before today.
    int days;
    // Hour and minute on the zone's clock; without a value the case is an all-day date.
    std::optional<std::pair<int, int>> wall;
    QString expected;
    bool red;
};

TEST(DueLabel, ReadsTheDayAndTimeInTheUsersZone) {
    // Indexed by weekday(), which here counts from 0 for Monday; months count from 1, hence the
    // month() - 1 below.
    static const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        // Set before the clock is asked for today and before DateTime::local builds the wall
        // times, since both follow the machine's zone.
        ScopedLocalZone zone(at.zone.id());
        const ManualClock clock(at.utc());
        const Date today = clock.today();
        const Date in5 = today.addDays(5);
        const Date in7 = today.addDays(7);
        // Rebuilt for each zone because the names of the later days depend on its today. From
        // Monday 9 March, five days on reads "Sat" and seven days on "Mar 16". Midnight today is
        // never later than the clock, yet it reads "Today 12AM" and is not red, so a passed time
        // alone doesn't make a task overdue.
        const DueLabelCase cases[] = {
            {-1, std::pair{17, 0}, QStringLiteral("Overdue 5PM"), true},
            {0, std::pair{0, 0}, QStringLiteral("Today 12AM"), false},
            {0, std::pair{12, 0}, QStringLiteral("Today 12PM"), false},
            {1, std::pair{13, 7}, QStringLiteral("Tomorrow 1:07PM"), false},
            // All-day dates are their UTC midnight and mean that date in every zone, also west of UTC.
            {-1, std::nullopt, QStringLiteral("Overdue"), true},
            {0, std::nullopt, QStringLiteral("Today"), false},
            {2, std::nullopt, QStringLiteral("In 2 days"), false},
            {5, std::nullopt, QString::fromLatin1(weekdays[in5.weekday()]), false},
            {7, std::nullopt, QString::fromLatin1(months[in7.month() - 1]) + ' ' + QString::number(in7.day()), false},
        };
        for (const DueLabelCase& c : cases) {
            const Date day = today.addDays(c.days);
            // A wall time becomes the instant it stands for in the zone; an all-day date stays at
            // UTC midnight and is not shifted.
            const DateTime due =
                c.wall ? DateTime::local(day.year(), day.month(), day.day(), c.wall->first, c.wall->second).toUtc()
                       : DateTime::utcMidnight(day);
            SCOPED_TRACE(at.describe() + " " + c.expected.toStdString());
            EXPECT_EQ(formatDueLabel(due, c.wall.has_value(), clock, test::machineZone()), c.expected);
            // Black is the ordinary colour, so equality with kOverdueRed tells whether the overdue
            // colour was chosen.
            EXPECT_EQ(dueChipColor(due, c.wall.has_value(), Qt::black, clock, test::machineZone()) == kOverdueRed,
                      c.red);
        }
    }
}

// Shared by the two preview suites below, which pass the Markdown to different functions.
struct PreviewCase {
    const char* markdown;
    const char* expected;
};

class DescriptionPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(DescriptionPreview, DropsTheMarkup) {
    EXPECT_EQ(markdownToPlainPreview(QString::fromUtf8(GetParam().markdown)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Markdown, DescriptionPreview,
    ::testing::Values(
        PreviewCase{"**Call** [Bob](https://x.test)", "Call Bob"}, PreviewCase{"  - item", "  item"},
        PreviewCase{"1. first\n  2. second", "first\n  second"}, PreviewCase{"# Title\n> quoted", "Title\nquoted"},
        PreviewCase{"![alt](p.png) *it* _em_ ~~gone~~ `code`", "alt it em gone code"},
        PreviewCase{"snake_case_name", "snakecasename"},
        // What the export escapes shows as the text it stands for.
        PreviewCase{"1\\. not a list, 2\\*3\\*4, \\_x\\_ and \\[a\\] C:\\\\", "1. not a list, 2*3*4, _x_ and [a] C:\\"},
        PreviewCase{"&#32; spaced&#32;\n\n&nbsp;\n\n&#128512; &amp;", "  spaced \n\n \n\n\U0001F600 &amp;"}));

class StoredDescriptionPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(StoredDescriptionPreview, ShowsLinksInTheirDisplayForm) {
    EXPECT_EQ(plainDescriptionPreview(QString::fromUtf8(GetParam().markdown)), QString::fromUtf8(GetParam().expected));
}

// Only the link's outer brackets and target go: [[[Plan]]](note:n1) keeps its inner pair and reads
// [[Plan]], and the # and @ of tags and people stay. Other markup around the links is still
// dropped.
INSTANTIATE_TEST_SUITE_P(Links, StoredDescriptionPreview,
                         ::testing::Values(PreviewCase{"See [[[Plan]]](note:n1) **now**", "See [[Plan]] now"},
                                           PreviewCase{"[#errand](tag:t1) and [@Ann](person:p1)", "#errand and @Ann"},
                                           PreviewCase{"**Ask** [@Bob](person:p2)", "Ask @Bob"},
                                           PreviewCase{"[@Bob](person:p2) said `hi`", "@Bob said hi"},
                                           PreviewCase{"no links, _just_ text", "no links, just text"}));

} // namespace
} // namespace korvella
