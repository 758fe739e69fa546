#pragma once

#include "time_zone.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella::server {

// What one answer expands of one series, whatever range it asks for: a hostile range or rule cannot make a
// request walk or send without end.
inline constexpr std::size_t kMostOccurrencesPerSeries = 1000;
inline constexpr std::size_t kMostRecurrenceSteps = 100000;

// When an event happens, on the wall clock of its zone. An all-day event starts at a wall midnight and lasts
// whole wall days; a timed one lasts elapsed seconds.
struct EventTiming {
    bool allDay = false;
    std::int64_t wallStart = 0; // seconds since 1970-01-01 00:00 on the zone's wall clock
    std::int64_t length = 0;    // seconds
};

// One occurrence: its wall start and its instants, UTC milliseconds, end exclusive.
struct EventSpan {
    std::int64_t wallStart = 0;
    std::int64_t startMillis = 0;
    std::int64_t endMillis = 0;
};

// The span of an event (or one occurrence of it) that starts at `wallStart` in `zone`.
EventSpan eventSpanAt(const EventTiming& timing, std::int64_t wallStart, const TimeZone& zone);

// Whether [start, end) meets [from, to); an event of no length meets the range its instant lies in.
bool spanMeetsRange(std::int64_t start, std::int64_t end, std::int64_t from, std::int64_t to);

// What is wrong with an event's recurrence lines: one RRULE line that libical reads, any number of EXDATE lines
// of dates or date-times; none when they are fine (an empty list included).
std::optional<std::string> recurrenceProblem(const std::vector<std::string>& lines);

struct SeriesExpansion {
    std::vector<EventSpan> spans;
    bool cut = false; // a limit stopped the walk before the range's end
};

// The occurrences of a series that meet [fromMillis, toMillis), in order. The rule is walked on the zone's wall
// clock, so a 09:00 meeting stays at 09:00 across a daylight-saving change; each wall start is then placed with
// the zone's offset of that moment. A UTC UNTIL is read on the same wall clock; EXDATE values without "Z" are
// wall times, those with it instants. Lines that do not read give no occurrences.
SeriesExpansion expandSeries(const std::vector<std::string>& recurrence, const EventTiming& timing,
                             const TimeZone& zone, std::int64_t fromMillis, std::int64_t toMillis,
                             std::size_t mostOccurrences = kMostOccurrencesPerSeries,
                             std::size_t mostSteps = kMostRecurrenceSteps);

// "yyyy-MM-ddTHH:mm:ss+hh:mm": the instant on the wall clock `offsetSeconds` east of UTC.
std::string zonedTimestamp(std::int64_t unixSeconds, std::int32_t offsetSeconds);
// "yyyy-MM-dd" of a day counted from 1970-01-01.
std::string eventDateText(std::int64_t day);
// The day of "yyyy-MM-dd" text, or none.
std::optional<std::int64_t> parseEventDate(std::string_view text);
// The part an occurrence's id adds to its series' id: "yyyyMMdd" for all-day ones, else the UTC start as
// "yyyyMMddTHHmmssZ".
std::string occurrenceIdSuffix(const EventSpan& span, bool allDay);

} // namespace korvella::server
