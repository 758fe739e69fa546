#pragma once

#include "core/time/date_time.h"

namespace korvella {

// The wire form of a due date: a timed value as the UTC instant of its wall time in the
// user's zone, an all-day value as UTC midnight of its calendar date as held, so an all-day
// date never shifts with the zone.
DateTime toDueDateWire(const DateTime& value, bool hasTime);

// UTC midnight of the value's calendar date as held: the wire form of deadlines.
DateTime toCalendarDateWire(const DateTime& value);

} // namespace korvella
