#pragma once

#include "calendar.h"
#include "http_util.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvella::server {

class TimeZone;

// A task's repeat rule as the task routes accept it; weekdays run 0 = Monday to 6 = Sunday.
struct RecurrenceRule {
    std::string frequency = "daily"; // daily, weekly, monthly, yearly
    int interval = 1;
    std::string scheduleType = "fixed"; // fixed: from the due date; relative: from the day it is done
    std::vector<int> weekdays;          // sorted, without repeats; empty: none given
    std::optional<int> monthDay;
    std::optional<std::int64_t> endDate; // UTC instant, milliseconds
    std::optional<int> endCount;         // occurrences in all, completed and skipped together

    // 400 naming the member when the body is not a rule. Weekdays may come in any order and repeat.
    static RecurrenceRule fromBody(const Json& body);
    // The rule a stored task carries, or none when it is not recurring.
    static std::optional<RecurrenceRule> ofTask(const Json& task);
    // The task members that hold the rule.
    Json taskMembers() const;
    // The members of a task without a rule.
    static Json clearedMembers();
};

// Where one occurrence sits: its due instant and whether it has a time of day.
struct Occurrence {
    std::int64_t dueMillis = 0;
    bool hasTime = false;
};

// Where a series was first laid: the day, so month ends do not drift (31 Jan, 28 Feb, 31 Mar), and for a
// timed series the wall-clock time in the user's zone, so a daylight-saving gap moves only its own occurrence.
struct SeriesAnchor {
    SeriesAnchor(CivilDate day, std::optional<std::int64_t> wallSeconds = std::nullopt) // NOLINT: a day alone
        : day(day)
        , wallSeconds(wallSeconds) {}
    CivilDate day;
    std::optional<std::int64_t> wallSeconds; // seconds after local midnight
};

// The wall-clock time of day (seconds after local midnight) the series after a timed `current` keeps: the
// anchor's, unless `current` is neither at it nor where a gap moved it (its time was changed by hand).
std::int64_t seriesWallTime(const Occurrence& current, const TimeZone& zone, const std::optional<SeriesAnchor>& anchor);

// The occurrence after `current` (none: the task had no due date; the day it is done counts). Timed
// occurrences resolve the series' wall-clock time in `zone` afresh on their own day; all-day ones are UTC
// midnights. `anchor` is where the rule was first laid. None when the rule's end date has passed or the
// next occurrence would lie after 9999-12-31.
std::optional<Occurrence> nextOccurrence(const RecurrenceRule& rule, const std::optional<Occurrence>& current,
                                         const TimeZone& zone, std::int64_t nowMillis,
                                         const std::optional<SeriesAnchor>& anchor);

// The calendar day of an occurrence: the UTC date for all-day, the date in `zone` for timed ones.
CivilDate occurrenceDay(const Occurrence& occurrence, const TimeZone& zone);

} // namespace korvella::server
