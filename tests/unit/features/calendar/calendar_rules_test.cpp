/*
 * Checks the rules that turn events and tasks into calendar text, days and positions. Instants are
 * read in a given zone, cut to one day as minutes from midnight, shared out among columns where
 * they overlap, and then scaled to pixels. Other tests cover which dates an event belongs to, how
 * events are grouped by day and which dates fill a month grid. The zone tests share a fixture that
 * keeps the machine's zone and the user's zone apart, and most rules are run as tables of cases
 * with hand-computed results.
 */
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "data/models/google_calendar.h"
#include "features/calendar/calendar_days.h"
#include "features/calendar/calendar_time_format.h"
#include "features/calendar/day_column_layout.h"
#include "support/machine_zone.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

using test::machineZone;
using test::makeTask;

// The machine runs in Los Angeles; the user's zone is Berlin, nine hours ahead. Rules that place things use
// the user's zone, so a test passing with one zone for both would hide a mix-up.
class CalendarRules : public ::testing::Test {
protected:
    // Waits for the zone service to finish starting, so `user` already answers with Berlin when a
    // test body begins.
    CalendarRules()
        : machine(QByteArrayLiteral("America/Los_Angeles"))
        , user([] { return QStringLiteral("Europe/Berlin"); }) {
        runSync(user.init());
    }

    // An instant given as Berlin wall time (CET in winter, CEST from the last Sunday of March).
    static DateTime berlin(int year, int month, int day, int hour, int minute = 0) {
        // The 29th is the last Sunday of March in 2026, the year these cases use. Winter subtracts
        // one hour and summer two, so 14:00 on 29 March becomes 12:00 UTC. Midnight in January
        // gives hour -1, which has to roll back to 23:00 UTC on the day before.
        const bool summer = (month > 3 && month < 10) || (month == 3 && day >= 29);
        return DateTime::utc(year, month, day, hour - (summer ? 2 : 1), minute);
    }

    // Declared before `user`, so the machine's zone is in place when the service is built and
    // stays until the service is gone.
    ScopedLocalZone machine;
    TimezoneService user;
};

