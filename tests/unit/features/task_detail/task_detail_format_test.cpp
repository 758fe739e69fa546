#include "core/time/zone_provider.h"
#include "features/task_detail/task_detail_format.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvella {
namespace {

DateTime tdfAt(const char* text) {
    return DateTime::parse(std::string_view(text));
}

// The device and the user in New York on Monday 9 March 2026, 08:00 local (daylight time since the 8th).
class TdfNewYork {
public:
    TdfNewYork()
        : m_zone("America/New_York")
        , m_service([] { return QStringLiteral("America/New_York"); })
        , m_clock(tdfAt("2026-03-09T12:00:00Z")) {
        runSync(m_service.init());
    }
    DayLabelContext context() const { return {&m_clock, &m_service}; }
    const TimezoneService& zone() const { return m_service; }

private:
    ScopedLocalZone m_zone;
    TimezoneService m_service;
    ManualClock m_clock;
};

Task tdfTask(Task::Patch patch) {
    return test::makeTask(QStringLiteral("t")).copyWith(patch);
}

struct CompactClockCase {
    int hour;
    int minute;
    const char* expected;
};

class FormatCompactClock : public ::testing::TestWithParam<CompactClockCase> {};

TEST_P(FormatCompactClock, ShowsTwelveHourTimeWithoutZeroMinutes) {
    const CompactClockCase& c = GetParam();
    EXPECT_EQ(formatCompactClock(c.hour, c.minute), QString::fromLatin1(c.expected)) << c.hour << ":" << c.minute;
}

INSTANTIATE_TEST_SUITE_P(Times, FormatCompactClock,
                         ::testing::Values(CompactClockCase{0, 0, "12am"}, CompactClockCase{0, 30, "12:30am"},
                                           CompactClockCase{9, 0, "9am"}, CompactClockCase{9, 5, "9:05am"},
                                           CompactClockCase{11, 59, "11:59am"}, CompactClockCase{12, 0, "12pm"},
                                           CompactClockCase{12, 45, "12:45pm"}, CompactClockCase{13, 0, "1pm"},
                                           CompactClockCase{21, 5, "9:05pm"}, CompactClockCase{23, 0, "11pm"}));

struct RecurrenceShortCase {
    RecurrenceFrequency frequency;
    std::optional<qint64> interval;
    const char* expected;
};

class FormatRecurrenceShort : public ::testing::TestWithParam<RecurrenceShortCase> {};

TEST_P(FormatRecurrenceShort, NamesTheUnitOrCountsIt) {
    const RecurrenceShortCase& c = GetParam();
    EXPECT_EQ(formatRecurrenceShort(c.frequency, c.interval), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Rules, FormatRecurrenceShort,
                         ::testing::Values(RecurrenceShortCase{RecurrenceFrequency::daily, std::nullopt, "Daily"},
                                           RecurrenceShortCase{RecurrenceFrequency::weekly, 1, "Weekly"},
                                           RecurrenceShortCase{RecurrenceFrequency::monthly, 1, "Monthly"},
                                           RecurrenceShortCase{RecurrenceFrequency::yearly, std::nullopt, "Yearly"},
                                           RecurrenceShortCase{RecurrenceFrequency::daily, 3, "Every 3d"},
                                           RecurrenceShortCase{RecurrenceFrequency::weekly, 2, "Every 2w"},
                                           RecurrenceShortCase{RecurrenceFrequency::monthly, 6, "Every 6mo"},
                                           RecurrenceShortCase{RecurrenceFrequency::yearly, 2, "Every 2y"}));

struct ScheduleSummaryCase {
    const char* name;
    Task::Patch patch;
    const char* expected;
};

class FormatScheduleSummary : public ::testing::TestWithParam<ScheduleSummaryCase> {};

TEST_P(FormatScheduleSummary, JoinsTheDayTheTimesAndTheRule) {
    const ScheduleSummaryCase& c = GetParam();
    TdfNewYork days;
    EXPECT_EQ(formatScheduleSummary(tdfTask(c.patch), days.context()), QString::fromUtf8(c.expected));
}

// 09:00 in New York on the 9th is 13:00 UTC.
INSTANTIATE_TEST_SUITE_P(
    Tasks, FormatScheduleSummary,
    ::testing::Values(
        ScheduleSummaryCase{"timedWithDurationShowsTheSpan",
                            {.dueDate = tdfAt("2026-03-09T13:00:00Z"), .hasDueTime = true, .durationMinutes = 90},
                            "Today 9am–10:30am"},
        ScheduleSummaryCase{"timedWithoutDurationShowsTheStart",
                            {.dueDate = tdfAt("2026-03-09T13:00:00Z"), .hasDueTime = true},
                            "Today, 9am"},
        ScheduleSummaryCase{"zeroDurationCountsAsNone",
                            {.dueDate = tdfAt("2026-03-09T13:00:00Z"), .hasDueTime = true, .durationMinutes = 0},
                            "Today, 9am"},
        ScheduleSummaryCase{
            "midnightIsTwelveAm", {.dueDate = tdfAt("2026-03-09T04:00:00Z"), .hasDueTime = true}, "Today, 12am"},
        ScheduleSummaryCase{"spanPastMidnightEndsOnTheClock",
                            {.dueDate = tdfAt("2026-03-10T03:00:00Z"), .hasDueTime = true, .durationMinutes = 120},
                            "Today 11pm–1am"},
        ScheduleSummaryCase{
            "allDayShowsTheDayAlone", {.dueDate = tdfAt("2026-03-10T00:00:00Z"), .durationMinutes = 30}, "Tomorrow"},
        ScheduleSummaryCase{"weeklyEveryTwoWeeksFollowsTheDay",
                            {.dueDate = tdfAt("2026-03-09T00:00:00Z"),
                             .isRecurring = true,
                             .recurrenceFrequency = RecurrenceFrequency::weekly,
                             .recurrenceInterval = 2},
                            "Today • Every 2w"},
        ScheduleSummaryCase{"repeatWithoutDateShowsTheRuleAlone",
                            {.isRecurring = true, .recurrenceFrequency = RecurrenceFrequency::daily},
                            "Daily"},
        ScheduleSummaryCase{"recurringFlagWithoutFrequencyHasNoRule", {.isRecurring = true}, "Schedule"},
        ScheduleSummaryCase{"remindersOnlyShowTheWordSchedule", {.reminderOffsets = QList<qint64>{15}}, "Schedule"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DueAfterDeadlineCase {
    const char* name;
    Task::Patch patch;
    bool expected;
};

class DueAfterDeadline : public ::testing::TestWithParam<DueAfterDeadlineCase> {};

TEST_P(DueAfterDeadline, ComparesTheDaysNotTheInstants) {
    const DueAfterDeadlineCase& c = GetParam();
    TdfNewYork days;
    EXPECT_EQ(dueAfterDeadline(tdfTask(c.patch), days.zone()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, DueAfterDeadline,
    ::testing::Values(
        DueAfterDeadlineCase{
            "sameDay", {.dueDate = tdfAt("2026-03-12T00:00:00Z"), .deadline = tdfAt("2026-03-12T00:00:00Z")}, false},
        DueAfterDeadlineCase{
            "aDayLater", {.dueDate = tdfAt("2026-03-13T00:00:00Z"), .deadline = tdfAt("2026-03-12T00:00:00Z")}, true},
        DueAfterDeadlineCase{
            "before", {.dueDate = tdfAt("2026-03-11T00:00:00Z"), .deadline = tdfAt("2026-03-12T00:00:00Z")}, false},
        // 23:30 on the 12th in New York is already the 13th in UTC: the user's day counts.
        DueAfterDeadlineCase{
            "lateEveningTimedDueIsStillThatDay",
            {.dueDate = tdfAt("2026-03-13T03:30:00Z"), .hasDueTime = true, .deadline = tdfAt("2026-03-12T00:00:00Z")},
            false},
        DueAfterDeadlineCase{"noDeadline", {.dueDate = tdfAt("2026-03-13T00:00:00Z")}, false},
        DueAfterDeadlineCase{"noDueDate", {.deadline = tdfAt("2026-03-12T00:00:00Z")}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RecurrenceLinesCase {
    const char* name;
    Task::Patch patch;
    RecurrenceInfoLines expected;
};

class RecurrenceInfoLinesOf : public ::testing::TestWithParam<RecurrenceLinesCase> {};

TEST_P(RecurrenceInfoLinesOf, SaysWhatIsNextAndWhatIsLeft) {
    const RecurrenceLinesCase& c = GetParam();
    TdfNewYork days;
    Task::Patch patch = c.patch;
    patch.isRecurring = true;
    if (!patch.recurrenceFrequency.isSet())
        patch.recurrenceFrequency = RecurrenceFrequency::daily;
    const RecurrenceInfoLines lines = recurrenceInfoLines(tdfTask(patch), days.context());
    EXPECT_EQ(lines.rule, c.expected.rule);
    EXPECT_EQ(lines.next, c.expected.next);
    EXPECT_EQ(lines.end, c.expected.end);
    EXPECT_EQ(lines.counts, c.expected.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, RecurrenceInfoLinesOf,
    ::testing::Values(
        RecurrenceLinesCase{"allOccurrencesDone",
                            {.recurrenceEndCount = 5, .recurrenceCompletedCount = 5},
                            {"Daily", "", "All occurrences complete", "5 completed"}},
        RecurrenceLinesCase{"oneLeft",
                            {.recurrenceEndCount = 5, .recurrenceCompletedCount = 4},
                            {"Daily", "", "1 occurrence remaining", "4 completed"}},
        RecurrenceLinesCase{"severalLeftWithSkips",
                            {.recurrenceEndCount = 5, .recurrenceCompletedCount = 1, .recurrenceSkippedCount = 2},
                            {"Daily", "", "4 occurrences remaining", "1 completed · 2 skipped"}},
        RecurrenceLinesCase{"skipsAloneAreCounted", {.recurrenceSkippedCount = 3}, {"Daily", "", "", "3 skipped"}},
        // The schedule dialog stores an end date as the local midnight of its day.
        RecurrenceLinesCase{"endDateWinsOverTheCount",
                            {.recurrenceEndDate = tdfAt("2026-03-20T04:00:00Z"), .recurrenceEndCount = 5},
                            {"Daily", "", "Ends Mar 20", ""}},
        RecurrenceLinesCase{"zeroCountHasNoEndLine", {.recurrenceEndCount = 0}, {"Daily", "", "", ""}},
        RecurrenceLinesCase{"allDayNextShowsTheDay",
                            {.dueDate = tdfAt("2026-03-10T00:00:00Z"),
                             .recurrenceFrequency = RecurrenceFrequency::weekly,
                             .recurrenceInterval = 2},
                            {"Every 2 weeks", "Next: Tomorrow", "", ""}},
        RecurrenceLinesCase{"timedNextShowsTheTime",
                            {.dueDate = tdfAt("2026-03-10T13:30:00Z"), .hasDueTime = true},
                            {"Daily", "Next: Tomorrow, 9:30 AM", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
