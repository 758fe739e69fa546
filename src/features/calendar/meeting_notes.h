#pragma once

#include "core/state/provider.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/google_calendar.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

class QWidget;

namespace korvella {

class ProviderContainer;
class RouteNavigator;
class TimezoneService;

// Google event id → note id, from the notes list (the later note of one event wins).
extern const Provider<QHash<QString, QString>> eventNoteMapProvider;

struct MeetingNoteContent {
    QString content;
    QString title;
};

// The title ("<summary> — MMM d") and plain-text lines (when, location, attendees) of a new meeting note.
// Timed events read in `zone`; `today` dates a note of an event without a start.
MeetingNoteContent buildMeetingNoteContent(const GoogleCalendarEvent& event, const TimezoneService& zone, Date today);

// Opens the event's note, creating it first when there is none. Waits for the notes list to load before
// deciding, so an event never gets a second note. A failed creation reaches the caller; nothing opens.
// `context` going away, or the navigator leaving the location it had when asked, stops the navigation.
QCoro::Task<> openMeetingNote(QWidget* context, ProviderContainer& container, RouteNavigator* navigator,
                              GoogleCalendarEvent event);

// Opens the event's web page through the container's launcher when it is an https address (http only on
// loopback); anything else does nothing.
void openEventLink(ProviderContainer& container, const GoogleCalendarEvent& event);

// The display colour of an event's calendarColor: default "#3E5766" when missing, short or not hexadecimal.
QColor eventColorFromHex(const std::optional<QString>& text);
// The settings swatch colour of a stored colour text: default "#3E5766".
QColor calendarColorFromHex(const std::optional<QString>& text);

// One occurrence row's text: "Mar 5, 2025 · 9 AM", "Mar 5, 2025" (all day) or "(unknown time)"; machine clock.
QString occurrenceText(const GoogleCalendarEvent& event);
// The next six occurrences of the event's series after `now`, from the events of a year's range.
QList<GoogleCalendarEvent> nextOccurrences(const QList<GoogleCalendarEvent>& events, const GoogleCalendarEvent& event,
                                           DateTime now);

} // namespace korvella