TEST_F(CalendarRules, FormatTimeShortDropsZeroMinutes) {
    struct Case {
        int hour, minute;
        const char* text;
    };
    // Hours 0 and 12 both print as 12 and differ only in AM and PM. Minutes below ten keep their
    // leading zero, as in 1:07.
    const Case cases[] = {{0, 0, "12 AM"},      {12, 0, "12 PM"},   {9, 0, "9 AM"},    {21, 0, "9 PM"},
                          {12, 30, "12:30 PM"}, {13, 7, "1:07 PM"}, {9, 5, "9:05 AM"}, {23, 59, "11:59 PM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatTimeShort(berlin(2026, 1, 15, c.hour, c.minute), user), QString::fromLatin1(c.text));
    }
    // Unlike the short form, this text keeps the zero minutes.
    EXPECT_EQ(clockText(12, 0), QStringLiteral("12:00 PM"));
    EXPECT_EQ(clockText(0, 5), QStringLiteral("12:05 AM"));
}

// Before the zone service knows the zone, the machine's clock reads; afterwards the user's.
TEST_F(CalendarRules, FormatTimeShortReadsTheUsersZoneOnceKnown) {
    // In January 17:00 UTC is 09:00 in Los Angeles and 18:00 in Berlin, so each expected text
    // points to one zone.
    const DateTime instant = DateTime::utc(2026, 1, 15, 17, 0);
    EXPECT_EQ(formatTimeShort(instant, machineZone()), QStringLiteral("9 AM"));
    EXPECT_EQ(formatTimeShort(instant, user), QStringLiteral("6 PM"));
    EXPECT_EQ(blockClockText(instant, user), QStringLiteral("6:00 PM"));
    EXPECT_EQ(toZonedLocal(instant, user).wall().hour, 18);
}

TEST(DayColumnLayout, LayoutOverlapsTable) {
    struct Case {
        const char* name;
        // A span is a start minute and a length, not an end: {540, 60} runs from 9:00 to 10:00.
        QList<LayoutSpan> spans;
        // A slot is the column, counted from zero, and the number of columns its overlapping group
        // shares.
        QList<ColumnSlot> expected;
    };
    // In the chain, the third span starts at 600, just as the first ends, so it takes column 0
    // again. All three still report two columns, because the middle span links them into one
    // group. A span that merely touches the one before starts a new group, and so gets the full
    // width.
    const Case cases[] = {
        {"empty", {}, {}},
        {"overlapping pair halves", {{540, 60}, {570, 60}}, {{0, 2}, {1, 2}}},
        {"chain of three in two columns", {{540, 60}, {570, 60}, {600, 60}}, {{0, 2}, {1, 2}, {0, 2}}},
        {"touching spans take the full width", {{540, 60}, {600, 60}}, {{0, 1}, {0, 1}}},
        {"a marker beside an event at its start", {{540, 30}, {540, kTaskMarkerMinutes}}, {{0, 2}, {1, 2}}},
        {"longer first on equal starts", {{540, 15}, {540, 60}}, {{1, 2}, {0, 2}}},
        {"input order kept in the answer", {{600, 60}, {540, 30}, {610, 10}}, {{0, 2}, {0, 1}, {1, 2}}},
        {"a long span joins two later groups", {{0, 1440}, {60, 30}, {600, 30}}, {{0, 2}, {1, 2}, {1, 2}}},
        {"three at once", {{540, 60}, {545, 60}, {550, 60}}, {{0, 3}, {1, 3}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slots come back in input order although columns are handed out by start time, so a
        // caller can match them to spans by index.
        EXPECT_EQ(layoutOverlaps(c.spans), c.expected);
    }
}

TEST_F(CalendarRules, DaySegmentTable) {
    const Date day = Date::fromYmd(2026, 1, 15);
    struct Case {
        const char* name;
        DateTime start, end;
        // Start and end in minutes from the day's midnight, or nothing when the event has no part
        // to draw on that day.
        std::optional<DaySegment> segment;
    };
    // The parts outside the day are cut off: 22:00 to 02:00 leaves 1320 to 1440 on the first day
    // and 0 to 120 on the second. The end is exclusive, so an event that stops at 00:00 has no
    // segment on the day that begins there.
    const Case cases[] = {
        {"inside the day", berlin(2026, 1, 15, 9), berlin(2026, 1, 15, 10), DaySegment{540, 600}},
        {"across the evening's midnight", berlin(2026, 1, 15, 22), berlin(2026, 1, 16, 2), DaySegment{1320, 1440}},
        {"across the morning's midnight", berlin(2026, 1, 14, 22), berlin(2026, 1, 15, 2), DaySegment{0, 120}},
        {"a day of 24 hours from yesterday 20:00", berlin(2026, 1, 14, 20), berlin(2026, 1, 15, 20),
         DaySegment{0, 1200}},
        {"covering the whole day", berlin(2026, 1, 14, 8), berlin(2026, 1, 17, 8), DaySegment{0, 1440}},
        {"ending at the day's start", berlin(2026, 1, 14, 23), berlin(2026, 1, 15, 0), std::nullopt},
        {"starting at the next midnight", berlin(2026, 1, 16, 0), berlin(2026, 1, 16, 1), std::nullopt},
        {"under a minute", berlin(2026, 1, 15, 9), berlin(2026, 1, 15, 9).addSeconds(30), std::nullopt},
        {"end before start", berlin(2026, 1, 15, 10), berlin(2026, 1, 15, 9), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daySegment(day, c.start, c.end, user), c.segment);
    }
    // Placed by the machine's clock, the same event would sit nine hours earlier.
    EXPECT_EQ(daySegment(day, berlin(2026, 1, 15, 18), berlin(2026, 1, 15, 19), machineZone()), (DaySegment{540, 600}));
}

// Blocks follow the wall clock on the day the clocks go forward: 14:00 sits at the 14:00 line.
TEST_F(CalendarRules, DaySegmentOnAClockChangeFollowsTheWallClock) {
    const Date day = Date::fromYmd(2026, 3, 29);
    // Only 13 hours have passed since midnight at 14:00 on this day, so counting elapsed time
    // would give 780 instead of 840.
    EXPECT_EQ(daySegment(day, berlin(2026, 3, 29, 14), berlin(2026, 3, 29, 15), user), (DaySegment{840, 900}));
    // This day has 23 hours, yet an event covering it still fills all 1440 minutes of the column.
    EXPECT_EQ(daySegment(day, berlin(2026, 3, 28, 23), berlin(2026, 3, 30, 0, 30), user), (DaySegment{0, 1440}));
}

TEST_F(CalendarRules, MarkerMinuteClampsToTheDay) {
    const Date day = Date::fromYmd(2026, 1, 15);
    // The largest result is 1439, the day's last minute, so a marker starts inside the column even
    // when its instant lies on the next day. Earlier instants go to 0.
    EXPECT_EQ(markerMinute(day, berlin(2026, 1, 15, 23, 59), user), 1439);
    EXPECT_EQ(markerMinute(day, berlin(2026, 1, 15, 9), user), 540);
    EXPECT_EQ(markerMinute(day, berlin(2026, 1, 14, 23), user), 0);
    EXPECT_EQ(markerMinute(day, berlin(2026, 1, 16, 1), user), 1439);
}

TEST(DayColumnLayout, BlockGeometry) {
    // Width 204 leaves 200 inside the 2-px margins; an hour is 60 px, so a minute is a pixel.
    const BlockRect half = blockRect({540, 600}, {1, 2}, 204, 60);
    // The second of two columns starts after the 2-px margin and one column of 100 px: 2 + 100 =
    // 102.
    EXPECT_DOUBLE_EQ(half.left, 102);
    EXPECT_DOUBLE_EQ(half.width, 100);
    EXPECT_DOUBLE_EQ(half.top, 540);
    EXPECT_DOUBLE_EQ(half.height, 60);
    // Five minutes would be 5 px at this scale, so the height is raised to the minimum.
    EXPECT_DOUBLE_EQ(blockRect({540, 545}, {0, 1}, 204, 60).height, kMinBlockHeight);
    const BlockRect marker = markerRect(540, {0, 1}, 204, 60);
    // A marker is centred on its minute: 540 less half of its 24-px height is 528.
    EXPECT_DOUBLE_EQ(marker.top, 528);
    EXPECT_DOUBLE_EQ(marker.height, 24);
    EXPECT_DOUBLE_EQ(marker.left, 2);
    EXPECT_DOUBLE_EQ(marker.width, 200);
}

// A null `end` leaves the key out of the JSON, giving an event with a start alone. The text is
// inserted without escaping, so it must not contain quotes or backslashes.
GoogleCalendarEvent timedEvent(const char* start, const char* end) {
    std::string json = std::string(R"({"id":"e","start":{"dateTime":")") + start + R"("})";
    if (end)
        json += std::string(R"(,"end":{"dateTime":")") + end + R"("})";
    return GoogleCalendarEvent::fromJsonText(json + "}");
}

// Plain dates without time or offset are what make the event all-day; `end` is the day after the
// last one covered.
GoogleCalendarEvent allDayEvent(const char* id, const char* start, const char* end) {
    return GoogleCalendarEvent::fromJsonText(std::string(R"({"id":")") + id + R"(","start":{"date":")" + start +
                                             R"("},"end":{"date":")" + end + R"("}})");
}

QList<Date> days(Date first, int count) {
    QList<Date> out;
    for (int i = 0; i < count; ++i)
        out.append(first.addDays(i));
    return out;
}

// Copies the fields of a standard task and sets a due time. With no duration or a duration of 0
// the task becomes a marker; a positive one makes it a block starting at `due`.
Task timedTask(const char* id, const DateTime& due, std::optional<qint64> duration) {
    Task::Fields f = makeTask(QString::fromLatin1(id)).fields();
    f.dueDate = due;
    f.hasDueTime = true;
    f.durationMinutes = duration;
    return Task(std::move(f));
}

// Events and tasks are laid out together: events first, then task blocks, then markers.
TEST_F(CalendarRules, DayColumnItemsPlaceEventsAndTasksTogether) {
    const Date day = Date::fromYmd(2026, 1, 15);
    const QList<GoogleCalendarEvent> events{
        timedEvent("2026-01-15T09:00:00+01:00", "2026-01-15T09:30:00+01:00"),
        allDayEvent("whole day", "2026-01-15", "2026-01-16"),
        timedEvent("2026-01-15T22:00:00+01:00", "2026-01-16T02:00:00+01:00"),
        timedEvent("2026-01-15T12:00:00+01:00", nullptr),
        timedEvent("2026-01-16T09:00:00+01:00", "2026-01-16T10:00:00+01:00"),
        GoogleCalendarEvent::fromJsonText(R"({"id":"no start"})"),
    };
    const QList<Task> tasks{
        timedTask("marker", berlin(2026, 1, 15, 9), std::nullopt),
        timedTask("late marker", berlin(2026, 1, 15, 23, 59), 0),
        timedTask("from yesterday", berlin(2026, 1, 14, 20), 24 * 60),
        makeTask(QStringLiteral("undated")),
    };
    const QList<DayColumnItem> items = dayColumnItems(day, events, tasks, user);
    // Three events and three tasks remain. The all-day event, the next day's event, the one
    // without a start and the undated task get no place in this column.
    ASSERT_EQ(items.size(), 6);
    const auto expect = [&](qsizetype at, DayColumnItemKind kind, qsizetype index, DaySegment segment,
                            ColumnSlot slot) {
        SCOPED_TRACE(at);
        EXPECT_EQ(items[at].kind, kind);
        // The index points into the list the item came from, events or tasks. Skipped entries
        // leave gaps, so the events placed are 0, 2 and 3.
        EXPECT_EQ(items[at].index, index);
        EXPECT_EQ(items[at].segment, segment);
        EXPECT_EQ(items[at].slot, slot);
    };
    // 00:00-20:00 (the task from yesterday) overlaps 09:00-09:30, the 09:00 marker and noon: three columns.
    expect(0, DayColumnItemKind::event, 0, {540, 570}, {1, 3});
    // The late marker below starts at 1439, inside this event's last minute, so the two form a
    // separate group of two columns.
    expect(1, DayColumnItemKind::event, 2, {1320, 1440}, {0, 2});
    // Without an end the event gets 30 minutes. Column 1 is free again by noon, but the group's
    // count of three still applies.
    expect(2, DayColumnItemKind::event, 3, {720, 750}, {1, 3});
    // It began at 20:00 the day before and runs for 24 hours, so today's part ends at minute 1200.
    // Starting first, it takes column 0.
    expect(3, DayColumnItemKind::taskBlock, 2, {0, 1200}, {0, 3});
    // A marker takes up 15 minutes in the layout. The event at the same start is longer and comes
    // before it, which leaves column 2.
    expect(4, DayColumnItemKind::taskMarker, 0, {540, 555}, {2, 3});
    // The marker's end is not cut at midnight: 1439 + 15 = 1454.
    expect(5, DayColumnItemKind::taskMarker, 1, {1439, 1454}, {1, 2});

    // The next day shows the event's hours after midnight.
    const QList<DayColumnItem> next = dayColumnItems(day.addDays(1), {events[2]}, {}, user);
    ASSERT_EQ(next.size(), 1);
    // The start from the evening before is cut to minute 0, and the end at 02:00 gives 120.
    EXPECT_EQ(next[0].segment, (DaySegment{0, 120}));
}

// The time line reads the zone that placed the block, not the machine's clock.
TEST_F(CalendarRules, BlockTimeLinesReadThePlacingZone) {
    const GoogleCalendarEvent event = timedEvent("2026-01-15T09:00:00+01:00", "2026-01-15T10:30:00+01:00");
    EXPECT_EQ(eventTimeRangeText(event, user), std::optional<QString>(QStringLiteral("9:00 AM - 10:30 AM")));
    // 09:00 at +01:00 is 08:00 UTC, which is midnight in Los Angeles.
    EXPECT_EQ(eventTimeRangeText(event, machineZone()), std::optional<QString>(QStringLiteral("12:00 AM - 1:30 AM")));
    EXPECT_EQ(eventTimeRangeText(timedEvent("2026-01-15T12:00:00+01:00", nullptr), user),
              std::optional<QString>(QStringLiteral("12:00 PM")));
    EXPECT_EQ(eventTimeRangeText(GoogleCalendarEvent::fromJsonText(R"({"id":"e"})"), user), std::nullopt);
    // The end is the due time plus the duration, so 23:30 plus 45 minutes runs past midnight to
    // 12:15 AM.
    EXPECT_EQ(taskTimeRangeText(timedTask("t", berlin(2026, 1, 15, 23, 30), 45), user),
              std::optional<QString>(QStringLiteral("11:30 PM - 12:15 AM")));
    // A task without a duration has no range and gives no text, while an event without an end
    // still shows its start.
    EXPECT_EQ(taskTimeRangeText(timedTask("t", berlin(2026, 1, 15, 9), std::nullopt), user), std::nullopt);
}

TEST(DayColumnLayout, EventDurationAndDecline) {
    // The true length is returned, however short; the minimum height belongs to the drawing rule.
    EXPECT_EQ(eventDurationMinutes(timedEvent("2026-01-15T09:00:00Z", "2026-01-15T09:05:00Z")), 5);
    EXPECT_EQ(eventDurationMinutes(timedEvent("2026-01-15T09:00:00Z", nullptr)), kEventDefaultMinutes);
    const auto withAttendees = [](const char* attendees) {
        return GoogleCalendarEvent::fromJsonText(std::string(R"({"id":"e","attendees":)") + attendees + "}");
    };
    // Only the attendee marked as self decides. Here that is the second entry, so the search must
    // go past the first, and in the next check another person's refusal does not count.
    EXPECT_TRUE(declinedByUser(withAttendees(R"([{"email":"a"},{"self":true,"responseStatus":"declined"}])")));
    EXPECT_FALSE(declinedByUser(withAttendees(R"([{"self":false,"responseStatus":"declined"}])")));
    EXPECT_FALSE(declinedByUser(withAttendees(R"([{"self":true,"responseStatus":"accepted"}])")));
    EXPECT_FALSE(declinedByUser(GoogleCalendarEvent::fromJsonText(R"({"id":"e"})")));
}

TEST_F(CalendarRules, EventDaysTable) {
    const Date d15 = Date::fromYmd(2026, 1, 15);
    struct Case {
        const char* name;
        GoogleCalendarEvent event;
        QList<Date> days;
    };
    // An end that falls on a day's first moment does not add that day, for all-day and timed
    // events alike. An end missing, equal to the start or before it still leaves the start's day,
    // so an event with a start has at least one day.
    const Case cases[] = {
        {"all-day end is exclusive", allDayEvent("a", "2026-01-15", "2026-01-16"), {d15}},
        {"three all-day days", allDayEvent("a", "2026-01-15", "2026-01-18"), days(d15, 3)},
        {"all-day with an end on its start", allDayEvent("a", "2026-01-15", "2026-01-15"), {d15}},
        {"timed within the day", timedEvent("2026-01-15T10:00:00+01:00", "2026-01-15T11:00:00+01:00"), {d15}},
        {"timed across midnight", timedEvent("2026-01-15T23:00:00+01:00", "2026-01-16T01:00:00+01:00"), days(d15, 2)},
        {"timed ending exactly at midnight",
         timedEvent("2026-01-15T22:00:00+01:00", "2026-01-16T00:00:00+01:00"),
         {d15}},
        // 02:00 UTC is 03:00 in Berlin, the 15th, but 18:00 of the 14th on the machine.
        {"read in the user's zone", timedEvent("2026-01-15T02:00:00Z", "2026-01-15T03:00:00Z"), {d15}},
        {"no end", timedEvent("2026-01-15T10:00:00+01:00", nullptr), {d15}},
        {"end before start", timedEvent("2026-01-15T10:00:00+01:00", "2026-01-14T10:00:00+01:00"), {d15}},
        {"no start", GoogleCalendarEvent::fromJsonText(R"({"id":"e"})"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventDays(c.event, user), c.days);
    }
    // The same event lands a day earlier here, because 02:00 UTC is still the evening of the 14th
    // in Los Angeles.
    EXPECT_EQ(eventDays(timedEvent("2026-01-15T02:00:00Z", "2026-01-15T03:00:00Z"), machineZone()),
              QList<Date>{Date::fromYmd(2026, 1, 14)});
}

TEST_F(CalendarRules, GroupEventsByDayKeepsFirstMetOrder) {
    const GoogleCalendarEvent later = allDayEvent("later", "2026-01-16", "2026-01-18");
    const GoogleCalendarEvent earlier = allDayEvent("earlier", "2026-01-15", "2026-01-17");
    const GoogleCalendarEvent none = GoogleCalendarEvent::fromJsonText(R"({"id":"none"})");
    // "later" covers the 16th and 17th and is met first, so these days come before the 15th, which
    // only "earlier" adds. The groups are thus not sorted by date, and the event without a start
    // adds none.
    const QList<DayEvents> groups = groupEventsByDay({later, none, earlier}, user);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].day, Date::fromYmd(2026, 1, 16));
    // Both events cover the 16th, and they keep their input order within the group.
    EXPECT_EQ(groups[0].events, (QList<GoogleCalendarEvent>{later, earlier}));
    EXPECT_EQ(groups[1].day, Date::fromYmd(2026, 1, 17));
    EXPECT_EQ(groups[1].events, QList<GoogleCalendarEvent>{later});
    EXPECT_EQ(groups[2].day, Date::fromYmd(2026, 1, 15));
    EXPECT_EQ(groups[2].events, QList<GoogleCalendarEvent>{earlier});
    EXPECT_TRUE(groupEventsByDay({}, user).isEmpty());
}

TEST(CalendarDays, MonthGridStartsOnTheMondayOnOrBeforeTheFirst) {
    struct Case {
        const char* name;
        Date day;
        Date start;
    };
    // A month starting on a Sunday reaches back furthest, six days: from 1 March to 23 February. A
    // month starting on a Monday reaches back none.
    const Case cases[] = {
        {"first is a Monday", Date::fromYmd(2026, 6, 20), Date::fromYmd(2026, 6, 1)},
        {"first is a Sunday", Date::fromYmd(2026, 3, 31), Date::fromYmd(2026, 2, 23)},
        {"first is a Wednesday", Date::fromYmd(2026, 4, 1), Date::fromYmd(2026, 3, 30)},
        {"into the year before", Date::fromYmd(2027, 1, 9), Date::fromYmd(2026, 12, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monthGridStart(c.day), c.start);
        const QList<Date> grid = monthGridDays(c.day);
        // Six full weeks fit every month: at most 6 leading days and 31 of the month make 37, more
        // than five weeks hold.
        ASSERT_EQ(grid.size(), 42);
        EXPECT_EQ(grid.front(), c.start);
        EXPECT_EQ(grid.back(), c.start.addDays(41));
        EXPECT_LE(grid.front(), Date::fromYmd(c.day.year(), c.day.month(), 1));
        // The grid must reach the month's last day, found as the day before the next month's
        // first. The month number is raised without a carry into the next year, so the cases use
        // days outside December.
        EXPECT_GT(grid.back(), Date::fromYmd(c.day.year(), c.day.month() + 1, 1).addDays(-1));
    }
}

} // namespace
} // namespace korvella
