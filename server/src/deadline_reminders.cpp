/*
 * Works out when tasks with a due date should remind their owner and publishes each reminder as
 * its moment passes. A scan takes the users now connected to the hub, reads their stored
 * preferences into settings, turns each listed task into fire times in the user's zone, and
 * publishes those that fall between the previous scan and this one. Nothing is scheduled ahead, so
 * edits to tasks or preferences count from the next scan. The scanner's last scan time and its set
 * of sent reminders carry over between scans, under one mutex.
 */
#include "deadline_reminders.h"

#include "body_reader.h"
#include "calendar.h"
#include "entity_kinds.h"
#include "http_util.h"
#include "server_context.h"
#include "server_log.h"
#include "time_zone.h"

#include <algorithm>
#include <cmath>

namespace korvella::server {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Measured from a reminder's fire time, not from when it was sent.
constexpr std::int64_t kSentRetentionMillis = 2 * kMillisPerDay;

// The leading whole number of a time part; 0 when it does not read.
int deadlineTimePart(const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        // std::stoi stops at the first character it cannot use, so "9x" would read as 9; comparing
        // the length makes it 0.
        return used == text.size() ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string taskText(const OrderedJson& task, const char* member) {
    const auto it = task.find(member);
    return it != task.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The guard is declared before the statement, so the statement is finalized while the connection
// is still locked. No row, an unreadable body or a non-object all give an empty object, which
// leaves the default settings in force.
OrderedJson storedPreferences(ServerContext& ctx, const std::string& userId) {
    auto guard = ctx.db.lock();
    auto st = ctx.db.prepare("SELECT body FROM preferences WHERE user_id = ?");
    st.bind(1, userId);
    if (!st.step())
        return OrderedJson::object();
    auto stored = readStoredJson(st.text(0));
    return stored && stored->is_object() ? std::move(*stored) : OrderedJson::object();
}

} // namespace

// Each preference is taken only if it has the expected JSON type; otherwise that setting keeps its
// default.
DeadlineSettings DeadlineSettings::fromPreferences(const OrderedJson& preferences) {
    DeadlineSettings settings;
    if (const auto it = preferences.find("notify_deadline_reminders"); it != preferences.end() && it->is_boolean())
        settings.enabled = it->get<bool>();
    if (const auto it = preferences.find("deadline_reminder_time"); it != preferences.end() && it->is_string()) {
        const std::string text = it->get<std::string>();
        const std::size_t colon = text.find(':');
        settings.hour = std::clamp(deadlineTimePart(text.substr(0, colon)), 0, 23);
        if (colon != std::string::npos) {
            const std::size_t next = text.find(':', colon + 1);
            // Seconds are ignored: "08:30:00" has colons at 2 and 5, so two characters from 3 give
            // 30. Without a second colon the count is huge and substr stops at the end of the
            // text.
            settings.minute = std::clamp(deadlineTimePart(text.substr(colon + 1, next - colon - 1)), 0, 59);
        } else {
            settings.minute = 0;
        }
    }
    if (const auto it = preferences.find("deadline_reminder_days_before"); it != preferences.end() && it->is_array()) {
        std::vector<int> days;
        for (const auto& element : *it) {
            if (!element.is_number())
                continue;
            const double value = std::trunc(element.get<double>());
            // The range is checked before the cast, as converting an outsized double to int is
            // undefined. [3, 1.9, 1, 8] becomes 3 and 1.
            if (value >= 0 && value <= 7 && std::find(days.begin(), days.end(), int(value)) == days.end())
                days.push_back(int(value));
        }
        std::sort(days.begin(), days.end());
        // After the sort, this keeps the four days nearest the due date.
        if (days.size() > 4)
            days.resize(4);
        settings.daysBefore = days;
    }
    return settings;
}

std::vector<DeadlineReminder> deadlineRemindersOf(const OrderedJson& task, const DeadlineSettings& settings,
                                                  const TimeZone& zone) {
    if (!settings.enabled)
        return {};
    if (const auto it = task.find("completed_at"); it != task.end() && !it->is_null())
        return {};
    const auto due = parseIsoInstant(taskText(task, "due_date"));
    if (!due)
        return {};
    const auto timed = task.find("has_due_time");
    const bool hasDueTime = timed != task.end() && timed->is_boolean() && timed->get<bool>();
    // The due day as the client shows it: a timed task's in the user's zone, an all-day task's in UTC.
    const std::int64_t dueDay = hasDueTime ? dayOfMillis(zone.toLocal(floorDiv(*due, 1000)) * 1000) : dayOfMillis(*due);
    std::vector<DeadlineReminder> reminders;
    for (const int days : settings.daysBefore) {
        // Counted in local wall-clock time and converted last, so the hour holds across a clock
        // change: due on the 10th, one day before at 09:30, gives the 9th at 09:30 local.
        const std::int64_t localSeconds =
            (dueDay - days) * (kMillisPerDay / 1000) + settings.hour * 3600 + settings.minute * 60;
        reminders.push_back({zone.toUtc(localSeconds) * 1000, days});
    }
    return reminders;
}

std::string deadlineReminderBody(int daysBefore) {
    if (daysBefore == 0)
        return "Due today";
    if (daysBefore == 1)
        return "Due tomorrow";
    return "Due in " + std::to_string(daysBefore) + " days";
}

// Starting at the current time means moments before construction never fire.
DeadlineReminderScanner::DeadlineReminderScanner(ServerContext& context)
    : m_context(context)
    , m_lastScan(context.clock.nowMillis()) {}

std::size_t DeadlineReminderScanner::scan() {
    std::lock_guard lock(m_mutex);
    const std::int64_t now = m_context.clock.nowMillis();
    const std::int64_t since = m_lastScan;
    // Never moves backwards, so a clock set back does not reopen a span already scanned; scans
    // return 0 until time passes the old mark.
    m_lastScan = std::max(m_lastScan, now);
    std::erase_if(m_sent, [now](const auto& sent) { return std::get<2>(sent) < now - kSentRetentionMillis; });
    if (now <= since)
        return 0;
    static const EntityKind& tasks = *findEntityKind("tasks");
    std::size_t published = 0;
    for (const std::string& userId : m_context.hub.connectedUsers()) {
        try {
            const DeadlineSettings settings = DeadlineSettings::fromPreferences(storedPreferences(m_context, userId));
            if (!settings.enabled || settings.daysBefore.empty())
                continue;
            const auto user = m_context.users.findById(userId);
            const TimeZone zone = user && !user->timezone.empty() ? TimeZone::load(user->timezone) : TimeZone::utc();
            for (const OrderedJson& task : m_context.entities.list(userId, tasks)) {
                const std::string taskId = taskText(task, "id");
                for (const DeadlineReminder& reminder : deadlineRemindersOf(task, settings, zone)) {
                    // The span excludes its start and includes its end, so adjoining scans share
                    // no moment: with since 1000 and now 2000, 2000 fires here and not in the next
                    // scan.
                    if (reminder.fireMillis <= since || reminder.fireMillis > now)
                        continue;
                    // The fire time is part of the key, so a task moved to another due day can
                    // remind again.
                    if (!m_sent.emplace(userId, taskId, reminder.fireMillis).second)
                        continue;
                    m_context.hub.publish(userId, OrderedJson{{"type", "reminder"},
                                                              {"entity_type", "task"},
                                                              {"entity_id", taskId},
                                                              {"fire_at", isoTimestamp(reminder.fireMillis)},
                                                              {"title", taskText(task, "title")},
                                                              {"body", deadlineReminderBody(reminder.daysBefore)}});
                    ++published;
                }
            }
        } catch (const std::exception& e) {
            // Caught per user, so one user's failure does not stop the others' reminders.
            logLine(std::string("deadline reminders failed: ") + e.what());
        }
    }
    return published;
}

} // namespace korvella::server
