#pragma once

#include "core/async/cancel_token.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "data/models/google_calendar.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;
class PreferencesStore;

// A span of time, end exclusive. Two ranges are one key when both instants are equal, whatever their zones.
struct CalendarRange {
    DateTime start;
    DateTime end;

    // The range's key text, which names a family member in log lines.
    QString toString() const;

    friend bool operator==(const CalendarRange& a, const CalendarRange& b) {
        return a.start.microsecondsSinceEpoch() == b.start.microsecondsSinceEpoch() &&
               a.end.microsecondsSinceEpoch() == b.end.microsecondsSinceEpoch();
    }
};
size_t qHash(const CalendarRange& range, size_t seed = 0);
// "<start ms>_<end ms>", also the cache's key of the range.
QString calendarRangeText(const CalendarRange& range);

// The key that names one calendar among every account's: "<account id>|<calendar id>".
QString calendarSourceKey(const QString& accountId, const QString& calendarId);

// A range's merged events with the calendar each came from, and the visible calendars that did not answer.
struct CalendarRangeEvents {
    QList<GoogleCalendarEvent> events;
    QStringList sources;             // calendarSourceKey of each event, index by index
    QList<GoogleCalendar> failed;    // asked and failed, in list order
    QList<GoogleCalendar> refreshed; // asked and answered, in list order
};

// Sorts the events by start (undated last, equal starts in their order), their sources with them.
void sortCalendarRangeEvents(CalendarRangeEvents& range);

// The calendar views' calls: accounts, calendars, one calendar's events, the display preferences, and the
// merged list of a range. A transport or HTTP failure throws ApiError; an answer that does not read throws.
class GoogleCalendarRepository {
public:
    explicit GoogleCalendarRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~GoogleCalendarRepository() = default;

    // GET /calendar/google/accounts
    virtual QCoro::Task<QList<GoogleAccount>> getAccounts(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /calendar/google/calendars (every account's)
    virtual QCoro::Task<QList<GoogleCalendar>> getCalendars(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /calendar/google/events?account_id&calendar_id&time_min&time_max (UTC, milliseconds, "Z")
    virtual QCoro::Task<QList<GoogleCalendarEvent>> getCalendarEvents(QString accountId, QString calendarId,
                                                                      DateTime start, DateTime end,
                                                                      std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /calendar/preferences
    virtual QCoro::Task<QList<CalendarPreference>> getPreferences(std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /calendar/preferences {account_id, calendar_id, visible, color (null for automatic)}
    virtual QCoro::Task<> updatePreference(QString accountId, QString calendarId, std::optional<QString> color,
                                           bool visible, std::shared_ptr<CancelToken> cancel = nullptr);
    // Every visible calendar's events of the range, recoloured by the preferences, marked read-only by account,
    // sorted by start (undated last). A calendar that fails is logged and skipped; a failed accounts,
    // preferences or calendars request fails the call, and so does a fetch in which every calendar asked failed
    // (so the caller keeps what it showed rather than an empty list).
    virtual QCoro::Task<QList<GoogleCalendarEvent>> fetchEvents(DateTime start, DateTime end,
                                                                std::shared_ptr<CancelToken> cancel = nullptr);
    // The same fetch, saying which calendar each event came from and which calendars failed, so a caller can
    // keep a failed calendar's earlier events instead of dropping them.
    virtual QCoro::Task<CalendarRangeEvents> fetchRangeEvents(DateTime start, DateTime end,
                                                              std::shared_ptr<CancelToken> cancel = nullptr);

protected:
    std::shared_ptr<ApiClient> m_client;
};

// The settings screen's calls: accounts, the consent address of a new connection, disconnecting.
class GoogleCalendarConnectionRepository {
public:
    explicit GoogleCalendarConnectionRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~GoogleCalendarConnectionRepository() = default;

    virtual QCoro::Task<QList<GoogleAccount>> getAccounts(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /calendar/google/connect; read_only=true and force_reauth=true only when set.
    virtual QCoro::Task<GoogleConnectResponse> getConnectUrl(bool forceReauth, bool readOnly,
                                                             std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /calendar/google/disconnect?account_id=…
    virtual QCoro::Task<> disconnect(QString accountId, std::shared_ptr<CancelToken> cancel = nullptr);

protected:
    std::shared_ptr<ApiClient> m_client;
};

// The merged lists of the 32 ranges written last, in one local preference (kCalendarEventCacheKey). Reads and
// writes never fail to their caller: a failure is logged; a stored value that does not decode is reset.
inline constexpr const char* kCalendarEventCacheKey = "gcal_event_cache_v1";
inline constexpr int kCalendarEventCacheRanges = 32;

class CalendarEventCache {
public:
    explicit CalendarEventCache(PreferencesStore* store, const Clock* clock = &Clock::system());
    virtual ~CalendarEventCache();

    static QString keyFor(DateTime start, DateTime end);
    virtual std::optional<QList<GoogleCalendarEvent>> read(DateTime start, DateTime end) const;
    // The entry with the calendar of each event (`sources` empty for an entry written without them).
    std::optional<CalendarRangeEvents> readEntry(DateTime start, DateTime end) const;
    // Synchronous: reads, changes and stores the whole value, so two writes never lose each other's entries.
    // `sources`, when given, names each event's calendar (one per event), stored beside the events.
    virtual void write(DateTime start, DateTime end, const QList<GoogleCalendarEvent>& events,
                       const QStringList& sources = {});
    // Removes the stored value (sign-out).
    virtual void clear();
    // From now on writes do nothing: a fetch still on its way at sign-out cannot store the user's events again.
    void close();
    // Removes the stored value of `store` (sign-out, with or without a cache object alive).
    static void clearStored(PreferencesStore* store);

private:
    struct Held;

    PreferencesStore* m_store;
    const Clock* m_clock;
    bool m_closed = false;
    // The value as this cache last stored it, split into its entries: a write over that same value changes only
    // the entry it adds instead of parsing and printing every entry again.
    std::unique_ptr<Held> m_held;
};

} // namespace korvella
