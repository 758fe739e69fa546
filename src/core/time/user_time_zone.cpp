#include "core/time/user_time_zone.h"

#include <atomic>

#include "core/time/civil.h"

namespace korvella {
namespace {

std::atomic<std::shared_ptr<const ZoneProvider>>& slot() {
    static std::atomic<std::shared_ptr<const ZoneProvider>> zone;
    return zone;
}

} // namespace

std::shared_ptr<const ZoneProvider> UserTimeZone::current() {
    auto zone = slot().load();
    return zone ? zone : ZoneProvider::current();
}

void UserTimeZone::setCurrent(std::shared_ptr<const ZoneProvider> zone) { slot().store(std::move(zone)); }

DateTime userZoneToUtc(const DateTime& value) {
    const DateTime::Wall w = value.wall();
    const std::int64_t wallMs = DateTime::utc(w.year, w.month, w.day, w.hour, w.minute, w.second, (w.microsecond / 1000) * 1000)
                                    .millisecondsSinceEpoch();
    const std::int64_t wallSeconds = civil::floorDiv(wallMs, 1000);
    const std::int64_t millis = wallMs - wallSeconds * 1000;
    const std::int64_t utcSeconds = UserTimeZone::current()->utcFromWall(wallSeconds);
    return DateTime::fromMicrosecondsSinceEpoch((utcSeconds * 1000 + millis) * 1000, true);
}

DateTime::Wall zonedWall(const DateTime& instant) {
    const std::int64_t us = instant.microsecondsSinceEpoch();
    const int offset = UserTimeZone::current()->offsetAt(civil::floorDiv(us, 1'000'000));
    return DateTime::fromMicrosecondsSinceEpoch(us + std::int64_t(offset) * 1'000'000, true).wall();
}

Date zonedDate(const DateTime& instant) {
    const DateTime::Wall w = zonedWall(instant);
    return Date::fromYmd(w.year, w.month, w.day);
}

} // namespace korvella
