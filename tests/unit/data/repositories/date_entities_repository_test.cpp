/*
 * Drives DateRepository over a scripted transport and checks both the request it sends and the
 * answer it reads. A request test first puts the local zone in place, then scripts one answer,
 * runs getEntities to its end and looks at the recorded request. Offsets are judged twice: against
 * Qt's own local midnights over a table of zones, and against literal query strings. The remaining
 * tests cover text that is not a date, which must fail without a request, and answers that cannot
 * be read.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/time/zone_provider.h"
#include "data/repositories/date_entities_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

using test::FakeTransport;

// The member initializers run before the constructor body, so the transport already exists when
// the client is built on it. The test holds the same transport as the client, which lets it script
// answers and read what was sent.
struct DateRepositoryRig {
    DateRepositoryRig() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<DateRepository>(client);
    }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<DateRepository> repository;
};

// The bounds test returns this same body for every day it asks about, so a read that insisted on a
// matching date would fail there.
Json dateEntitiesAnswer() {
    return Json{{"date", "2025-03-01"},
                {"entities", Json::array({Json{{"entity_type", "note"},
                                               {"entity_id", "n1"},
                                               {"title", "Plan"},
                                               {"created_at", "2025-03-01T09:05:00Z"}}})},
                {"total", 1}};
}

// The instant (ms) of a local midnight as Qt places it in the zone, the check the offsets are held to.
qint64 dateRepositoryMidnight(const QTimeZone& zone, Date day) {
    return QDateTime(QDate(int(day.year()), day.month(), day.day()), QTime(0, 0), zone).toMSecsSinceEpoch();
}

// The request names the bounds of the shown date in the machine's zone, whatever the time now: from the zone
// table's moments, the date itself, the day before and each DST change day of the zone, so a half-hour zone and a
// 23- or 25-hour day are bounded to the minute.
TEST(DateRepository, SendsTheBoundsOfTheShownDate) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        // Declared inside the loop, so the guard for one zone ends before the guard for the next
        // begins.
        ScopedLocalZone zone{at.zone.id()};
        const QTimeZone tz = at.zone.zone();
        QList<Date> shown{Date::fromYmd(at.year, at.month, at.day),
                          Date::fromYmd(at.year, at.month, at.day).addDays(-1)};
        // The table gives a month and a day without a year. They are paired with 2026 here, so
        // they have to be the change days of that year.
        if (at.zone.hasDst())
            shown << Date::fromYmd(2026, at.zone.springMonth, at.zone.springDay)
                  << Date::fromYmd(2026, at.zone.fallMonth, at.zone.fallDay);
        for (const Date day : shown) {
            // A fresh rig for each day keeps the record to one request, so index 0 belongs to this
            // day.
            DateRepositoryRig rig;
            rig.transport->script({FakeTransport::answer(200, dateEntitiesAnswer())});
            runSync(rig.repository->getEntities(day.toString()));
            ASSERT_EQ(rig.transport->sent.size(), 1);
            const HttpRequest& sent = rig.transport->sent[0];
            EXPECT_EQ(sent.pathPart(), QStringLiteral("/dates/") + day.toString() + QStringLiteral("/entities"));
            // Optional instead of 0, because a parameter left out and one sent as 0 are told apart
            // in the last check of the loop.
            std::optional<qint64> start;
            std::optional<qint64> end;
            for (const auto& [name, value] : sent.queryParameters) {
                if (name == QLatin1String("tz_offset_minutes"))
                    start = value.toLongLong();
                else if (name == QLatin1String("tz_end_offset_minutes"))
                    end = value.toLongLong();
                else
                    ADD_FAILURE() << name.toStdString();
            }
            // A local midnight is the UTC midnight of the same date minus the offset. At -300
            // minutes, 2025-03-01 begins 300 minutes after the UTC midnight, at 05:00Z.
            const qint64 fromMs = day.daysSinceEpoch() * 86'400'000 - start.value_or(0) * 60'000;
            // The end is the next day's midnight with its own offset, or the start offset if no
            // other was sent. Berlin on 2026-03-29 sends 60 and 120: the day runs from 23:00Z on
            // the 28th to 22:00Z on the 29th, which is 23 hours.
            const qint64 toMs = day.addDays(1).daysSinceEpoch() * 86'400'000 - end.value_or(start.value_or(0)) * 60'000;
            EXPECT_EQ(fromMs, dateRepositoryMidnight(tz, day)) << day.toString().toStdString();
            EXPECT_EQ(toMs, dateRepositoryMidnight(tz, day.addDays(1))) << day.toString().toStdString();
            // The zone is compared by name, so the table must hold no other zone that stays at UTC
            // for the whole of a shown day.
            EXPECT_EQ(start.has_value(), QString::fromLatin1(at.zone.name) != QLatin1String("UTC"))
                << "a zone at UTC all day sends nothing";
        }
    }
}

// Offsets are minutes east of UTC, so Kathmandu at 5:45 ahead gives 345 and St. John's at 3:30
// behind gives -210. London on its spring change day sends a start of 0, which is not left out
// because the end, 60, differs from it.
TEST(DateRepository, SendsMinutesAndTheEndOnlyWhenItDiffers) {
    const struct {
        const char* zone;
        const char* date;
        const char* pathWithQuery;
    } cases[] = {
        {"UTC", "2025-03-01", "/dates/2025-03-01/entities"},
        {"America/New_York", "2025-03-01", "/dates/2025-03-01/entities?tz_offset_minutes=-300"},
        {"Asia/Kathmandu", "2025-03-01", "/dates/2025-03-01/entities?tz_offset_minutes=345"},
        {"America/St_Johns", "2025-03-01", "/dates/2025-03-01/entities?tz_offset_minutes=-210"},
        {"Europe/Berlin", "2026-03-29", "/dates/2026-03-29/entities?tz_offset_minutes=60&tz_end_offset_minutes=120"},
        {"Europe/London", "2026-03-29", "/dates/2026-03-29/entities?tz_offset_minutes=0&tz_end_offset_minutes=60"},
    };
    for (const auto& c : cases) {
        ScopedLocalZone zone{QByteArray(c.zone)};
        DateRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, dateEntitiesAnswer())});
        const DateEntitiesResponse response = runSync(rig.repository->getEntities(QString::fromLatin1(c.date)));
        // A fatal check, as the lines below index the first request and must not run on an empty
        // list.
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.zone;
        EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("GET"));
        EXPECT_EQ(rig.transport->sent[0].pathWithQuery(), QString::fromLatin1(c.pathWithQuery)) << c.zone;
        ASSERT_EQ(response.entities().size(), 1);
        EXPECT_EQ(response.entities()[0].title(), QStringLiteral("Plan"));
    }
}

// No answer is scripted and one rig serves all the texts, so the single check after the loop
// covers each of them. The list includes parts without padding, a day February does not have, a
// path that climbs out of its route and a date with a time added.
TEST(DateRepository, ANonDateIsRefusedBeforeAnythingIsSent) {
    DateRepositoryRig rig;
    for (const char* text : {"march", "2025-3-1", "2025-02-30", "../tasks", "2025-03-01T00:00", ""}) {
        EXPECT_THROW(runSync(rig.repository->getEntities(QString::fromLatin1(text))), std::invalid_argument) << text;
    }
    EXPECT_TRUE(rig.transport->sent.isEmpty());
}

// Each call meets the next scripted outcome: an error status, a transport failure, an object
// without its entities, and an array where an object is needed. The loop count has to match the
// length of the script.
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
