#include "features/calendar/calendar_preferences.h"

// Placeholder bodies until the preference calls are filled in.
namespace korvella {

QCoro::Task<QList<CalendarPreference>> CalendarPreferences::build(Ref&) {
    co_return {};
}
QCoro::Task<> CalendarPreferences::toggleVisibility(QString, QString) {
    co_return;
}
QCoro::Task<> CalendarPreferences::setColor(QString, QString, std::optional<QString>) {
    co_return;
}
QCoro::Task<> CalendarPreferences::update(QList<CalendarPreference>, CalendarPreference) {
    co_return;
}

extern const AsyncNotifierProvider<CalendarPreferences> calendarPreferencesProvider =
    AsyncNotifierProvider<CalendarPreferences>(ProviderOptions{.name = "calendarPreferencesProvider"});

std::optional<CalendarPreference> findCalendarPreference(const QList<CalendarPreference>& preferences,
                                                         const QString& accountId, const QString& calendarId) {
    for (const CalendarPreference& preference : preferences)
        if (preference.accountId() == accountId && preference.calendarId() == calendarId)
            return preference;
    return std::nullopt;
}

QString dismissedEventsKey(Date day) {
    return QStringLiteral("dismissed_events_") + day.toString();
}

QSet<QString> DismissedEvents::build(Ref&) {
    return {};
}
void DismissedEvents::load(Date) {}
void DismissedEvents::dismiss(const QString&) {}
void DismissedEvents::restore(const QString&) {}
void DismissedEvents::persist(const QSet<QString>&) {}

extern const NotifierProvider<DismissedEvents> dismissedEventsProvider =
    NotifierProvider<DismissedEvents>(ProviderOptions{.name = "dismissedEventsProvider"});

} // namespace korvella
