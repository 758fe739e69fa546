#include "data/repositories/due_date_wire.h"

#include "core/time/user_time_zone.h"

namespace korvella {

DateTime toDueDateWire(const DateTime& value, bool hasTime) {
    return hasTime ? userZoneToUtc(value) : toCalendarDateWire(value);
}

DateTime toCalendarDateWire(const DateTime& value) { return DateTime::utcMidnight(value.date()); }

} // namespace korvella
