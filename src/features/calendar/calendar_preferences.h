#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/time/date.h"
#include "data/models/google_calendar.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvella {

class PreferencesStore;

// Per calendar: shown or hidden, automatic or chosen colour; stored on the server, changed optimistically (a
// refused change is undone silently, logged).
class CalendarPreferences : public AsyncNotifier<QList<CalendarPreference>> {
public:
    QCoro::Task<QList<CalendarPreference>> build(Ref& ref) override;

    QCoro::Task<> toggleVisibility(QString accountId, QString calendarId);
    // None sets automatic colour.
    QCoro::Task<> setColor(QString accountId, QString calendarId, std::optional<QString> color);
    QCoro::Task<> update(QList<CalendarPreference> before, CalendarPreference preference);
};

extern const AsyncNotifierProvider<CalendarPreferences> calendarPreferencesProvider;

// The first preference of the pair, or none.
std::optional<CalendarPreference> findCalendarPreference(const QList<CalendarPreference>& preferences,
                                                         const QString& accountId, const QString& calendarId);

// "dismissed_events_yyyy-MM-dd"
QString dismissedEventsKey(Date day);

// The event ids dismissed today, kept per date in the local preferences. Rebuilt when the date changes; a
// dismissal made before the day's ids were read is merged with them; keys of earlier days are removed.
class DismissedEvents : public Notifier<QSet<QString>> {
public:
    QSet<QString> build(Ref& ref) override;

    void load(Date today);
    void dismiss(const QString& eventId);
    void restore(const QString& eventId);
    void persist(const QSet<QString>& ids);

private:
    // Removes the keys of days before `today`: they are never read again.
    void pruneEarlierDays(Date today);

    PreferencesStore* m_store = nullptr;
    // Whether this build's day has been read; until then a persist keeps the stored ids.
    bool m_loaded = false;
    // Ids restored before the day was read, which the stored ids must not bring back.
    QSet<QString> m_restoredEarly;
};

extern const NotifierProvider<DismissedEvents> dismissedEventsProvider;

} // namespace korvella
