#pragma once

#include "activity_facts.h"
#include "http_util.h"

#include <cstdint>
#include <string>

namespace korvella::server {

// The local days a statistics range covers, first to last (today), and the instants they span.
struct StatsWindow {
    std::int64_t firstDay = 0;
    std::int64_t lastDay = 0;
    std::int64_t startMillis = 0;
    std::int64_t endMillis = 0; // now
    bool contains(const LocalInstant& at) const { return at.present() && at.day >= firstDay && at.day <= lastDay; }
    std::int64_t days() const { return lastDay - firstDay + 1; }
};

// "week", "month" and "year" are the last 7, 30 and 365 local days ending today; "all" starts on the day of the
// first record (today without records). 400 for any other word.
StatsWindow statsWindow(const ActivityFacts& facts, const std::string& range, std::int64_t nowMillis);
// The last `days` local days ending today.
StatsWindow lastDaysWindow(const ActivityFacts& facts, std::int64_t days, std::int64_t nowMillis);

// The answers of the statistics routes, each computed in one pass over the facts. `aiMessages` is the number of
// messages the user sent the assistant within the window.
Json statsAnswer(const ActivityFacts& facts, const StatsWindow& window, std::int64_t aiMessages);
Json streaksAnswer(const ActivityFacts& facts, std::int64_t nowMillis);
Json taskHistoryAnswer(const ActivityFacts& facts, const StatsWindow& window);
Json timePatternsAnswer(const ActivityFacts& facts, const StatsWindow& window);
Json projectsAnswer(const ActivityFacts& facts, const StatsWindow& window);
Json areasAnswer(const ActivityFacts& facts, const StatsWindow& window);
// Null for a year without a task made or done or a note made in it (local years).
Json yearlySummaryAnswer(const ActivityFacts& facts, int year, std::int64_t nowMillis, std::int64_t aiMessages);
// {"counts": {"yyyy-MM-dd": n}} of the local days of the year with completions.
Json completionCountsAnswer(const ActivityFacts& facts, int year);

// Days in a row ending today, or yesterday while today has none yet; 0 otherwise.
int currentCompletionStreak(const ActivityFacts& facts, std::int64_t today);
// The longest run of consecutive local days with completions among days in [firstDay, lastDay].
int longestRun(const std::map<std::int64_t, int>& byDay, std::int64_t firstDay, std::int64_t lastDay);

// "12 AM", "1 PM": the hour texts of the answers.
std::string hourText(int hour);
// The calendar date of a local day as the wire carries dates: its UTC midnight.
std::string dateText(std::int64_t day);
std::string dayKey(std::int64_t day);

} // namespace korvella::server
