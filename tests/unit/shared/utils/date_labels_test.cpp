#include "core/json/read_error.h"
#include "core/time/zone_provider.h"
#include "shared/utils/date_labels.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

namespace korvella {
namespace {

DateTime dateLabelsAt(const char* text) {
    return DateTime::parse(std::string_view(text));
}

// The device and the user in New York (whose clocks go forward on 2026-03-08 and back on 2026-11-01),
// with a clock a case sets.
class NewYorkDays {
public:
    NewYorkDays()
        : m_zone("America/New_York")
        , m_service([] { return QStringLiteral("America/New_York"); }) {
        runSync(m_service.init());
    }
    DayLabelContext at(const char* now) {
        m_clock.set(korvella::dateLabelsAt(now));
        return {&m_clock, &m_service};
    }
    const ManualClock& clock() const { return m_clock; }

private:
    ScopedLocalZone m_zone;
    TimezoneService m_service;
    ManualClock m_clock;
};

struct RelativeDayCase {
    const char* now; // local wall time
    const char* value;
    bool dateOnly;
    bool withTime;
    const char* expected;
};

class FormatRelativeDay : public ::testing::TestWithParam<RelativeDayCase> {};

TEST_P(FormatRelativeDay, LabelsTheDayCountedFromToday) {
    const RelativeDayCase& c = GetParam();
    NewYorkDays days;
    EXPECT_EQ(formatRelativeDay(dateLabelsAt(c.value), c.dateOnly, c.withTime, days.at(c.now)), c.expected)
        << c.value << " seen on " << c.now;
}

INSTANTIATE_TEST_SUITE_P(
    Days, FormatRelativeDay,
    ::testing::Values(RelativeDayCase{"2026-12-15T09:00:00", "2026-12-15T14:00:00Z", false, false, "Today"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-16T00:00:00Z", true, false, "Tomorrow"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-14T00:00:00Z", true, false, "Yesterday"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-17T00:00:00Z", true, false, "Thursday"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-21T00:00:00Z", true, false, "Monday"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-22T00:00:00Z", true, false, "Dec 22"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-09T00:00:00Z", true, false, "6 days ago"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-13T00:00:00Z", true, false, "2 days ago"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-08T00:00:00Z", true, false, "Dec 8"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2027-01-04T00:00:00Z", true, false, "Jan 4, 2027"},
                      // 23:30 in New York is already the next UTC day; a date-only value for that day agrees.
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-17T04:30:00Z", false, false, "Tomorrow"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-16T00:00:00Z", true, false, "Tomorrow"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-16T20:30:00Z", false, true, "Tomorrow, 3:30 PM"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-16T17:00:00Z", false, true, "Tomorrow, 12 PM"},
                      RelativeDayCase{"2026-12-15T09:00:00", "2026-12-15T05:05:00Z", false, true, "Today, 12:05 AM"},
                      // The days the clocks change: before and on the short day, and late on the long one.
                      RelativeDayCase{"2026-03-07T12:00:00", "2026-03-08T00:00:00Z", true, false, "Tomorrow"},
                      RelativeDayCase{"2026-03-07T12:00:00", "2026-03-09T03:30:00Z", false, false, "Tomorrow"},
                      RelativeDayCase{"2026-03-08T00:30:00", "2026-03-09T04:00:00Z", false, false, "Tomorrow"},
                      RelativeDayCase{"2026-11-01T23:30:00", "2026-11-02T05:00:00Z", false, false, "Tomorrow"},
                      RelativeDayCase{"2026-11-01T23:30:00", "2026-11-02T00:00:00Z", true, false, "Tomorrow"}));

TEST(FormatRelativeDayOfNothing, IsEmptyNotToday) {
    NewYorkDays days;
    EXPECT_EQ(formatRelativeDay(std::nullopt, false, true, days.at("2026-12-15T09:00:00")), "");
    EXPECT_EQ(formatRelativeDate(std::nullopt, days.at("2026-12-15T09:00:00")), "");
}

struct DayLabelCase {
    const char* now;
    const char* value;
    const char* expected;
};

class RelativeDayLabel : public ::testing::TestWithParam<DayLabelCase> {};

TEST_P(RelativeDayLabel, HeadsTheDay) {
    const DayLabelCase& c = GetParam();
    NewYorkDays days;
    EXPECT_EQ(relativeDayLabel(dateLabelsAt(c.value), days.at(c.now)), c.expected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Days, RelativeDayLabel,
    ::testing::Values(DayLabelCase{"2026-12-15T09:00:00", "2026-12-14T15:00:00Z", "Monday, Dec 14"},
                      DayLabelCase{"2026-12-15T09:00:00", "2026-12-15T15:00:00Z", "Today"},
                      DayLabelCase{"2026-12-15T09:00:00", "2026-12-16T15:00:00Z", "Tomorrow"},
                      DayLabelCase{"2026-12-15T09:00:00", "2026-12-21T15:00:00Z", "Monday, Dec 21"},
                      DayLabelCase{"2026-12-15T09:00:00", "2026-12-22T15:00:00Z", "Next Week"},
                      DayLabelCase{"2026-12-15T09:00:00", "2026-12-25T15:00:00Z", "Next Week"},
                      DayLabelCase{"2026-12-15T09:00:00", "2026-12-28T15:00:00Z", "Next Week"},
                      DayLabelCase{"2026-12-15T09:00:00", "2026-12-29T15:00:00Z", "Tuesday, Dec 29"},
                      DayLabelCase{"2026-12-15T09:00:00", "2027-01-04T15:00:00Z", "Monday, Jan 4"},
                      DayLabelCase{"2026-03-08T00:30:00", "2026-03-09T15:00:00Z", "Tomorrow"},
                      DayLabelCase{"2026-11-01T23:30:00", "2026-11-02T15:00:00Z", "Tomorrow"}));

TEST(MonthDayAndShortDate, CarryTheYearOnlyWhereTheyShould) {
    NewYorkDays days;
    days.at("2026-12-31T10:00:00");
    EXPECT_EQ(formatMonthDay(Date::fromYmd(2027, 1, 1), days.clock()), "Jan 1, 2027");
    EXPECT_EQ(formatMonthDay(Date::fromYmd(2026, 3, 5), days.clock()), "Mar 5");
    // Unconverted: a UTC value shows its UTC date.
    EXPECT_EQ(formatShortDate(dateLabelsAt("2025-03-05T02:00:00Z")), "Mar 5, 2025");
}

struct MidnightCase {
    const char* now;
    std::chrono::milliseconds wait;
};

class TimeUntilNextDay : public ::testing::TestWithParam<MidnightCase> {};

// The day provider's timer waits for the real next midnight: 24 hours from midnight would wake an hour early
// on the long day (and then find the same day with no time left) and an hour late on the short one.
TEST_P(TimeUntilNextDay, WaitsForTheCalendarMidnight) {
    const MidnightCase& c = GetParam();
    NewYorkDays days;
    days.at(c.now);
    EXPECT_EQ(timeUntilNextDay(days.clock()).count(), c.wait.count()) << c.now;
}

INSTANTIATE_TEST_SUITE_P(Days, TimeUntilNextDay,
                         ::testing::Values(MidnightCase{"2026-12-15T00:00:00", 24h},
                                           MidnightCase{"2026-11-01T00:00:00", 25h},
                                           MidnightCase{"2026-11-01T23:00:00", 1h},
                                           MidnightCase{"2026-03-08T00:00:00", 23h},
                                           MidnightCase{"2026-03-08T23:59:59.9995", 1s}));

TEST(StartOfToday, IsLocalMidnightAlsoOnTheShortDay) {
    NewYorkDays days;
    days.at("2026-03-08T12:00:00");
    EXPECT_EQ(startOfToday(days.clock()).toIso8601(), "2026-03-08T00:00:00.000");
    EXPECT_EQ(nextLocalMidnight(days.clock()).toIso8601(), "2026-03-09T00:00:00.000");
}

TEST(EventTimeToDateTime, PrefersTheTimedTextAndReadsADateAsLocalMidnight) {
    ScopedLocalZone zone("America/New_York");
    EXPECT_EQ(eventTimeToDateTime(std::nullopt, QStringLiteral("2026-12-24")), dateLabelsAt("2026-12-24T00:00:00"));
    EXPECT_FALSE(eventTimeToDateTime(std::nullopt, QStringLiteral("2026-12-24"))->isUtc());
    EXPECT_EQ(eventTimeToDateTime(QStringLiteral("2026-12-24T10:00:00Z"), QStringLiteral("2026-12-24")),
              dateLabelsAt("2026-12-24T10:00:00Z"));
    EXPECT_EQ(eventTimeToDateTime(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_THROW(eventTimeToDateTime(QStringLiteral("24/12/2026"), std::nullopt), FormatError);
}

} // namespace
} // namespace korvella
