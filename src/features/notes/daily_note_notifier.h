#pragma once

#include "core/async/timer.h"
#include "core/state/future_provider.h"
#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/note.h"
#include "data/session/auth_state.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;
class TimezoneService;

// What the daily note's build depends on of the session: only the status and the user, so a token refresh
// (which changes only the tokens) leaves today's note alone.
struct DailyNoteAccount {
    AuthStatus status = AuthStatus::unknown;
    std::optional<QString> userId;

    bool signedIn() const { return status == AuthStatus::authenticated && userId.has_value(); }
    friend bool operator==(const DailyNoteAccount&, const DailyNoteAccount&) = default;
};

extern const Provider<DailyNoteAccount> dailyNoteAccountProvider;

// The clock and zone "today" and midnight are read from; a change of either re-arms the midnight timer.
struct DailyNoteClockBasis {
    const Clock* clock = nullptr;
    const TimezoneService* zone = nullptr;
    QString zoneName;

    friend bool operator==(const DailyNoteClockBasis&, const DailyNoteClockBasis&) = default;
};

extern const Provider<DailyNoteClockBasis> dailyNoteClockBasisProvider;

// The midnight and deferral timers; tests give ManualTimers.
extern const Provider<TimerFactory*> dailyNoteTimersProvider;

// The local calendar date of `instant` in `zone`.
Date dailyNoteLocalDate(const DateTime& instant, const TimezoneService& zone);
// The instant (UTC) of the local midnight that starts the day after the one holding `now` in `zone`: worked out
// in the zone, so a day of 23 or 25 hours (a daylight-saving change) still ends at midnight.
DateTime dailyNoteNextMidnight(const DateTime& now, const TimezoneService& zone);

// Today's daily note: loaded once someone is signed in, earlier daily notes turned into ordinary notes first; at
// local midnight the day's note (when it has text) becomes an ordinary note and the new day's note is loaded,
// waiting while the user still edits the old one (60 seconds after the last edit). Data with nothing while signed
// out or when the server gave no note.
class DailyNoteNotifier : public AsyncNotifier<std::optional<Note>> {
public:
    QCoro::Task<std::optional<Note>> build(Ref& ref) override;

    // Loads the shown day's note again; an equal note notifies nobody and a failed load keeps the note shown
    // (logged). True when the server answered (also while signed out, when there is nothing to load).
    QCoro::Task<bool> refresh();

    // Takes over an edit saved elsewhere: the delta (none keeps the note's) with its plain text as `content`,
    // the saved version (none keeps the note's), `updated_at` now. Counts as an edit for the midnight deferral,
    // also when no note is held.
    void applyLocalEdit(std::optional<QString> contentDelta, std::optional<qint64> version);

    // Arms the midnight timer again from the clock and zone as they are now (after a resume, a suspend stops the
    // timer); when the day already changed meanwhile, the midnight steps run at once.
    void rearmMidnightTimer();

    // The midnight the timer waits for, or none while it is not armed.
    std::optional<DateTime> midnightTarget() const { return m_midnightTarget; }
    // The local date the held note stands for (the day last loaded), or none before the first load.
    std::optional<Date> shownDay() const { return m_day; }

private:
    std::shared_ptr<DailyNoteNotifier> keep();
    bool current(quint64 epoch) const { return mounted() && epoch == m_epoch; }
    std::optional<Note> currentNote() const;
    DateTime now() const;
    Date today() const;

    QCoro::Task<std::optional<Note>> fetchForDate(Date date, std::shared_ptr<CancelToken> cancel);
    QCoro::Task<> convertOldDailyNotes(std::shared_ptr<CancelToken> cancel);
    QCoro::Task<> convertDailyNote(Note note, std::shared_ptr<CancelToken> cancel);
    void scheduleMidnightTimer();
    void midnightTimerFired();
    void onMidnight();
    void scheduleDeferredRollover();
    void markEdited();
    void startRollover();
    QCoro::Task<> rollover();
    void cancelTimers();

    std::unique_ptr<Timer> m_midnightTimer;
    std::unique_ptr<Timer> m_deferralTimer;
    std::optional<DateTime> m_midnightTarget;
    std::optional<DateTime> m_lastEdit; // never cleared
    std::optional<Date> m_day;
    // Bumped by every build: work started for an earlier session must not write into this one.
    quint64 m_epoch = 0;
};

extern const AsyncNotifierProvider<DailyNoteNotifier> dailyNoteProvider;

// Re-arms the daily note's midnight timer when the container holds the daily note state; never creates it.
void rearmDailyNoteMidnight(ProviderContainer& container);

// The daily note's silent refresh for the change dispatch and the global refresh: only when the container holds
// the state (a daily note nobody showed is not loaded for a refresh).
QCoro::Task<bool> refreshDailyNoteIfLoaded(ProviderContainer& container);

} // namespace korvella
