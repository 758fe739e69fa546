#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace korvella::server {

class TimeZone;
struct ServerContext;

// A user's deadline settings as their preference map holds them (the client's reading: a time that does not read is
// 0, values clamped, days 0 to 7 without repeats, ascending, at most four).
struct DeadlineSettings {
    bool enabled = true;
    int hour = 9;
    int minute = 0;
    std::vector<int> daysBefore{0, 1};

    static DeadlineSettings fromPreferences(const nlohmann::ordered_json& preferences);
};

// One deadline reminder of a task.
struct DeadlineReminder {
    std::int64_t fireMillis = 0;
    int daysBefore = 0;
};

// The reminders of one open task with a due date: on each chosen day before its due day (a timed task's day in the
// user's zone, an all-day task's UTC date) at the chosen time of day in the user's zone. None for a completed task,
// one without a due date, or when the settings are off.
std::vector<DeadlineReminder> deadlineRemindersOf(const nlohmann::ordered_json& task, const DeadlineSettings& settings,
                                                  const TimeZone& zone);

// "Due today", "Due tomorrow", "Due in 3 days".
std::string deadlineReminderBody(int daysBefore);

// Sends the users who hold an open event stream a realtime "reminder" event for each task deadline reminder whose time
// passed since the last scan; each reminder goes out once. A reminder that passes while the user has no stream is not
// sent later.
class DeadlineReminderScanner {
public:
    explicit DeadlineReminderScanner(ServerContext& context);
    // Publishes what came due in (last scan, now]; the first scan looks back to the scanner's creation. Returns how
    // many events went out.
    std::size_t scan();

private:
    ServerContext& m_context;
    std::mutex m_mutex;
    std::int64_t m_lastScan;
    // user, task and fire time of every event sent, until its time is two days past.
    std::set<std::tuple<std::string, std::string, std::int64_t>> m_sent;
};

} // namespace korvella::server
