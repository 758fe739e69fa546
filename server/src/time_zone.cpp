#include "time_zone.h"

#include "account_rules.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace korvella::server {
namespace {

std::int64_t readBigEndian(const std::string& data, std::size_t pos, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(data[pos + i]);
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

struct Header {
    std::int64_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

Header readHeader(const std::string& data, std::size_t pos) {
    // Six counts follow the magic, the version and 15 reserved bytes.
    auto count = [&](int i) { return readBigEndian(data, pos + 20 + 4 * i, 4); };
    return {count(0), count(1), count(2), count(3), count(4), count(5)};
}

std::size_t blockSize(const Header& h, int timeBytes) {
    return h.timecnt * timeBytes + h.timecnt + h.typecnt * 6 + h.charcnt + h.leapcnt * (timeBytes + 4) + h.isstdcnt +
           h.isutcnt;
}

}  // namespace

TimeZone TimeZone::load(const std::string& name) {
    TimeZone zone;
    if (!isKnownTimezone(name)) return zone;
    std::ifstream file("/usr/share/zoneinfo/" + name, std::ios::binary);
    if (!file) return zone;
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    constexpr std::size_t kHeader = 44;
    if (data.size() < kHeader || data.compare(0, 4, "TZif") != 0) return zone;
    Header h = readHeader(data, 0);
    std::size_t pos = kHeader;
    int timeBytes = 4;
    if (data[4] >= '2') {
        // Version 2 and later repeat the data with 64-bit times after the 32-bit block.
        pos += blockSize(h, 4);
        if (data.size() < pos + kHeader || data.compare(pos, 4, "TZif") != 0) return zone;
        h = readHeader(data, pos);
        pos += kHeader;
        timeBytes = 8;
    }
    if (h.typecnt <= 0 || h.typecnt > 256 || h.timecnt < 0 || data.size() < pos + blockSize(h, timeBytes)) return zone;
    const std::size_t indices = pos + h.timecnt * timeBytes;
    const std::size_t types = indices + h.timecnt;
    auto offsetOfType = [&](std::int64_t type) {
        return static_cast<std::int32_t>(readBigEndian(data, types + 6 * type, 4));
    };
    zone.m_initialOffset = offsetOfType(0);
    for (std::int64_t i = 0; i < h.timecnt; ++i) {
        const auto type = static_cast<unsigned char>(data[indices + i]);
        if (type >= h.typecnt) return TimeZone();
        zone.m_transitions.push_back({readBigEndian(data, pos + i * timeBytes, timeBytes), offsetOfType(type)});
    }
    return zone;
}

std::int32_t TimeZone::offsetAt(std::int64_t unixSeconds) const {
    const auto after = std::upper_bound(m_transitions.begin(), m_transitions.end(), unixSeconds,
                                        [](std::int64_t t, const Transition& tr) { return t < tr.at; });
    return after == m_transitions.begin() ? m_initialOffset : std::prev(after)->offset;
}

std::int64_t TimeZone::toUtc(std::int64_t localSeconds) const {
    constexpr std::int64_t kDay = 86400;
    const std::int32_t before = offsetAt(localSeconds - kDay);
    const std::int32_t after = offsetAt(localSeconds + kDay);
    const std::int64_t first = localSeconds - std::max(before, after);
    const std::int64_t second = localSeconds - std::min(before, after);
    // The earlier reading that maps back to the wall time wins; in a gap neither does.
    if (toLocal(first) == localSeconds) return first;
    if (toLocal(second) == localSeconds) return second;
    return localSeconds - before;
}

}  // namespace korvella::server
