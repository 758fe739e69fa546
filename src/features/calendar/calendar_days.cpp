/*
 * Works out which calendar dates an event covers and lays out the month grid. eventDays turns both
 * ends of an event into wall time of the same clock and steps through the dates between them;
 * groupEventsByDay builds its day lists from that result, so an event stands once under each of
 * its days. The grid functions work on dates alone and need no zone.
 */
#include "features/calendar/calendar_days.h"

#include "core/time/civil.h"
#include "features/calendar/calendar_time_format.h"

#include <QHash>

namespace korvella {

namespace {

// A span longer than this is a malformed end, not an event to list under every day of it.
constexpr int kMaxEventDays = 3660;
constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

// Microseconds of wall time since 1970-01-01 00:00 of the same clock.
std::int64_t eventWallMicros(const DateTime::Wall& wall) {
    // Wall time has no clock changes, so a date is always kMicrosPerDay long here and comparing
    // with a day's midnight is exact.
    return civil::daysFromCivil(wall.year, wall.month, wall.day) * kMicrosPerDay +
           ((wall.hour * 60LL + wall.minute) * 60 + wall.second) * 1'000'000LL + wall.microsecond;
}

DateTime::Wall eventWall(const DateTime& instant, bool allDay, const TimezoneService& zone) {
    // An all-day instant is already the local midnight of its date.
    return allDay ? instant.wall() : toZonedLocal(instant, zone).wall();
}

} // namespace

QList<Date> eventDays(const GoogleCalendarEvent& event, const TimezoneService& zone) {
    const auto start = eventStartInstant(event);
    if (!start)
        return {};
    const bool allDay = isAllDay(event);
    const DateTime::Wall startWall = eventWall(*start, allDay, zone);
    const Date first = Date::fromYmd(startWall.year, startWall.month, startWall.day);
    const auto end = event.end() ? toDateTime(*event.end()) : std::nullopt;
    if (!end)
        return {first};
    const std::int64_t endMicros = eventWallMicros(eventWall(*end, allDay, zone));
    QList<Date> days;
    // The end is exclusive: from the 3rd at 22:00 to the 5th at 00:00 gives the 3rd and the 4th.
    for (Date day = first; day.daysSinceEpoch() * kMicrosPerDay < endMicros && days.size() < kMaxEventDays;
         day = day.addDays(1))
        days.append(day);
    // Reached when the end is not after the first day's midnight, as for a zero-length event at
    // 00:00.
    if (days.isEmpty())
        days.append(first);
    return days;
}

QList<DayEvents> groupEventsByDay(const QList<GoogleCalendarEvent>& events, const TimezoneService& zone) {
    QList<DayEvents> groups;
    // Day number to position in `groups`; positions stay valid because groups are only appended.
    QHash<std::int64_t, qsizetype> indexOfDay;
    for (const GoogleCalendarEvent& event : events) {
        for (const Date day : eventDays(event, zone)) {
            const auto found = indexOfDay.constFind(day.daysSinceEpoch());
            if (found != indexOfDay.constEnd()) {
                groups[*found].events.append(event);
            } else {
                indexOfDay.insert(day.daysSinceEpoch(), groups.size());
                groups.append(DayEvents{day, {event}});
            }
        }
    }
    return groups;
}

Date monthGridStart(Date day) {
    const Date first = Date::fromYmd(day.year(), day.month(), 1);
    // Relies on weekday() being 0 for Monday: a first on a Thursday steps back 3 days.
    return first.addDays(-first.weekday());
}

QList<Date> monthGridDays(Date day) {
    const Date start = monthGridStart(day);
    QList<Date> days;
    days.reserve(42);
    for (int i = 0; i < 42; ++i)
        days.append(start.addDays(i));
    return days;
}

} // namespace korvella
