#pragma once

#include <memory>

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "core/time/zone_provider.h"

namespace korvella {

// The zone the user configured, for timed due dates and rule end dates. Until a zone is
// configured (or after it is cleared) the machine's local zone stands in.
class UserTimeZone {
public:
    static std::shared_ptr<const ZoneProvider> current();
    // Null falls back to the machine's zone.
    static void setCurrent(std::shared_ptr<const ZoneProvider> zone);
};

// The wall-clock fields of `value` (as it holds them; microseconds dropped to milliseconds)
// read as a time in the user's zone, as a UTC instant. A wall time inside a daylight-saving
// gap moves forward by the gap; one inside an overlap takes the earlier instant.
DateTime userZoneToUtc(const DateTime& value);

// The instant's wall-clock time in the user's zone.
DateTime::Wall zonedWall(const DateTime& instant);
// The instant's calendar date in the user's zone.
Date zonedDate(const DateTime& instant);

} // namespace korvella
