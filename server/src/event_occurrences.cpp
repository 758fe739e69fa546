/*
 * Expands a recurring event into its occurrences within a time range, and reads and writes the
 * date texts that go with them. Recurrence lines are parsed into one rule and a list of excluded
 * starts; libical walks the rule on the event's wall clock, and each step is turned into real
 * instants through the time zone. Wall times are seconds counted as if the wall clock were UTC,
 * spans are in UTC milliseconds, and keeping the two apart is what lets an event hold its local
 * hour when the offset changes.
 */
#include "event_occurrences.h"

#include "calendar.h"

#include <cstdio>
#include <libical/ical.h>
#include <mutex>
#include <set>

namespace korvella::server {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// libical aborts on a bad rule unless told otherwise; its errors are read from the values it answers.
void quietLibical() {
    static std::once_flag once;
    // The setting is global to libical, so it is made once per process, and before the first rule
    // is parsed.
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// floorDiv keeps the second of the day between 0 and 86399 for times before 1970 too: wall -1
// gives day -1 and second 86399, which is 1969-12-31 23:59:59. An all-day time carries no clock
// part.
icaltimetype wallToIcal(std::int64_t wall, bool allDay) {
    const std::int64_t day = floorDiv(wall, kSecondsPerDay);
    const std::int64_t second = wall - day * kSecondsPerDay;
    const CivilDate date = civilFromDays(day);
    icaltimetype time = icaltime_null_time();
    time.year = date.year;
    time.month = date.month;
    time.day = date.day;
    time.is_date = allDay ? 1 : 0;
    if (!allDay) {
        time.hour = static_cast<int>(second / 3600);
        time.minute = static_cast<int>(second % 3600 / 60);
        time.second = static_cast<int>(second % 60);
    }
    return time;
}

// The inverse of wallToIcal; a date reads as its midnight. The zone of `time` is not looked at, so
// for a UTC value the result is unix seconds.
std::int64_t icalToWall(const icaltimetype& time) {
    const std::int64_t day = daysFromCivil({time.year, time.month, time.day});
    if (time.is_date)
        return day * kSecondsPerDay;
    return day * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
}

// `word` must be given in capitals, as only the line is folded. The character after it has to end
// the name, so "rrule:FREQ=DAILY" matches RRULE but "RRULES:" does not.
bool startsWithWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i])
            return false;
    return line.size() == word.size() || line[word.size()] == ':' || line[word.size()] == ';';
}

