/*
 * Defines the calendar records and works out on which day an event falls. eventLocalDay gets the
 * start through eventStartInstant and toDateTime, then lets isAllDay choose how that instant
 * becomes a day. A missing or unreadable start passes along as an empty optional.
 */
#include "data/models/google_calendar.h"

#include "core/time/timezone_service.h"
#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(GoogleAccount, KORVELLA_GOOGLE_ACCOUNT_FIELDS);
KORVELLA_RECORD_DEFINE(GoogleCalendar, KORVELLA_GOOGLE_CALENDAR_FIELDS);
KORVELLA_RECORD_DEFINE(GoogleEventDateTime, KORVELLA_GOOGLE_EVENT_DATE_TIME_FIELDS);
KORVELLA_RECORD_DEFINE(GoogleEventAttendee, KORVELLA_GOOGLE_EVENT_ATTENDEE_FIELDS);
KORVELLA_RECORD_DEFINE(GoogleEventOrganizer, KORVELLA_GOOGLE_EVENT_ORGANIZER_FIELDS);
KORVELLA_RECORD_DEFINE(GoogleCalendarEvent, KORVELLA_GOOGLE_CALENDAR_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(CalendarPreference, KORVELLA_CALENDAR_PREFERENCE_FIELDS);
KORVELLA_RECORD_DEFINE(GoogleConnectResponse, KORVELLA_GOOGLE_CONNECT_RESPONSE_FIELDS);

std::optional<DateTime> toDateTime(const GoogleEventDateTime& value) {
    try {
        // dateTime wins over date; if it does not parse, the throw skips the date branch too.
        if (value.dateTime())
            return DateTime::parse(*value.dateTime());
        if (value.date()) {
            // A plain calendar date is a local day, whatever zone the server wrote it in.
            if (const auto day = Date::parse(*value.date()))
                return DateTime::localMidnight(*day);
            return DateTime::parse(*value.date());
        }
    } catch (const std::exception&) {
        // An unreadable text counts as no instant: the event is then placed on no day.
    }
    return std::nullopt;
}

bool isAllDay(const GoogleCalendarEvent& event) {
    const auto& start = event.start();
    return start && start->date() && !start->dateTime();
}

std::optional<DateTime> eventStartInstant(const GoogleCalendarEvent& event) {
    if (!event.start())
        return std::nullopt;
    return toDateTime(*event.start());
}

std::optional<Date> eventLocalDay(const GoogleCalendarEvent& event, const TimezoneService& zone) {
    const auto start = eventStartInstant(event);
    if (!start)
        return std::nullopt;
    // Local midnight already carries the right day, and converting it could move it: midnight at
    // UTC+2 read in UTC is 22:00 the day before.
    if (isAllDay(event))
        return start->date();
    // A start at 23:30 UTC falls on the next day in a UTC+2 zone.
    return zone.toLocal(*start).date();
}

} // namespace korvella
