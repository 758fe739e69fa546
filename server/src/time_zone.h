#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvella::server {

// UTC offsets of one IANA zone, read from the system's compiled zone files; an unknown or unreadable zone
// behaves as UTC. Past the last listed transition the last offset holds.
class TimeZone {
public:
    static TimeZone utc() { return TimeZone(); }
    // Only names the account rules accept are looked up, so a name can never leave the zone folder.
    static TimeZone load(const std::string& name);

    bool isUtc() const { return m_transitions.empty() && m_initialOffset == 0; }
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
};

}  // namespace korvella::server
