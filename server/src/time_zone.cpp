/*
 * Turns IANA zone names into UTC offsets and wall times into instants, using the system's compiled
 * zone files. Loading checks the name against the installed names, parses the binary file into
 * transitions and an optional footer rule, and gives a default-constructed zone when a check on
 * the file fails. A lookup then uses the transition in force, or past the last one the footer
 * rule, which works out its yearly changes on demand. Wall time is converted by trying the offsets
 * on either side of it. The set of known names is read once and kept for the life of the process.
 */
#include "time_zone.h"

#include "calendar.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>

namespace korvella::server {
namespace {

const std::string kZoneFolder = "/usr/share/zoneinfo/";

// Does no bounds check: the caller must already know that pos + bytes lies within the data.
std::int64_t readBigEndian(const std::string& data, std::size_t pos, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[pos + i]);
    // Four-byte values are signed, so they must be narrowed before widening: FF FF B9 B0 is
    // -18000, not a number above four billion.
    if (bytes == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

struct Header {
    std::int64_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

// Needs 44 bytes from pos on; the counts end exactly there.
Header readHeader(const std::string& data, std::size_t pos) {
    // Six counts follow the magic, the version and 15 reserved bytes.
    auto count = [&](int i) { return readBigEndian(data, pos + 20 + 4 * i, 4); };
    return {count(0), count(1), count(2), count(3), count(4), count(5)};
}

// A transition takes its time plus a one-byte type index, a type six bytes, a leap second its time
// plus a four-byte correction. With 2 transitions, 2 types, 8 characters and 8-byte times that is
// 16 + 2 + 12 + 8 = 38. Run validCounts first, since a negative count would give a meaningless
// size.
std::size_t blockSize(const Header& h, int timeBytes) {
    return h.timecnt * timeBytes + h.timecnt + h.typecnt * 6 + h.charcnt + h.leapcnt * (timeBytes + 4) + h.isstdcnt +
           h.isutcnt;
}

// The upper limits keep the products in blockSize far from overflow. At least one type is required
// because load reads type 0 unconditionally, and a one-byte index can't reach past 256.
bool validCounts(const Header& h) {
    const auto inRange = [](std::int64_t n) { return n >= 0 && n <= 1'000'000; };
    return h.typecnt > 0 && h.typecnt <= 256 && inRange(h.timecnt) && inRange(h.charcnt) && inRange(h.leapcnt) &&
           inRange(h.isstdcnt) && inRange(h.isutcnt);
}

// A file that can't be opened reads the same as an empty one, and the callers treat both as having
// no content.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// UTC is a valid name even when no zone data is installed. The tab tables are a fallback, read
// only when tzdata.zi yields no name at all.
std::set<std::string> readZoneNames() {
    std::set<std::string> names{"UTC"};
    std::istringstream zi(readFile(kZoneFolder + "tzdata.zi"));
    std::string line;
    bool any = false;
    while (std::getline(zi, line)) {
        std::istringstream words(line);
        std::string tag, first, second;
        words >> tag >> first >> second;
        // "Z name ..." declares a zone, "L target name" a link to one.
        if (tag == "Z" && !first.empty())
            names.insert(first), any = true;
        else if (tag == "L" && !second.empty())
            names.insert(second), any = true;
    }
    if (any)
        return names;
    // The zone name is the third tab-separated column. Both tables are read, and the set absorbs
    // names found in both.
    for (const char* table : {"zone1970.tab", "zone.tab"}) {
        std::istringstream tab(readFile(kZoneFolder + table));
        while (std::getline(tab, line)) {
            if (line.empty() || line.front() == '#')
                continue;
            std::istringstream columns(line);
            std::string codes, coordinates, name;
            std::getline(columns, codes, '\t');
            std::getline(columns, coordinates, '\t');
            std::getline(columns, name, '\t');
            if (!name.empty())
                names.insert(name);
        }
    }
    return names;
}

// Reads POSIX TZ text from the front of a view, consuming what it reads.
class RuleReader {
public:
    explicit RuleReader(std::string_view& text)
        : m_text(text) {}
    bool done() const { return m_text.empty(); }
    // Returning NUL at the end lets take and number fail there without a length check of their
    // own.
    char peek() const { return done() ? '\0' : m_text.front(); }
    bool take(char c) {
        if (peek() != c)
            return false;
        m_text.remove_prefix(1);
        return true;
    }
    // Stops after maxDigits and leaves further digits in the text, so the caller's next
    // expectation fails on them. Callers ask for at most three digits, so the value can't
    // overflow.
    std::optional<int> number(int maxDigits) {
        int value = 0;
        int digits = 0;
        while (digits < maxDigits && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (m_text.front() - '0');
            m_text.remove_prefix(1);
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        return value;
    }
    // An abbreviation: three or more letters, or anything of letters, digits, '+' and '-' in angle brackets.
    bool name() {
        std::size_t length = 0;
        if (take('<')) {
            while (length < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[length])) ||
                                              m_text[length] == '+' || m_text[length] == '-'))
                ++length;
            // The length test comes before the index, so an unclosed bracket never reads past the
            // end.
            if (length < 3 || length >= m_text.size() || m_text[length] != '>')
                return false;
            m_text.remove_prefix(length + 1);
            return true;
        }
        while (length < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[length])))
            ++length;
        if (length < 3)
            return false;
        m_text.remove_prefix(length);
        return true;
    }
    // [+-]hh[:mm[:ss]] as seconds, hours up to `maxHours`.
    std::optional<std::int32_t> clock(int maxHours) {
        // A plus sign is consumed and ignored. The sign applies to the whole sum at the end, so
        // "-5:30" gives -(18000 + 1800) = -19800.
        const int sign = take('-') ? -1 : (take('+'), 1);
        const auto hours = number(3);
        if (!hours || *hours > maxHours)
            return std::nullopt;
        std::int32_t seconds = *hours * 3600;
        if (take(':')) {
            const auto minutes = number(2);
            if (!minutes || *minutes > 59)
                return std::nullopt;
            seconds += *minutes * 60;
            if (take(':')) {
                const auto secs = number(2);
                if (!secs || *secs > 59)
                    return std::nullopt;
                seconds += *secs;
            }
        }
        return sign * seconds;
    }

private:
    // A reference, not a copy: readers made on the same view share one position.
    std::string_view& m_text;
};

} // namespace

