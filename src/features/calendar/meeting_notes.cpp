#include "features/calendar/meeting_notes.h"

// Placeholder bodies until the meeting notes are filled in.
namespace korvella {

extern const Provider<QHash<QString, QString>> eventNoteMapProvider =
    Provider<QHash<QString, QString>>([](Ref&) { return QHash<QString, QString>{}; },
                                      ProviderOptions{.autoDispose = true, .name = "eventNoteMapProvider"});

MeetingNoteContent buildMeetingNoteContent(const GoogleCalendarEvent&, const TimezoneService&, Date) {
    return {};
}
QCoro::Task<> openMeetingNote(QWidget*, ProviderContainer&, RouteNavigator*, GoogleCalendarEvent) {
    co_return;
}
void openEventLink(ProviderContainer&, const GoogleCalendarEvent&) {}
QColor eventColorFromHex(const std::optional<QString>&) {
    return QColor(0x3E, 0x57, 0x66);
}
QColor calendarColorFromHex(const std::optional<QString>&) {
    return QColor(0x3E, 0x57, 0x66);
}
QString occurrenceText(const GoogleCalendarEvent&) {
    return {};
}
QList<GoogleCalendarEvent> nextOccurrences(const QList<GoogleCalendarEvent>&, const GoogleCalendarEvent&, DateTime) {
    return {};
}

} // namespace korvella
