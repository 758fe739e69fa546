#pragma once

#include "core/time/date_time.h"
#include "core/time/timezone_service.h"

namespace korvella {

// The wall-clock fields of `value` (as it holds them; microseconds dropped) read as a time in the
// user's zone, as a UTC instant; the machine's zone before the zone service is ready or when its
// zone cannot be used. A wall time in a daylight-saving gap moves forward by the gap; one in an
// overlap takes the earlier instant.
DateTime userZoneToUtc(const DateTime& value, const TimezoneService& zone);

// The wire form of a due date: a timed value as the UTC instant of its wall time in the user's
// zone, an all-day value as UTC midnight of its calendar date as held, so it never shifts with the zone.
DateTime toDueDateWire(const DateTime& value, bool hasTime, const TimezoneService& zone);

// UTC midnight of the value's calendar date as held: the wire form of deadlines.
DateTime toCalendarDateWire(const DateTime& value);

} // namespace korvella
