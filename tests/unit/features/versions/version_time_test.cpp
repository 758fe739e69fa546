/*
 * Checks the two texts for a version's time: the relative one, which turns into a numeric local
 * date at seven days, and the date with a written month. The relative cases pass `now` in as
 * creation time plus an age, so no result depends on the real clock, and each builds its own zone
 * service. The last test swaps the process-wide default locale to show that the month names do not
 * follow it.
 */
#include "features/versions/version_time.h"
#include "support/run_sync.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace korvella {
namespace {

// A user's zone as the platform reports it.
std::unique_ptr<TimezoneService> versionTimeZone(const char* name) {
    // The lambda keeps only the pointer, so `name` must outlive the service, as the string
    // literals in the table do.
    auto zone = std::make_unique<TimezoneService>([name] { return QString::fromLatin1(name); });
    runSync(zone->init());
    return zone;
}

constexpr std::int64_t kVtSecond = 1'000'000;
constexpr std::int64_t kVtMinute = 60 * kVtSecond;
constexpr std::int64_t kVtHour = 60 * kVtMinute;
constexpr std::int64_t kVtDay = 24 * kVtHour;

struct VersionTimeCase {
    const char* name;
    const char* createdAt;
    std::int64_t age; // now minus createdAt, in microseconds
    const char* zone;
    const char* expected;
};

class FormatVersionTime : public ::testing::TestWithParam<VersionTimeCase> {};

TEST_P(FormatVersionTime, CountsWholeUnitsThenShowsTheLocalDay) {
    const VersionTimeCase& c = GetParam();
    const auto zone = versionTimeZone(c.zone);
    const DateTime created = DateTime::parse(std::string_view(c.createdAt));
    EXPECT_EQ(formatVersionTime(created, created.addMicroseconds(c.age), *zone), QString::fromUtf8(c.expected));
}

// Bounds are tried from both sides: a minute less one microsecond holds no whole minute and reads
// "just now", a full minute reads "1m ago". A negative age, a creation time ahead of now, also
// reads "just now". For the dates, 23:30 UTC on 7 March is 13:30 on the 8th in Kiritimati
// (UTC+14), while 03:00 UTC on the 8th is 19:00 on the 7th in Los Angeles (UTC-8). The names
// become test name suffixes, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FormatVersionTime,
    ::testing::Values(
        VersionTimeCase{"zero", "2025-03-07T12:00:00Z", 0, "UTC", "just now"},
        VersionTimeCase{"59s", "2025-03-07T12:00:00Z", 59 * kVtSecond, "UTC", "just now"},
        VersionTimeCase{"justUnderAMinute", "2025-03-07T12:00:00Z", kVtMinute - 1, "UTC", "just now"},
        VersionTimeCase{"60s", "2025-03-07T12:00:00Z", kVtMinute, "UTC", "1m ago"},
        VersionTimeCase{"59m59s", "2025-03-07T12:00:00Z", 59 * kVtMinute + 59 * kVtSecond, "UTC", "59m ago"},
        VersionTimeCase{"60m", "2025-03-07T12:00:00Z", kVtHour, "UTC", "1h ago"},
        VersionTimeCase{"23h59m", "2025-03-07T12:00:00Z", 23 * kVtHour + 59 * kVtMinute, "UTC", "23h ago"},
        VersionTimeCase{"24h", "2025-03-07T12:00:00Z", kVtDay, "UTC", "1d ago"},
        VersionTimeCase{"6d23h", "2025-03-07T12:00:00Z", 6 * kVtDay + 23 * kVtHour, "UTC", "6d ago"},
        VersionTimeCase{"7d", "2025-03-07T12:00:00Z", 7 * kVtDay, "UTC", "3/7/2025"},
        VersionTimeCase{"fiveMinutesAhead", "2025-03-07T12:00:00Z", -5 * kVtMinute, "UTC", "just now"},
        VersionTimeCase{"daysAhead", "2025-03-07T12:00:00Z", -30 * kVtDay, "UTC", "just now"},
        VersionTimeCase{"twoDigitMonthAndDay", "2024-12-25T08:00:00Z", 40 * kVtDay, "UTC", "12/25/2024"},
        // Late in the UTC day is already the next day east of UTC, and early in it still the previous day west.
        VersionTimeCase{"eastOfUtc", "2025-03-07T23:30:00Z", 10 * kVtDay, "Pacific/Kiritimati", "3/8/2025"},
        VersionTimeCase{"westOfUtc", "2025-03-08T03:00:00Z", 10 * kVtDay, "America/Los_Angeles", "3/7/2025"},
        VersionTimeCase{"newYearWest", "2025-01-01T02:00:00Z", 10 * kVtDay, "America/New_York", "12/31/2024"},
        // The relative texts count elapsed time only; the zone plays no part.
        VersionTimeCase{"relativeIgnoresZone", "2025-03-07T23:30:00Z", 2 * kVtHour, "Pacific/Kiritimati", "2h ago"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatVersionDate, WritesTheEnglishMonthWhateverTheLocale) {
    const QLocale before;
    // German writes May as Mai and December as Dezember, so a text that followed the default
    // locale would fail below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        Date day;
        const char* expected;
    } cases[] = {
        {Date::fromYmd(2025, 3, 7), "Mar 7, 2025"},
        {Date::fromYmd(2024, 12, 31), "Dec 31, 2024"},
        {Date::fromYmd(2026, 1, 1), "Jan 1, 2026"},
        {Date::fromYmd(2025, 5, 10), "May 10, 2025"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatVersionDate(c.day), QString::fromLatin1(c.expected));
    // The default locale is shared by the whole process. The checks above are EXPECTs, so a
    // mismatch still reaches this line.
    QLocale::setDefault(before);
}

} // namespace
} // namespace korvella