// Reads one change date in any of the three POSIX forms: Jn counts 1 to 365, Mm.w.d names a
// weekday in a month, and a bare n counts 0 to 365. "M3.2.0/2" becomes month 3, week 2, weekday 0,
// time 7200. On failure the text may be partly consumed, so the caller has to give up the whole
// rule.
std::optional<PosixZoneRule::Change> PosixZoneRule::parseChange(std::string_view& text) {
    RuleReader in(text);
    Change change;
    if (in.take('J')) {
        change.kind = Change::Kind::Julian;
        const auto day = in.number(3);
        if (!day || *day < 1 || *day > 365)
            return std::nullopt;
        change.day = *day;
    } else if (in.take('M')) {
        change.kind = Change::Kind::MonthWeekDay;
        const auto month = in.number(2);
        if (!month || *month < 1 || *month > 12 || !in.take('.'))
            return std::nullopt;
        const auto week = in.number(1);
        if (!week || *week < 1 || *week > 5 || !in.take('.'))
            return std::nullopt;
        const auto weekday = in.number(1);
        if (!weekday || *weekday > 6)
            return std::nullopt;
        change.month = *month;
        change.week = *week;
        change.weekday = *weekday;
    } else {
        change.kind = Change::Kind::ZeroBased;
        const auto day = in.number(3);
        if (!day || *day > 365)
            return std::nullopt;
        change.day = *day;
    }
    if (in.take('/')) {
        // Zone file footers allow -167..167 hours, so a change can fall on another day than the one named.
        const auto time = in.clock(167);
        if (!time)
            return std::nullopt;
        change.time = *time;
    }
    return change;
}

