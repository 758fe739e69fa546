/*
 * Matches a past day to a memory tier by comparing day numbers, and writes the fixed English texts
 * for the result. memoryTierOf tries the yearly tiers from the closest to the widest and turns to
 * the months only when none fits, so a match carries either yearsAgo or monthsAgo. memoryHeadline
 * relies on that and picks the count by the tier's name.
 */
#include "memory_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace korvella::server {
namespace {

// The day `years` after `date`; 29 February falls back to the 28th in a common year.
std::int64_t memoryYearsOn(const CivilDate& date, int years) {
    CivilDate back{date.year + years, date.month, date.day};
    back.day = std::min(back.day, daysInMonth(back.year, back.month));
    return daysFromCivil(back);
}

// The day `months` before `date` to the day, or null when that month has no such day.
std::optional<std::int64_t> memoryMonthsBack(const CivilDate& date, int months) {
    int month = date.month - months;
    int year = date.year;
    // January 2025 less 3 months starts as month -2 and becomes October 2024.
    while (month < 1) {
        month += 12;
        --year;
    }
    // Three months before 31 May would be 31 February: that is no match, not a shifted day.
    if (date.day > daysInMonth(year, month))
        return std::nullopt;
    return daysFromCivil({year, month, date.day});
}

std::string memoryPlural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::optional<MemoryTierMatch> memoryTierOf(const CivilDate& item, const CivilDate& today) {
    const std::int64_t itemDay = daysFromCivil(item);
    const std::int64_t todayDay = daysFromCivil(today);
    if (itemDay >= todayDay)
        return std::nullopt;
    // The item's nearest anniversary at least a year on; around New Year it may fall a year sooner or later.
    std::optional<std::int64_t> best;
    int bestYears = 0;
    // Starting at 1 keeps the item's own date out, so a note from yesterday is no anniversary. An
    // item of 30 December 2022 seen on 2 January 2025 tries 2 to 4 years; 2 years lands on 30
    // December 2024, 3 days off, and wins.
    for (int years = std::max(1, today.year - item.year - 1); years <= today.year - item.year + 1; ++years) {
        const std::int64_t distance = std::llabs(memoryYearsOn(item, years) - todayDay);
        if (!best || distance < *best) {
            best = distance;
            bestYears = years;
        }
    }
    if (best && *best == 0)
        return MemoryTierMatch{"on_this_day", bestYears, 0};
    if (best && *best <= 3)
        return MemoryTierMatch{"around_this_time", bestYears, 0};
    if (best && *best <= 7)
        return MemoryTierMatch{"this_week", bestYears, 0};
    // Counted back from today, not on from the item. A null from memoryMonthsBack never equals
    // itemDay, so that month is passed over.
    for (const int months : {3, 6, 9})
        if (memoryMonthsBack(today, months) == itemDay)
            return MemoryTierMatch{"months_ago", 0, months};
    return std::nullopt;
}

std::optional<CivilDate> parseMemoryDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    const CivilDate date{std::atoi(text.substr(0, 4).c_str()), std::atoi(text.substr(5, 2).c_str()),
                         std::atoi(text.substr(8, 2).c_str())};
    // The month is checked first, so daysInMonth is asked only about months 1 to 12.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month))
        return std::nullopt;
    return date;
}

std::string memoryDateText(const CivilDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string memoryHeadline(const MemoryTierMatch& match) {
    if (match.tier == "months_ago")
        return memoryPlural(match.monthsAgo, "month", "months") + " ago";
    const std::string ago = memoryPlural(match.yearsAgo, "year", "years") + " ago";
    if (match.tier == "on_this_day")
        return "On this day, " + ago;
    if (match.tier == "around_this_time")
        return "Around this time, " + ago;
    return "This week, " + ago;
}

// Any type other than "note" and "task" gets the goal sentence.
std::string memoryBody(const std::string& entityType, const std::string& title, int others) {
    std::string body = entityType == "note"   ? "You wrote \u201c" + title + "\u201d."
                       : entityType == "task" ? "You completed \u201c" + title + "\u201d."
                                              : "You reached your goal \u201c" + title + "\u201d.";
    if (others > 0)
        body += " And " + memoryPlural(others, "more moment", "more moments") + " from that time.";
    return body;
}

} // namespace korvella::server
