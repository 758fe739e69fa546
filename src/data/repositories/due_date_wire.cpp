/*
 * Turns due dates and deadlines into the UTC values that go on the wire. A timed value is
 * converted through a zone by userZoneToUtc, while all-day values and deadlines keep their
 * calendar date and never consult one.
 */
#include "data/repositories/due_date_wire.h"

#include "core/time/civil.h"
#include "core/time/zone_provider.h"

namespace korvella {

DateTime userZoneToUtc(const DateTime& value, const TimezoneService& zone) {
    std::shared_ptr<const ZoneProvider> provider;
    if (zone.initialized()) {
        try {
            provider = std::make_shared<const ZoneProvider>(zone.location());
        } catch (const std::exception&) {
            provider.reset();
        }
    }
    if (!provider)
        provider = ZoneProvider::current();
    const DateTime::Wall w = value.wall();
    const std::int64_t wallMs =
        DateTime::utc(w.year, w.month, w.day, w.hour, w.minute, w.second, (w.microsecond / 1000) * 1000)
            .millisecondsSinceEpoch();
    // Floor division keeps the remainder at 0 to 999 ms before 1970 too: -1500 ms gives -2 s with
    // 500 ms left over. The zone lookup works in whole seconds, so that remainder is added back
    // afterwards.
    const std::int64_t wallSeconds = civil::floorDiv(wallMs, 1000);
    const std::int64_t utcSeconds = provider->utcFromWall(wallSeconds);
    return DateTime::fromMicrosecondsSinceEpoch((utcSeconds * 1000 + (wallMs - wallSeconds * 1000)) * 1000, true);
}

DateTime toDueDateWire(const DateTime& value, bool hasTime, const TimezoneService& zone) {
    return hasTime ? userZoneToUtc(value, zone) : allDayDueDateOf(value);
}

DateTime allDayDueDate(Date day) {
    return DateTime::utcMidnight(day);
}

DateTime allDayDueDateOf(const DateTime& value) {
    return allDayDueDate(value.date());
}

DateTime toCalendarDateWire(const DateTime& value) {
    return DateTime::utcMidnight(value.date());
}

} // namespace korvella