// Accepts the text only if it is consumed to the end. "EST5EDT,M3.2.0,M11.1.0" gives a standard
// offset of -18000 and, one hour ahead by default, a daylight offset of -14400.
std::optional<PosixZoneRule> PosixZoneRule::parse(std::string_view text) {
    RuleReader in(text);
    PosixZoneRule rule;
    if (!in.name())
        return std::nullopt;
    // POSIX offsets count west of UTC; ours count east.
    const auto standard = in.clock(24);
    if (!standard)
        return std::nullopt;
    rule.m_standard = -*standard;
    // Without a second name m_daylight stays empty, which offsetAt takes to mean one offset all
    // year.
    if (in.done())
        return rule;
    if (!in.name())
        return std::nullopt;
    rule.m_daylight = rule.m_standard + 3600;
    if (in.peek() != ',' && !in.done()) {
        const auto daylight = in.clock(24);
        if (!daylight)
            return std::nullopt;
        rule.m_daylight = -*daylight;
    }
    if (in.done()) {
        // No rule given: the customary United States one.
        rule.m_start = {Change::Kind::MonthWeekDay, 0, 3, 2, 0, 7200};
        // Daylight time thus runs from 2:00 on the second Sunday in March to 2:00 on the first
        // Sunday in November.
        rule.m_end = {Change::Kind::MonthWeekDay, 0, 11, 1, 0, 7200};
        return rule;
    }
    if (!in.take(','))
        return std::nullopt;
    // parseChange advances the same view that this reader refers to, so the next take sees what
    // follows the change.
    const auto start = parseChange(text);
    if (!start || !in.take(','))
        return std::nullopt;
    const auto end = parseChange(text);
    if (!end || !in.done())
        return std::nullopt;
    rule.m_start = *start;
    rule.m_end = *end;
    return rule;
}

// The change time is wall time, so offset must be the one in force just before the change.
std::int64_t PosixZoneRule::instantIn(const Change& change, std::int64_t year, std::int32_t offset) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const std::int64_t newYear = daysFromCivil({static_cast<int>(year), 1, 1});
    std::int64_t day = 0;
    switch (change.kind) {
    case Change::Kind::Julian:
        // This form never counts February 29: day 60 is March 1 in every year, hence the extra day
        // in leap years.
        day = newYear + change.day - 1 + (leap && change.day >= 60 ? 1 : 0);
        break;
    case Change::Kind::ZeroBased:
        // This form does count February 29, so day 365 of a common year lands on January 1 of the
        // next.
        day = newYear + change.day;
        break;
    case Change::Kind::MonthWeekDay: {
        const std::int64_t first = daysFromCivil({static_cast<int>(year), change.month, 1});
        // weekdayOf counts from Monday; the rule's days from Sunday.
        const int firstWeekday = (weekdayOf(first) + 1) % 7;
        // Zero-based day of the month. March 2024 begins on a Friday (5), so week 2, Sunday, gives
        // (0 - 5 + 7) % 7 + 7 = 9, which is March 10.
        std::int64_t dayOfMonth = (change.weekday - firstWeekday + 7) % 7 + 7 * (change.week - 1);
        // Week 5 means the last such weekday. For Sunday in October 2024 the sum is 33, past the
        // month's 31 days, and one step back gives 26, October 27.
        while (dayOfMonth >= daysInMonth(static_cast<int>(year), change.month))
            dayOfMonth -= 7;
        day = first + dayOfMonth;
        break;
    }
    }
    return day * 86400 + change.time - offset;
}

std::int32_t PosixZoneRule::offsetAt(std::int64_t unixSeconds) const {
    if (!m_daylight)
        return m_standard;
    // The rule repeats every year; far beyond any date a record carries, the year is held in range.
    constexpr std::int64_t kFar = 30'000'000'000'000; // about 950,000 years
    const std::int64_t days = floorDiv(std::clamp(unixSeconds, -kFar, kFar), 86400);
    // The bounds leave room for the year before and the year after within the calendar functions'
    // int years.
    const std::int64_t year = std::clamp<std::int64_t>(civilFromDays(days).year, 2, 999'998);
    // The changes of the years around the instant, in order; at a tie the end comes first, so a rule that
    // ends one year as the next begins keeps daylight time.
    std::array<std::pair<std::int64_t, bool>, 6> changes{};
    // Three years are needed because early January depends on last year's final change, and a
    // large change time can push a change across New Year. An end is stated in daylight time and a
    // start in standard time, so each takes the other's offset.
    for (int i = 0; i < 3; ++i) {
        changes[2 * i] = {instantIn(m_end, year - 1 + i, *m_daylight), false};
        changes[2 * i + 1] = {instantIn(m_start, year - 1 + i, m_standard), true};
    }
    // Sorting also handles zones whose daylight time starts late in the year and ends early in the
    // next. Pairs compare the flag second, and false sorts before true.
    std::sort(changes.begin(), changes.end());
    bool daylight = false;
    bool found = false;
    for (const auto& [at, isStart] : changes) {
        if (at > unixSeconds)
            break;
        daylight = isStart;
        found = true;
    }
    // Before the first change of the previous year: that year's last change holds.
    if (!found)
        daylight = changes.back().second;
    return daylight ? *m_daylight : m_standard;
}

// The match is exact and case-sensitive. Since load appends the name to a folder path, this
// membership test is what confines it to known zones.
bool isZoneName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    // Filled on the first call and thread-safe by the language's rules for local statics; zones
    // installed later are not seen until a restart.
    static const std::set<std::string> names = readZoneNames();
    return names.count(name) > 0;
}

