#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "core/time/timezone_service.h"

namespace korvella {

// The wall-clock fields of `value` (as it holds them; microseconds dropped) read as a time in the
// user's zone, as a UTC instant; the machine's zone before the zone service is ready or when its
// zone cannot be used. A wall time in a daylight-saving gap moves forward by the gap; one in an
// overlap takes the earlier instant.
DateTime userZoneToUtc(const DateTime& value, const TimezoneService& zone);

// The due date of a task due all day on `day`: UTC midnight of that date, the form the server stores and answers,
// so the day is the same in every zone. Every all-day due date the client makes (the schedule panel, the bulk
// date, quick add, the optimistic copy of a write) is made here.
DateTime allDayDueDate(Date day);
// The all-day form of a value the client holds: allDayDueDate of its calendar date as held (a local midnight's
// local date, a UTC value's UTC date).
DateTime allDayDueDateOf(const DateTime& value);

// The wire form of a due date: a timed value as the UTC instant of its wall time in the user's
// zone, an all-day value as UTC midnight of its calendar date as held, so it never shifts with the zone.
DateTime toDueDateWire(const DateTime& value, bool hasTime, const TimezoneService& zone);

// UTC midnight of the value's calendar date as held: the wire form of deadlines.
DateTime toCalendarDateWire(const DateTime& value);

} // namespace korvella
