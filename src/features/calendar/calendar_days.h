#pragma once

#include "core/time/date.h"
#include "data/models/google_calendar.h"

#include <QList>

namespace korvella {

class TimezoneService;

// The days an event covers, in order: from its start's day while each day begins before its end. A timed
// event is read in `zone` (the user's); an all-day event's end date is exclusive. An event without a start
// covers no day; one without an end, or ending before its first day is over, covers its first day alone.
QList<Date> eventDays(const GoogleCalendarEvent& event, const TimezoneService& zone);

struct DayEvents {
    Date day;
    QList<GoogleCalendarEvent> events;

    friend bool operator==(const DayEvents&, const DayEvents&) = default;
};

// The events under every day they cover, days in the order first met, events in list order.
QList<DayEvents> groupEventsByDay(const QList<GoogleCalendarEvent>& events, const TimezoneService& zone);

// The first date of a month's grid of six Monday-first weeks: the Monday on or before the first of the month
// of `day`.
Date monthGridStart(Date day);
// The 42 dates of that grid.
QList<Date> monthGridDays(Date day);

} // namespace korvella
