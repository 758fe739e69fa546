#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "features/connections/creation_date_link.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

struct CreationDateCase {
    const char* zone;
    const char* createdAt;
    const char* label;
    const char* path;
};

// The user's zone decides the day, whatever zone the machine runs in.
TEST(CreationDateLink, TheDayIsTheLocalOneAcrossMidnight) {
    const ScopedLocalZone machine("UTC");
    const CreationDateCase cases[] = {
        // late in the UTC evening: already the next day east of Greenwich
        {"Asia/Tokyo", "2025-03-04T20:00:00Z", "Mar 5, 2025", "/dates/2025-03-05"},
        // early in the UTC morning: still the day before in the west
        {"America/New_York", "2025-03-06T03:30:00Z", "Mar 5, 2025", "/dates/2025-03-05"},
        {"America/New_York", "2025-03-06T05:00:00Z", "Mar 6, 2025", "/dates/2025-03-06"},
        // late on New Year's Eve in UTC is New Year's Day in Berlin
        {"Europe/Berlin", "2025-12-31T23:30:00Z", "Jan 1, 2026", "/dates/2026-01-01"},
        {"UTC", "2026-01-01T00:00:00Z", "Jan 1, 2026", "/dates/2026-01-01"},
        {"UTC", "2025-12-31T23:59:59Z", "Dec 31, 2025", "/dates/2025-12-31"},
        // the night the clocks go forward in New York: 04:59Z is 23:59 EST, 07:00Z is 03:00 EDT
        {"America/New_York", "2025-03-09T04:59:00Z", "Mar 8, 2025", "/dates/2025-03-08"},
        {"America/New_York", "2025-03-09T07:00:00Z", "Mar 9, 2025", "/dates/2025-03-09"},
        // a half-hour zone
        {"Asia/Kolkata", "2025-10-09T18:29:00Z", "Oct 9, 2025", "/dates/2025-10-09"},
        {"Asia/Kolkata", "2025-10-09T18:30:00Z", "Oct 10, 2025", "/dates/2025-10-10"},
    };
    for (const CreationDateCase& c : cases) {
        TimezoneService zone([name = QString::fromLatin1(c.zone)] { return name; });
        runSync(zone.init());
        const Date day = creationDateOf(DateTime::parse(std::string_view(c.createdAt)), zone);
        EXPECT_EQ(creationDateLabel(day), QString::fromLatin1(c.label)) << c.zone << " " << c.createdAt;
        EXPECT_EQ(creationDatePath(day), QString::fromLatin1(c.path)) << c.zone << " " << c.createdAt;
    }
}

TEST(CreationDateLink, PathDigitsArePaddedAndLabelDaysAreNot) {
    EXPECT_EQ(creationDatePath(Date::fromYmd(2025, 3, 5)), QStringLiteral("/dates/2025-03-05"));
    EXPECT_EQ(creationDateLabel(Date::fromYmd(2025, 3, 5)), QStringLiteral("Mar 5, 2025"));
    EXPECT_EQ(creationDatePath(Date::fromYmd(2024, 11, 23)), QStringLiteral("/dates/2024-11-23"));
    EXPECT_EQ(creationDateLabel(Date::fromYmd(2024, 11, 23)), QStringLiteral("Nov 23, 2024"));
}

} // namespace
} // namespace korvella
