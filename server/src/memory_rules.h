#pragma once

#include "calendar.h"

#include <optional>
#include <string>

namespace korvella::server {

// How a past day relates to today for Looking Back: the same day in an earlier year, within 3 or 7 days of it,
// or 3, 6 or 9 months ago to the day. Null when the day is none of these (or not in the past).
struct MemoryTierMatch {
    std::string tier;  // on_this_day, around_this_time, this_week, months_ago
    int yearsAgo = 0;  // set for the first three
    int monthsAgo = 0; // set for months_ago
    friend bool operator==(const MemoryTierMatch&, const MemoryTierMatch&) = default;
};
std::optional<MemoryTierMatch> memoryTierOf(const CivilDate& item, const CivilDate& today);

// "yyyy-MM-dd" of a real date, else null.
std::optional<CivilDate> parseMemoryDate(const std::string& text);
std::string memoryDateText(const CivilDate& date);

// The fixed texts of a memory.
std::string memoryHeadline(const MemoryTierMatch& match);
std::string memoryBody(const std::string& entityType, const std::string& title, int others);

} // namespace korvella::server
