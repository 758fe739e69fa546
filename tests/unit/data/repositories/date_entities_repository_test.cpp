#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/time/zone_provider.h"
#include "data/repositories/date_entities_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

using test::FakeTransport;

struct DateRepositoryRig {
    DateRepositoryRig() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<DateRepository>(client, &clock);
    }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    ManualClock clock{DateTime::utc(2025, 3, 1, 12)};
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<DateRepository> repository;
};

Json dateEntitiesAnswer() {
    return Json{{"date", "2025-03-01"},
                {"entities", Json::array({Json{{"entity_type", "note"},
                                               {"entity_id", "n1"},
                                               {"title", "Plan"},
                                               {"created_at", "2025-03-01T09:05:00Z"}}})},
                {"total", 1}};
}

TEST(DateEntitiesOffsetHours, WholeHoursCutTowardZeroAndNoneAtZero) {
    const struct {
        int seconds;
        std::optional<int> hours;
    } cases[] = {
        {0, std::nullopt},           {-5 * 3600, -5},          {5 * 3600 + 45 * 60, 5}, {5 * 3600 + 30 * 60, 5},
        {-(3 * 3600 + 30 * 60), -3}, {-30 * 60, std::nullopt}, {45 * 60, std::nullopt}, {14 * 3600, 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateEntitiesOffsetHours(c.seconds), c.hours) << c.seconds;
}

TEST(DateRepository, SendsTheMachineOffsetOnlyWhenItIsNotZero) {
    const struct {
        const char* zone;
        const char* pathWithQuery;
    } cases[] = {
        {"UTC", "/dates/2025-03-01/entities"},
        {"America/New_York", "/dates/2025-03-01/entities?tz_offset_hours=-5"},
        {"Asia/Kathmandu", "/dates/2025-03-01/entities?tz_offset_hours=5"},
        {"America/St_Johns", "/dates/2025-03-01/entities?tz_offset_hours=-3"},
    };
    for (const auto& c : cases) {
        ScopedLocalZone zone{QByteArray(c.zone)};
        DateRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, dateEntitiesAnswer())});
        const DateEntitiesResponse response = runSync(rig.repository->getEntities(QStringLiteral("2025-03-01")));
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.zone;
        EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("GET"));
        EXPECT_EQ(rig.transport->sent[0].pathWithQuery(), QString::fromLatin1(c.pathWithQuery)) << c.zone;
        ASSERT_EQ(response.entities().size(), 1);
        EXPECT_EQ(response.entities()[0].title(), QStringLiteral("Plan"));
    }
}

TEST(DateRepository, ANonDateIsRefusedBeforeAnythingIsSent) {
    DateRepositoryRig rig;
    for (const char* text : {"march", "2025-3-1", "2025-02-30", "../tasks", "2025-03-01T00:00", ""}) {
        EXPECT_THROW(runSync(rig.repository->getEntities(QString::fromLatin1(text))), std::invalid_argument) << text;
    }
    EXPECT_TRUE(rig.transport->sent.isEmpty());
}

TEST(DateRepository, FailuresAndUnreadableAnswersAreApiErrors) {
    DateRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(404, Json{{"detail", "gone"}}), TransportFailureKind::badResponse,
                           FakeTransport::answer(200, Json{{"date", "2025-03-01"}, {"total", 0}}),
                           FakeTransport::answer(200, Json::array())});
    for (int i = 0; i < 4; ++i)
        EXPECT_THROW(runSync(rig.repository->getEntities(QStringLiteral("2025-03-01"))), ApiError) << i;
}

} // namespace
} // namespace korvella
