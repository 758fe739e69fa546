#pragma once

#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "core/time/timezone_service.h"

#include <QString>

#include <chrono>
#include <optional>

namespace korvella {

// Where the day labels read "now" and the user's zone; tests fix both.
struct DayLabelContext {
    const Clock* clock;
    const TimezoneService* zone;
};

// Today's local midnight on the device clock.
DateTime startOfToday(const Clock& clock = Clock::system());
// The next local midnight, from the calendar date, so a 23- or 25-hour day ends at its real midnight.
DateTime nextLocalMidnight(const Clock& clock = Clock::system());
// How long until nextLocalMidnight(), never less than a second, so a timer that fires a little early cannot
// make a day-change provider rebuild in a loop.
std::chrono::milliseconds timeUntilNextDay(const Clock& clock = Clock::system());

// The calendar day a value means: a date-only value its UTC date, a timed one its date in the user's zone.
Date dueDayOf(const DateTime& value, bool dateOnly, const TimezoneService& zone);
// The calendar day of a date-only value: its UTC date.
Date allDayDateOf(const DateTime& value);

// "Today", "Tomorrow", "Yesterday", a weekday, "3 days ago" or Mar 5; "" for nothing. With `withTime`,
// ", 3:30 PM" in the user's zone follows.
QString formatRelativeDay(const std::optional<DateTime>& value, bool dateOnly, bool withTime,
                          const DayLabelContext& context);
QString formatRelativeDate(const std::optional<DateTime>& value, const DayLabelContext& context);
// Mar 5 in the current local year, Mar 5, 2024 in any other; `day` is read as it holds its wall time.
QString formatMonthDay(const DateTime& day, const Clock& clock = Clock::system());
QString formatMonthDay(Date day, const Clock& clock = Clock::system());
// Day headers: "Today", "Tomorrow", "Next Week" for 7 to 13 days ahead, else Wednesday, Dec 16.
QString relativeDayLabel(const DateTime& value, const DayLabelContext& context);
// Mar 5, 2025, from the wall time the value holds (no zone conversion).
QString formatShortDate(const DateTime& value);
// 3 PM or 3:30 PM in the user's zone.
QString formatTimeShort(const DateTime& value, const TimezoneService& zone);

// A calendar event's start or end: its `dateTime` text, else its `date` text, read as ISO 8601 (a text
// without a zone designator is local time); nothing when both are absent. Throws FormatError on bad text.
std::optional<DateTime> eventTimeToDateTime(const std::optional<QString>& dateTime, const std::optional<QString>& date);

} // namespace korvella