// The text after the property's name and parameters.
std::string_view lineValue(std::string_view line) {
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

// One EXDATE value: "yyyyMMdd", "yyyyMMddTHHmmss" (wall) or the latter with "Z" (an instant).
struct ExcludedStart {
    bool isDate = false;
    bool isUtc = false;
    std::int64_t seconds = 0; // wall seconds, or unix seconds when isUtc
};

// Reads by fixed positions and accepts only the exact lengths 8, 15 and 16. For example,
// "20240315T093000" is day 19797, and 19797 * 86400 + 34200 gives 1710495000 wall seconds.
std::optional<ExcludedStart> readExcludedStart(std::string_view text) {
    const auto digits = [&text](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            // Running past the end fails like a non-digit does, so a text shorter than eight
            // characters is refused before text[8] is read below.
            if (i >= text.size() || text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month))
        return std::nullopt;
    ExcludedStart start;
    start.seconds = daysFromCivil({*year, *month, *day}) * kSecondsPerDay;
    if (text.size() == 8) {
        start.isDate = true;
        return start;
    }
    const auto hour = digits(9, 2), minute = digits(11, 2), second = digits(13, 2);
    if (text[8] != 'T' || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    start.seconds += *hour * 3600 + *minute * 60 + *second;
    if (text.size() == 15)
        return start;
    if (text.size() == 16 && text[15] == 'Z') {
        start.isUtc = true;
        return start;
    }
    return std::nullopt;
}

struct ReadRecurrence {
    std::string rule;
    std::vector<ExcludedStart> excluded;
};

// `problem` may be null. When given, it receives the reason for a failure and also turns on the
// trial walk at the end.
std::optional<ReadRecurrence> readRecurrence(const std::vector<std::string>& lines, std::string* problem) {
    ReadRecurrence read;
    const auto fail = [problem](std::string message) -> std::optional<ReadRecurrence> {
        if (problem)
            *problem = std::move(message);
        return std::nullopt;
    };
    for (const std::string& line : lines) {
        if (startsWithWord(line, "RRULE")) {
            if (!read.rule.empty())
                return fail("recurrence holds more than one RRULE");
            read.rule = std::string(lineValue(line));
            if (read.rule.empty())
                return fail("recurrence holds an empty RRULE");
            continue;
        }
        if (startsWithWord(line, "EXDATE")) {
            std::string_view values = lineValue(line);
            while (true) {
                const auto comma = values.find(',');
                // When there is no comma left, substr takes the whole rest. An empty value, as
                // after a trailing comma, does not read and fails the recurrence.
                const auto start = readExcludedStart(values.substr(0, comma));
                if (!start)
                    return fail("recurrence holds an EXDATE value that is not a date or date-time");
                read.excluded.push_back(*start);
                if (comma == std::string_view::npos)
                    break;
                values.remove_prefix(comma + 1);
            }
            continue;
        }
        return fail("recurrence lines must be RRULE or EXDATE");
    }
    // Tested after the loop because an EXDATE line may stand before its RRULE. No lines at all is
    // valid and leaves the rule empty.
    if (read.rule.empty() && !read.excluded.empty())
        return fail("recurrence holds EXDATE without an RRULE");
    if (!read.rule.empty()) {
        quietLibical();
        const icalrecurrencetype rule = icalrecurrencetype_from_string(read.rule.c_str());
        if (rule.freq == ICAL_NO_RECURRENCE)
            return fail("recurrence holds an RRULE that does not read");
        if (rule.interval < 1)
            return fail("recurrence holds an RRULE whose INTERVAL is not positive");
        // Some rules read but cannot be walked (an unknown weekday, a day no month has).
        if (problem) {
            // The start time does not matter for this trial, so wall 0 will do. expandSeries
            // passes no `problem` and makes this test with its own iterator.
            icalrecur_iterator* walk = icalrecur_iterator_new(rule, wallToIcal(0, false));
            if (!walk)
                return fail("recurrence holds an RRULE that has no occurrences");
            icalrecur_iterator_free(walk);
        }
    }
    return read;
}

// A date excludes whatever starts on that wall day, a UTC value is compared with the real instant,
// and a plain date-time with the wall start.
bool isExcluded(const std::vector<ExcludedStart>& excluded, const EventSpan& span) {
    for (const auto& start : excluded) {
        if (start.isDate  ? floorDiv(start.seconds, kSecondsPerDay) == floorDiv(span.wallStart, kSecondsPerDay)
            : start.isUtc ? start.seconds * 1000 == span.startMillis
                          : start.seconds == span.wallStart)
            return true;
    }
    return false;
}

// With `withTime` the format is fixed and ends in Z, so `wall` must then hold UTC seconds;
// `dateFormat` is not used and may be null.
std::string wallText(std::int64_t wall, const char* dateFormat, bool withTime) {
    const std::int64_t day = floorDiv(wall, kSecondsPerDay);
    const std::int64_t second = wall - day * kSecondsPerDay;
    const CivilDate date = civilFromDays(day);
    char buffer[48];
    if (withTime)
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", date.year, date.month, date.day,
                      static_cast<int>(second / 3600), static_cast<int>(second % 3600 / 60),
                      static_cast<int>(second % 60));
    else
        std::snprintf(buffer, sizeof buffer, dateFormat, date.year, date.month, date.day);
    return buffer;
}

} // namespace

EventSpan eventSpanAt(const EventTiming& timing, std::int64_t wallStart, const TimeZone& zone) {
    EventSpan span;
    span.wallStart = wallStart;
    // A timed event's length is real elapsed time added to this instant. An all-day event of 86400
    // wall seconds lasts only 23 real hours on a day when the clock skips one.
    span.startMillis = zone.toUtc(wallStart) * 1000;
    // All-day events end at the wall midnight their last day ends on, however long that day is.
    span.endMillis =
        timing.allDay ? zone.toUtc(wallStart + timing.length) * 1000 : span.startMillis + timing.length * 1000;
    return span;
}

// The range includes `from` but not `to`. For 100 to 200, a span of 50 to 100 is outside, while an
// empty span at 100 is inside.
bool spanMeetsRange(std::int64_t start, std::int64_t end, std::int64_t from, std::int64_t to) {
    if (start >= to)
        return false;
    return end > from || (end <= start && start >= from);
}

std::optional<std::string> recurrenceProblem(const std::vector<std::string>& lines) {
    std::string problem;
    if (!readRecurrence(lines, &problem))
        return problem;
    return std::nullopt;
}

