#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

class TimezoneService;

#define KORVELLA_GOOGLE_ACCOUNT_FIELDS(F)                                                                              \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, email, "email", Required, )                                                                             \
    F(DateTime, connectedAt, "connected_at", Required, )                                                               \
    F(bool, readOnly, "read_only", Defaulted, = false)                                                                 \
    F(bool, needsReauth, "needs_reauth", Defaulted, = false)

// One connected calendar account; needsReauth means the user has to connect it again.
KORVELLA_RECORD(GoogleAccount, KORVELLA_GOOGLE_ACCOUNT_FIELDS);

#define KORVELLA_GOOGLE_CALENDAR_FIELDS(F)                                                                             \
    F(QString, id, "id", Required, )                                                                                   \
    F(std::optional<QString>, summary, "summary", Nullable, )                                                          \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(std::optional<QString>, timeZone, "time_zone", Nullable, )                                                       \
    F(std::optional<QString>, colorId, "color_id", Nullable, )                                                         \
    F(std::optional<QString>, backgroundColor, "background_color", Nullable, )                                         \
    F(std::optional<QString>, foregroundColor, "foreground_color", Nullable, )                                         \
    F(std::optional<bool>, selected, "selected", Nullable, )                                                           \
    F(std::optional<QString>, accessRole, "access_role", Nullable, )                                                   \
    F(std::optional<bool>, primary, "primary", Nullable, )                                                             \
    F(std::optional<QString>, accountId, "account_id", Nullable, )                                                     \
    F(std::optional<QString>, accountEmail, "account_email", Nullable, )

// One calendar of a connected account.
KORVELLA_RECORD(GoogleCalendar, KORVELLA_GOOGLE_CALENDAR_FIELDS);

// date is a calendar date ("yyyy-MM-dd"), dateTime an ISO 8601 text with offset; both stay texts.
#define KORVELLA_GOOGLE_EVENT_DATE_TIME_FIELDS(F)                                                                      \
    F(std::optional<QString>, date, "date", Nullable, )                                                                \
    F(std::optional<QString>, dateTime, "dateTime", Nullable, )                                                        \
    F(std::optional<QString>, timeZone, "timeZone", Nullable, )

// The start or end of an event.
KORVELLA_RECORD(GoogleEventDateTime, KORVELLA_GOOGLE_EVENT_DATE_TIME_FIELDS);

#define KORVELLA_GOOGLE_EVENT_ATTENDEE_FIELDS(F)                                                                       \
    F(std::optional<QString>, email, "email", Nullable, )                                                              \
    F(std::optional<QString>, displayName, "displayName", Nullable, )                                                  \
    F(std::optional<QString>, responseStatus, "responseStatus", Nullable, )                                            \
    F(std::optional<bool>, organizer, "organizer", Nullable, )                                                         \
    F(std::optional<bool>, isSelf, "self", Nullable, )

KORVELLA_RECORD(GoogleEventAttendee, KORVELLA_GOOGLE_EVENT_ATTENDEE_FIELDS);

#define KORVELLA_GOOGLE_EVENT_ORGANIZER_FIELDS(F)                                                                      \
    F(std::optional<QString>, email, "email", Nullable, )                                                              \
    F(std::optional<QString>, displayName, "displayName", Nullable, )                                                  \
    F(std::optional<bool>, isSelf, "self", Nullable, )

KORVELLA_RECORD(GoogleEventOrganizer, KORVELLA_GOOGLE_EVENT_ORGANIZER_FIELDS);

// Keys in camelCase as the provider sends them; the last three are stamped by the client when it merges
// the calendars' events. created and updated are never parsed.
#define KORVELLA_GOOGLE_CALENDAR_EVENT_FIELDS(F)                                                                       \
    F(QString, id, "id", Required, )                                                                                   \
    F(std::optional<QString>, status, "status", Nullable, )                                                            \
    F(std::optional<QString>, htmlLink, "htmlLink", Nullable, )                                                        \
    F(std::optional<QString>, summary, "summary", Nullable, )                                                          \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(std::optional<QString>, location, "location", Nullable, )                                                        \
    F(std::optional<GoogleEventDateTime>, start, "start", Nullable, )                                                  \
    F(std::optional<GoogleEventDateTime>, end, "end", Nullable, )                                                      \
    F(std::optional<QList<QString>>, recurrence, "recurrence", Nullable, )                                             \
    F(std::optional<QString>, recurringEventId, "recurringEventId", Nullable, )                                        \
    F(std::optional<QList<GoogleEventAttendee>>, attendees, "attendees", Nullable, )                                   \
    F(std::optional<GoogleEventOrganizer>, organizer, "organizer", Nullable, )                                         \
    F(std::optional<QString>, created, "created", Nullable, )                                                          \
    F(std::optional<QString>, updated, "updated", Nullable, )                                                          \
    F(std::optional<QString>, colorId, "colorId", Nullable, )                                                          \
    F(std::optional<QString>, transparency, "transparency", Nullable, )                                                \
    F(std::optional<QString>, visibility, "visibility", Nullable, )                                                    \
    F(std::optional<QString>, calendarColor, "calendarColor", Nullable, )                                              \
    F(bool, colorOverridden, "colorOverridden", Defaulted, = false)                                                    \
    F(bool, readOnly, "readOnly", Defaulted, = false)

// One event (for a series, one occurrence) of a connected calendar.
KORVELLA_RECORD(GoogleCalendarEvent, KORVELLA_GOOGLE_CALENDAR_EVENT_FIELDS);

// color null means the calendar's own colour.
#define KORVELLA_CALENDAR_PREFERENCE_FIELDS(F)                                                                         \
    F(QString, accountId, "account_id", Required, )                                                                    \
    F(QString, calendarId, "calendar_id", Required, )                                                                  \
    F(bool, visible, "visible", Required, )                                                                            \
    F(std::optional<QString>, color, "color", Nullable, )

// The user's display choice for one calendar of one account.
KORVELLA_RECORD(CalendarPreference, KORVELLA_CALENDAR_PREFERENCE_FIELDS);

#define KORVELLA_GOOGLE_CONNECT_RESPONSE_FIELDS(F) F(QString, url, "url", Required, )

// The answer of the connect call: the sign-in address to open in the browser. Only ever read.
KORVELLA_RECORD(GoogleConnectResponse, KORVELLA_GOOGLE_CONNECT_RESPONSE_FIELDS);

// The instant of a start or end: its dateTime (a UTC value), else its date as local midnight; none when
// both are missing or the text present does not read as ISO 8601.
std::optional<DateTime> toDateTime(const GoogleEventDateTime& value);

// All-day: the start holds a date and no dateTime. Everything else, an event without a start included, is
// timed.
bool isAllDay(const GoogleCalendarEvent& event);

// The instant of the event's start, or none.
std::optional<DateTime> eventStartInstant(const GoogleCalendarEvent& event);

// The day an event belongs to: an all-day event's own date; a timed event's start read in `zone` (the zone
// that places it), never the UTC date the parsed dateTime carries. None without a start instant.
std::optional<Date> eventLocalDay(const GoogleCalendarEvent& event, const TimezoneService& zone);

} // namespace korvella