TimeZone TimeZone::load(const std::string& name) {
    TimeZone zone;
    if (!isZoneName(name))
        return zone;
    const std::string data = readFile(kZoneFolder + name);
    constexpr std::size_t kHeader = 44;
    if (data.size() < kHeader || data.compare(0, 4, "TZif") != 0)
        return zone;
    Header h = readHeader(data, 0);
    if (!validCounts(h))
        return zone;
    std::size_t pos = kHeader;
    int timeBytes = 4;
    const bool modern = data[4] >= '2';
    if (modern) {
        // Version 2 and later repeat the data with 64-bit times after the 32-bit block.
        pos += blockSize(h, 4);
        if (data.size() < pos + kHeader || data.compare(pos, 4, "TZif") != 0)
            return zone;
        h = readHeader(data, pos);
        pos += kHeader;
        timeBytes = 8;
    }
    // The second header brings new counts, so they are checked again. The size test here covers
    // the reads of times, indices and types below.
    if (!validCounts(h) || data.size() < pos + blockSize(h, timeBytes))
        return zone;
    const std::size_t indices = pos + h.timecnt * timeBytes;
    const std::size_t types = indices + h.timecnt;
    // A type record is six bytes, and only its leading four-byte offset is used.
    auto offsetOfType = [&](std::int64_t type) {
        return static_cast<std::int32_t>(readBigEndian(data, types + 6 * type, 4));
    };
    // Type 0 stands for the time before the first transition.
    zone.m_initialOffset = offsetOfType(0);
    for (std::int64_t i = 0; i < h.timecnt; ++i) {
        const auto type = static_cast<unsigned char>(data[indices + i]);
        // The zone is already partly filled here, so a fresh default one is returned instead.
        if (type >= h.typecnt)
            return TimeZone();
        // The file's ascending order is kept, and the binary search in offsetAt depends on it.
        zone.m_transitions.push_back({readBigEndian(data, pos + i * timeBytes, timeBytes), offsetOfType(type)});
    }
    if (modern) {
        // The footer: the rule for instants after the last transition, between two newlines.
        const std::size_t footer = pos + blockSize(h, timeBytes);
        // A missing or unparsable footer doesn't fail the load; the last transition's offset then
        // simply continues.
        if (footer < data.size() && data[footer] == '\n') {
            const std::size_t close = data.find('\n', footer + 1);
            if (close != std::string::npos)
                zone.m_footer = PosixZoneRule::parse(std::string_view(data).substr(footer + 1, close - footer - 1));
        }
    }
    return zone;
}

std::int32_t TimeZone::offsetAt(std::int64_t unixSeconds) const {
    // The footer rule holds after the last transition, and everywhere in a file without transitions.
    if (m_footer && (m_transitions.empty() || unixSeconds > m_transitions.back().at))
        return m_footer->offsetAt(unixSeconds);
    // Finds the first transition later than the instant, so the one before it applies, starting
    // from its own exact second.
    const auto after = std::upper_bound(m_transitions.begin(), m_transitions.end(), unixSeconds,
                                        [](std::int64_t t, const Transition& tr) { return t < tr.at; });
    return after == m_transitions.begin() ? m_initialOffset : std::prev(after)->offset;
}

// Sampling a day to each side, wider than real zone offsets, gives the offsets before and after a
// nearby change. When clocks go back, 1:30 occurs twice, and the larger offset yields the earlier
// instant.
std::int64_t TimeZone::toUtc(std::int64_t localSeconds) const {
    constexpr std::int64_t kDay = 86400;
    const std::int32_t before = offsetAt(localSeconds - kDay);
    const std::int32_t after = offsetAt(localSeconds + kDay);
    const std::int64_t first = localSeconds - std::max(before, after);
    const std::int64_t second = localSeconds - std::min(before, after);
    // The earlier reading that maps back to the wall time wins; in a gap neither does.
    if (toLocal(first) == localSeconds)
        return first;
    if (toLocal(second) == localSeconds)
        return second;
    // In a gap the earlier offset moves the time forward by the gap: 2:30 on a New York spring
    // change, read at -18000, is 7:30 UTC and shows as 3:30.
    return localSeconds - before;
}

} // namespace korvella::server
