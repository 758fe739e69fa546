#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella::server {

// The daylight-saving rule of a POSIX TZ string ("CET-1CEST,M3.5.0,M10.5.0/3"), as a zone file's footer
// carries it for every instant past its last listed transition. Offsets are seconds east of UTC.
class PosixZoneRule {
public:
    // Null unless the whole text is such a rule.
    static std::optional<PosixZoneRule> parse(std::string_view text);

    std::int32_t offsetAt(std::int64_t unixSeconds) const;
    bool isUtc() const { return !m_daylight && m_standard == 0; }

private:
    // A day of the year as the rule names it, and the local time of day (hours may pass 24 or go below 0).
    struct Change {
        enum class Kind { Julian, ZeroBased, MonthWeekDay } kind = Kind::MonthWeekDay;
        int day = 0; // Julian: 1..365 without 29 February; ZeroBased: 0..365
        int month = 0, week = 0, weekday = 0;
        std::int32_t time = 7200;
    };
    static std::optional<Change> parseChange(std::string_view& text);
    // The instant of the change in `year` when the wall clock shows `offset`.
    static std::int64_t instantIn(const Change& change, std::int64_t year, std::int32_t offset);

    std::int32_t m_standard = 0;
    std::optional<std::int32_t> m_daylight; // none: no daylight saving
    Change m_start, m_end;
};

// UTC offsets of one IANA zone, read from the system's compiled zone files; an unknown or unreadable zone
// behaves as UTC. Past the last listed transition the file's footer rule holds, else the last offset.
class TimeZone {
public:
    static TimeZone utc() { return TimeZone(); }
    // Only names of the system's zone list are looked up, so a name can never leave the zone folder.
    static TimeZone load(const std::string& name);

    bool isUtc() const { return m_transitions.empty() && m_initialOffset == 0 && (!m_footer || m_footer->isUtc()); }
    // Seconds east of UTC in force at the instant.
    std::int32_t offsetAt(std::int64_t unixSeconds) const;
    // The instant of a wall-clock time: in an overlap the earlier instant, in a gap the wall time moved
    // forward by the gap (02:30 on a spring-forward night becomes 03:30).
    std::int64_t toUtc(std::int64_t localSeconds) const;
    std::int64_t toLocal(std::int64_t unixSeconds) const { return unixSeconds + offsetAt(unixSeconds); }

private:
    struct Transition {
        std::int64_t at;
        std::int32_t offset;
    };
    std::vector<Transition> m_transitions;
    std::int32_t m_initialOffset = 0;
    std::optional<PosixZoneRule> m_footer;
};

// True for the names of the system's zone list: the zones and links of tzdata.zi (or, without it, the
// zones of zone1970.tab and zone.tab), and "UTC". Files of the zone folder that are not zones (leap-second
// tables, the posix/ and right/ copies) are not names.
bool isZoneName(const std::string& name);

} // namespace korvella::server
