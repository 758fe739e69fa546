#pragma once

#include "http_util.h"
#include "time_zone.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvella::server {

struct EntityKind;
struct ServerContext;

// One check-in as the figures read it.
struct HabitCheckinFact {
    std::string id;
    std::int64_t day = 0; // the local date it belongs to, in days since 1970-01-01
    double value = 1;     // a stored null or non-number counts as 1
    bool skipped = false;
    std::optional<std::string> note;
    std::string checkedAt; // ISO 8601 UTC
};

// What the server computes for one habit at request time.
struct HabitFigures {
    double todayValue = 0;
    bool todaySkipped = false;
    double periodValue = 0;
    bool periodComplete = false;
    bool isExpectedToday = false;
    std::int64_t currentStreak = 0;
    std::int64_t longestStreak = 0;
    Json lastCheckinAt; // text or null
};

// The figures of a habit (its stored members) created on local day `createdDay`, from its check-ins sorted by
// day, on local day `today`: one pass over the check-ins, with the days between them counted, not walked.
HabitFigures habitFigures(const Json& habit, std::int64_t createdDay, const std::vector<HabitCheckinFact>& checkins,
                          std::int64_t today);

// "yyyy-MM-dd" with a four-digit year; null for any other text or a day the month lacks.
std::optional<std::int64_t> parseHabitDateKey(std::string_view text);
std::string habitDateKey(std::int64_t day);

// Habits, their check-ins and reminders behind their routes. Every habit answer is the whole record with the
// figures computed now in the user's stored zone. The client sends every member on each update, absent values
// as null, so a null leaves the member alone. Check-ins and reminders are records of their own kinds; each write
// also logs the habit under "habits", so a client's sync refreshes its figures.
class HabitService {
public:
    explicit HabitService(ServerContext& context);

    struct ListQuery {
        bool includeArchived = false;
        std::int64_t limit = 10000;
    };
    // {"habits": [...]} by position, then creation.
    Json listHabits(const std::string& userId, const ListQuery& query);
    Json getHabit(const std::string& userId, const std::string& id);
    // The client's id is kept (409 when it is in use); the new habit goes after every existing one.
    Json createHabit(const std::string& userId, Json body);
    // A stale `expected_version` is answered 409 with the current habit.
    Json updateHabit(const std::string& userId, const std::string& id, Json body);
    // Its check-ins and reminders go with it.
    void removeHabit(const std::string& userId, const std::string& id, std::optional<std::int64_t> expectedVersion);
    Json archiveHabit(const std::string& userId, const std::string& id);
    // {"habit_ids": [...]}: each named habit's `sort_order` becomes its index.
    Json reorderHabits(const std::string& userId, const Json& body);

    // {value, note, date}: {"checkin", "habit"}. A yes/no habit already ticked that day answers that tick.
    Json checkIn(const std::string& userId, const std::string& id, const Json& body);
    // {date}: {"checkin", "habit"}; a day already skipped answers that skip.
    Json skip(const std::string& userId, const std::string& id, const Json& body);
    // Removes the day's check-ins and its skip; answers the habit. An empty date is today.
    Json undoDay(const std::string& userId, const std::string& id, const std::string& date);
    Json removeCheckin(const std::string& userId, const std::string& id, const std::string& checkinId);
    // The span's check-ins, newest first; empty `from`/`to` are today − 90 and today.
    Json checkinRecords(const std::string& userId, const std::string& id, const std::string& from,
                        const std::string& to);
    // One {day, total, complete} per day of the span; empty `from`/`to` are today − 181 and today.
    Json history(const std::string& userId, const std::string& id, const std::string& from, const std::string& to);

    Json reminders(const std::string& userId, const std::string& id);
    // {"remind_at": "HH:MM:SS"}: the new reminder.
    Json addReminder(const std::string& userId, const std::string& id, const Json& body);
    void removeReminder(const std::string& userId, const std::string& id, const std::string& reminderId);

private:
    // The user's check-ins by habit, sorted by day, as of `head`, the cursor of the user's last logged change of a
    // check-in: every write of a record is logged, so a cache whose head is the log's is current, whoever wrote,
    // and one behind it catches up on the check-ins logged since.
    // `logHead` (the user's last cursor of any kind) spares the look for that change while nothing was written.
    struct UserCheckins {
        std::int64_t head = -1;
        std::int64_t logHead = -1;
        std::unordered_map<std::string, std::vector<HabitCheckinFact>> byHabit;
    };
    // Under the database lock.
    UserCheckins& checkinsOf(const std::string& userId);
    // Brings `cache` to `head` by reading again only the check-ins the log names after its head; false (the cache
    // untouched) when so many changed that reading them all is cheaper.
    bool readChangedCheckins(const std::string& userId, UserCheckins& cache, std::int64_t head);
    std::vector<HabitCheckinFact> checkinsCopy(const std::string& userId, const std::string& habitId);
    std::int64_t checkinHead(const std::string& userId);
    // Run inside a write's transaction, after its check-ins are written: once it commits, the cache takes the
    // habit's new check-ins, unless another write moved the cache in between (then it reloads on its next read).
    void keepAfterCommit(const std::string& userId, const std::string& habitId, std::int64_t headBefore,
                         std::vector<HabitCheckinFact> checkins);

    struct Today {
        const TimeZone* zone = nullptr;
        std::int64_t day = 0;
    };
    Today todayOf(const std::string& userId);
    std::int64_t dayOfRequest(const std::string& key, const Today& today, const char* member);

    Json load(const std::string& userId, const std::string& id);
    std::map<std::string, Json> remindersByHabit(const std::string& userId, const std::string* habitId);
    Json wire(const std::string& userId, const Json& stored, const Today& today,
              const std::vector<HabitCheckinFact>& checkins, Json reminders);
    Json wireOne(const std::string& userId, const Json& stored, const std::vector<HabitCheckinFact>& checkins);
    // A check-in or skip for the day of `body`'s date.
    Json addCheckin(const std::string& userId, const std::string& id, const Json& body, bool skipping);
    void logHabit(const std::string& userId, const std::string& id);

    ServerContext& m_ctx;
    const EntityKind& m_habits;
    const EntityKind& m_checkins;
    const EntityKind& m_reminders;
    std::unordered_map<std::string, UserCheckins> m_cache;
    std::map<std::string, TimeZone> m_zones;
};

} // namespace korvella::server