// Gives no spans for a recurrence that does not read or has no rule. `cut` tells the caller that a
// limit stopped the walk before the range or the series ended.
SeriesExpansion expandSeries(const std::vector<std::string>& recurrence, const EventTiming& timing,
                             const TimeZone& zone, std::int64_t fromMillis, std::int64_t toMillis,
                             std::size_t mostOccurrences, std::size_t mostSteps) {
    SeriesExpansion expansion;
    const auto read = readRecurrence(recurrence, nullptr);
    if (!read || read->rule.empty())
        return expansion;
    quietLibical();
    icalrecurrencetype rule = icalrecurrencetype_from_string(read->rule.c_str());
    if (!icaltime_is_null_time(rule.until) && !rule.until.is_date && icaltime_is_utc(rule.until)) {
        // The walk runs on the wall clock, so an UNTIL instant is read there too.
        const std::int64_t until = icalToWall(rule.until);
        // In a zone one hour ahead of UTC, UNTIL=20240315T230000Z becomes 2024-03-16 00:00:00 on
        // the wall.
        rule.until = wallToIcal(zone.toLocal(until), false);
    } else if (!icaltime_is_null_time(rule.until) && rule.until.is_date && !timing.allDay) {
        // A date UNTIL on a timed series includes that whole day.
        rule.until = wallToIcal(icalToWall(rule.until) + kSecondsPerDay - 1, false);
    } else if (!icaltime_is_null_time(rule.until) && !rule.until.is_date && timing.allDay) {
        // An all-day series is walked in dates, so the clock part of UNTIL is dropped and its day
        // still counts.
        rule.until = wallToIcal(icalToWall(rule.until), true);
    }
    icalrecur_iterator* walk = icalrecur_iterator_new(rule, wallToIcal(timing.wallStart, timing.allDay));
    if (!walk)
        return expansion;
    for (std::size_t step = 0;; ++step) {
        // Steps count occurrences before the range and excluded ones too, which bounds the work
        // for a series that began long ago or has no end.
        if (step >= mostSteps) {
            expansion.cut = true;
            break;
        }
        const icaltimetype next = icalrecur_iterator_next(walk);
        if (icaltime_is_null_time(next))
            break;
        const EventSpan span = eventSpanAt(timing, icalToWall(next), zone);
        // Occurrences come in ascending order, so the first one at or past the end of the range
        // finishes the walk.
        if (span.startMillis >= toMillis)
            break;
        if (!spanMeetsRange(span.startMillis, span.endMillis, fromMillis, toMillis) || isExcluded(read->excluded, span))
            continue;
        // Tested before adding, so `cut` is set only when a further matching occurrence was found
        // beyond the limit.
        if (expansion.spans.size() >= mostOccurrences) {
            expansion.cut = true;
            break;
        }
        expansion.spans.push_back(span);
    }
    // The loop is left only by break, so the iterator is freed on each way out.
    icalrecur_iterator_free(walk);
    return expansion;
}

std::string zonedTimestamp(std::int64_t unixSeconds, std::int32_t offsetSeconds) {
    const std::int64_t wall = unixSeconds + offsetSeconds;
    const std::int64_t day = floorDiv(wall, kSecondsPerDay);
    const std::int64_t second = wall - day * kSecondsPerDay;
    const CivilDate date = civilFromDays(day);
    // The sign is printed on its own and the parts come from the absolute value. Unix second 0 at
    // offset -12600 gives 1969-12-31T20:30:00-03:30.
    const int offset = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year, date.month, date.day,
                  static_cast<int>(second / 3600), static_cast<int>(second % 3600 / 60), static_cast<int>(second % 60),
                  offsetSeconds < 0 ? '-' : '+', offset / 3600, offset % 3600 / 60);
    return buffer;
}

std::string eventDateText(std::int64_t day) {
    return wallText(day * kSecondsPerDay, "%04d-%02d-%02d", false);
}

// Checks the dashes, then leaves digits, month and day range to readExcludedStart: "2024-03-15"
// becomes "20240315" and gives day 19797.
std::optional<std::int64_t> parseEventDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const std::string compact =
        std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
    const auto start = readExcludedStart(compact);
    if (!start)
        return std::nullopt;
    // The seconds are a whole number of days here, so the plain division is exact before 1970 as
    // well.
    return start->seconds / kSecondsPerDay;
}

// An all-day occurrence is named by its wall date and a timed one by its UTC start, for example
// 20240315 or 20240315T083000Z.
std::string occurrenceIdSuffix(const EventSpan& span, bool allDay) {
    if (allDay)
        return wallText(span.wallStart, "%04d%02d%02d", false);
    return wallText(floorDiv(span.startMillis, 1000), nullptr, true);
}

} // namespace korvella::server
