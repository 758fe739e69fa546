#pragma once

#include "core/time/date_time.h"
#include "shared/utils/date_labels.h" // formatTimeShort, the short clock text ("9 AM", "12:30 PM")

#include <QString>

namespace korvella {

class TimezoneService;

// The wall-clock time of `instant` in the user's zone, as a local value; the machine's own local time while
// the zone service is not ready.
DateTime toZonedLocal(const DateTime& instant, const TimezoneService& zone);

// The 12-hour clock text of a wall time with the minutes always written: "9:05 AM", "12:00 PM".
QString clockText(int hour, int minute);

// The clock text of `instant` read in `zone`, the zone that placed the item, so text and position agree.
QString blockClockText(const DateTime& instant, const TimezoneService& zone);

} // namespace korvella
