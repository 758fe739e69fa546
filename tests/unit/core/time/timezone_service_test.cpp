/*
 * Drives the service that holds the user's zone, with a fake platform in place of the real one.
 * init asks for a zone name once and, if that fails, falls back to the account's zone and then the
 * process's; refresh asks again and keeps the old zone on failure. The provider at the end passes
 * the service's zone name on to listeners. The asynchronous calls go through runSync, so the
 * checks see their finished result.
 */
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace korvella {
namespace {

std::string wallText(const DateTime& d) {
    return d.toIso8601().toStdString();
}

// The platform answer a test wants, and how often it was asked.
struct FakePlatform {
    QString answer;
    bool throws = false;
    int asked = 0;
    // The source captures this, so the fake must outlive the service, and a change to answer or
    // throws counts from the next question on.
    TimezoneService::ZoneNameSource source() {
        return [this] {
            ++asked;
            if (throws)
                throw std::runtime_error("no zone service");
            return answer;
        };
    }
};

// Name and conversion differ before init: zoneName() already gives the default, but toLocal uses
// the process zone. 10:00Z becomes 19:00 in Tokyo, where New York would give 06:00.
TEST(TimezoneService, BeforeInitToLocalIsTheProcessLocalTime) {
    ScopedLocalZone process("Asia/Tokyo");
    FakePlatform platform{.answer = "Europe/Berlin"};
    TimezoneService service(platform.source());
    const DateTime instant = DateTime::parse(std::string_view("2025-07-01T10:00:00Z"));
    EXPECT_FALSE(service.initialized());
    EXPECT_EQ(service.zoneName(), "America/New_York");
    EXPECT_EQ(wallText(service.toLocal(instant)), "2025-07-01T19:00:00.000");
}

TEST(TimezoneService, AdoptsTheReportedZoneOnceAndShowsItsWallTime) {
    FakePlatform platform{.answer = "Europe/Berlin"};
    TimezoneService service(platform.source());
    runSync(service.init());
    // A repeated init must not ask the platform again; asked stays at 1.
    runSync(service.init());
    EXPECT_EQ(platform.asked, 1);
    EXPECT_TRUE(service.initialized());
    EXPECT_EQ(service.zoneName(), "Europe/Berlin");
    EXPECT_EQ(service.location().id(), "Europe/Berlin");
    EXPECT_EQ(wallText(service.toLocal(DateTime::parse(std::string_view("2025-07-01T10:00:00Z")))),
              "2025-07-01T12:00:00.000");
}

struct FallbackCase {
    const char* name;
    const char* reported; // nullptr: the platform throws
    std::optional<QString> accountZone;
    const char* zone;  // the zone in use afterwards
    const char* error; // the detection failure as logged
};

class TimezoneFallback : public ::testing::TestWithParam<FallbackCase> {};

// A failed detection never leaves a user silently on the default zone: the account's zone, then the zone
// the process runs in, take its place.
TEST_P(TimezoneFallback, UsesTheAccountZoneThenTheProcessZone) {
    const FallbackCase& c = GetParam();
    // No row offers Lisbon as a platform or account answer, so seeing it proves that the process
    // zone was used.
    ScopedLocalZone process("Europe/Lisbon");
    FakePlatform platform{.answer = c.reported ? QString::fromLatin1(c.reported) : QString(), .throws = !c.reported};
    TimezoneService service(platform.source(), [&] { return c.accountZone; });
    // Starts before init so that it catches both lines: the failure and the zone chosen instead.
    test::ScopedLogCapture log;
    runSync(service.init());
    EXPECT_TRUE(service.initialized());
    EXPECT_EQ(service.zoneName(), c.zone);
    EXPECT_TRUE(log.contains(QStringLiteral("TimezoneService: native detection failed: ") + c.error))
        << log.lines().join("\n").toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("TimezoneService: using %1 instead").arg(c.zone)));
}

// An empty answer and an unknown name count as failures just as an exception does. The last row
// gives an unknown account zone as well, so that name is checked too and the process zone wins.
INSTANTIATE_TEST_SUITE_P(Failures, TimezoneFallback,
                         ::testing::Values(FallbackCase{"PlatformFails", nullptr, QStringLiteral("Asia/Tokyo"),
                                                        "Asia/Tokyo", "no zone service"},
                                           FallbackCase{"EmptyAnswer", "", std::nullopt, "Europe/Lisbon",
                                                        "the platform reported no time zone"},
                                           FallbackCase{"UnknownName", "Mars/Olympus", QStringLiteral("Nowhere/Else"),
                                                        "Europe/Lisbon", "unknown time zone: Mars/Olympus"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimezoneService, RefreshAdoptsAChangeAndKeepsTheZoneWhenThePlatformFails) {
    FakePlatform platform{.answer = "Europe/Berlin"};
    TimezoneService service(platform.source());
    runSync(service.init());
    platform.answer = "America/Chicago";
    runSync(service.refresh());
    EXPECT_EQ(service.zoneName(), "America/Chicago");
    test::ScopedLogCapture log;
    // The exception stays inside refresh: it is logged, and Chicago from the previous refresh
    // remains.
    platform.throws = true;
    runSync(service.refresh());
    EXPECT_EQ(service.zoneName(), "America/Chicago");
    EXPECT_TRUE(log.contains("TimezoneService: refresh failed: no zone service"));
}

TEST(DeviceTimezone, FollowsTheServiceOnRefreshOnly) {
    FakePlatform platform{.answer = "Europe/Berlin"};
    TimezoneService service(platform.source());
    runSync(service.init());
    // The container gets a plain pointer, so the service is declared first and destroyed last.
    ProviderContainer container({timezoneServiceProvider.overrideWithValue(&service)});
    EXPECT_EQ(container.read(deviceTimezoneProvider), "Europe/Berlin");
    int changes = 0;
    auto sub = container.listen(deviceTimezoneProvider, [&](const QString&) { ++changes; });
    // The platform still says Berlin, so this refresh must not notify the listener; only the
    // change to Tokyo below counts, once.
    runSync(container.read(deviceTimezoneProvider.notifier()).refresh());
    container.flush();
    EXPECT_EQ(changes, 0);
    platform.answer = "Asia/Tokyo";
    runSync(container.read(deviceTimezoneProvider.notifier()).refresh());
    container.flush();
    EXPECT_EQ(container.read(deviceTimezoneProvider), "Asia/Tokyo");
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace korvella
