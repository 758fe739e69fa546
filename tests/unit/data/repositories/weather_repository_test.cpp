/*
 * Runs WeatherRepository on an ApiClient whose transport replays scripted answers, so the tests
 * see both the requests it builds and how it reads each body. A test makes a rig, scripts the
 * answers, runs the repository's task to its end with runSync, then checks the result, the thrown
 * ApiError or the recorded requests. The answers have to be scripted before the call that uses
 * them. A forecast is strict about its body, while a place search takes an empty body as an empty
 * list.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/weather_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

using test::FakeTransport;

struct WeatherRepositoryRig {
    WeatherRepositoryRig() {
        // The members' own initializers have run by the time this body starts, so the transport
        // and the clock already exist here. The repository is given the clock's address; the clock
        // is declared before it and is therefore destroyed after it.
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<WeatherRepository>(client, &clock);
    }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    ManualClock clock{DateTime::utc(2026, 3, 28, 22, 30)};
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<WeatherRepository> repository;
};

WeatherLocation berlin() {
    return WeatherLocation(WeatherLocation::Fields{
        .displayName = QStringLiteral("Berlin, Germany"), .latitude = 52.52, .longitude = 13.405});
}

TEST(WeatherRepositoryForecast, SendsThePlaceAndUnitAndDatesTheAnswerItself) {
    WeatherRepositoryRig rig;
    // The numbers tell cutting from rounding: -3.7 must come out as -3, where rounding down gives
    // -4, and 61.9 as 61, where rounding to the nearest gives 62.
    rig.transport->script({FakeTransport::answer(
        200, Json{{"currentTemp", -3.7},
                  {"currentCode", 61.9},
                  {"fetchedAt", "1999-01-01T00:00:00Z"},
                  {"daily", Json::array({Json{{"date", "2026-03-29"}, {"maxTemp", 71.9}, {"code", 3}}})}})});
    const WeatherForecast forecast = runSync(rig.repository->getForecast(berlin(), WeatherUnit::celsius));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].method, QStringLiteral("GET"));
    EXPECT_EQ(rig.transport->sent[0].pathWithQuery(),
              QStringLiteral("/weather/forecast?lat=52.52&lon=13.405&unit=celsius"));
    EXPECT_EQ(forecast.currentTemp(), -3) << "a fraction is cut toward zero";
    EXPECT_EQ(forecast.currentCode(), 61);
    ASSERT_EQ(forecast.daily().size(), 1);
    EXPECT_EQ(forecast.daily()[0].maxTemp(), 71);
    EXPECT_EQ(forecast.daily()[0].date(), QStringLiteral("2026-03-29"));
    EXPECT_EQ(forecast.fetchedAt(), rig.clock.nowUtc()) << "the server's date is replaced";
    EXPECT_TRUE(forecast.fetchedAt().isUtc());
}

TEST(WeatherRepositoryForecast, AnswerWithoutDaysHasNoDays) {
    WeatherRepositoryRig rig;
    // One answer for each of the two calls below, in that order: the first leaves the key out, the
    // second sends it as null, and both must read as a forecast with no days.
    rig.transport->script(
        {FakeTransport::answer(200, Json{{"currentTemp", 50}, {"currentCode", 0}}),
         FakeTransport::answer(200, Json{{"currentTemp", 50}, {"currentCode", 0}, {"daily", nullptr}})});
    EXPECT_TRUE(runSync(rig.repository->getForecast(berlin(), WeatherUnit::fahrenheit)).daily().isEmpty());
    EXPECT_TRUE(runSync(rig.repository->getForecast(berlin(), WeatherUnit::fahrenheit)).daily().isEmpty());
    EXPECT_TRUE(rig.transport->sent[0].pathWithQuery().endsWith(QStringLiteral("unit=fahrenheit")));
}

// Answers that do not read fail with the parse flag set, never as an empty forecast.
TEST(WeatherRepositoryForecast, BadAnswersFailClearly) {
    struct Case {
        const char* name;
        Json body;
    };
    const Case cases[] = {
        {"no body", nullptr},
        {"no current temperature", Json{{"currentCode", 1}, {"daily", Json::array()}}},
        {"temperature as text", Json{{"currentTemp", "12"}, {"currentCode", 1}}},
        {"a list", Json::array()},
        {"a day without date",
         Json{{"currentTemp", 1}, {"currentCode", 1}, {"daily", Json::array({Json{{"maxTemp", 3}, {"code", 1}}})}}},
        {"days not a list", Json{{"currentTemp", 1}, {"currentCode", 1}, {"daily", Json::object()}}},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the requests and answers of one from reaching the next.
        WeatherRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, c.body)});
        try {
            runSync(rig.repository->getForecast(berlin(), WeatherUnit::fahrenheit));
            ADD_FAILURE() << c.name << ": read as a forecast";
        } catch (const ApiError& error) {
            // The status is 200 in each case, so this flag is what tells an unreadable body from a
            // request the server refused.
            EXPECT_TRUE(error.isParseError()) << c.name << ": " << error.what();
        }
    }
}

TEST(WeatherRepositoryForecast, HttpAndTransportFailuresAreApiErrors) {
    WeatherRepositoryRig rig;
    // The first call gets a 503, whose status must stay readable on the error. The second gets no
    // HTTP answer at all, and the timeout must still surface as the same exception type.
    rig.transport->script({FakeTransport::answer(503, Json{{"error", "down"}}), TransportFailureKind::receiveTimeout});
    try {
        runSync(rig.repository->getForecast(berlin(), WeatherUnit::fahrenheit));
        ADD_FAILURE() << "a 503 read as a forecast";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 503);
    }
    EXPECT_THROW(runSync(rig.repository->getForecast(berlin(), WeatherUnit::fahrenheit)), ApiError);
}

TEST(WeatherRepositorySearch, ShortQueriesSendNothing) {
    struct Case {
        const char* query;
        std::optional<const char*> sent; // the `q` sent, none: no request
    };
    // The query is trimmed before its length is judged, and two characters are enough to send: "
    // b  " shrinks to "b" and sends nothing, while "  be " goes out as "be".
    const Case cases[] = {
        {"", std::nullopt}, {"b", std::nullopt}, {"  b  ", std::nullopt},
        {"be", "q=be"},     {"  be ", "q=be"},   {"New York", "q=New%20York"},
    };
    for (const Case& c : cases) {
        WeatherRepositoryRig rig;
        // An empty list is ready even for queries that should send nothing, so a request made by
        // mistake would get a normal answer and only the check of the sent list would show it.
        rig.transport->script({FakeTransport::answer(200, Json::array())});
        EXPECT_TRUE(runSync(rig.repository->searchLocations(QString::fromUtf8(c.query))).isEmpty()) << c.query;
        if (!c.sent) {
            EXPECT_TRUE(rig.transport->sent.isEmpty()) << c.query;
            continue;
        }
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.query;
        EXPECT_EQ(rig.transport->sent[0].pathWithQuery(),
                  QStringLiteral("/weather/locations?") + QString::fromUtf8(*c.sent))
            << c.query;
    }
}

TEST(WeatherRepositorySearch, ReadsPlacesInTheServersOrder) {
    WeatherRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(
        200, Json::array({Json{{"displayName", "Berlin, Germany"}, {"latitude", 52.52}, {"longitude", 13.405}},
                          Json{{"displayName", "Berlin, NH"}, {"latitude", 44}, {"longitude", -71}}}))});
    const QList<WeatherLocation> places = runSync(rig.repository->searchLocations(QStringLiteral("Berlin")));
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places[0], berlin());
    EXPECT_EQ(places[1].displayName(), QStringLiteral("Berlin, NH"));
    EXPECT_EQ(places[1].latitude(), 44.0) << "an integer coordinate reads";

    rig.transport->script({FakeTransport::answer(200, nullptr)});
    EXPECT_TRUE(runSync(rig.repository->searchLocations(QStringLiteral("Berlin"))).isEmpty()) << "no body: no places";

    // One entry without coordinates fails the whole search with a parse error; it is not dropped
    // in silence.
    rig.transport->script({FakeTransport::answer(200, Json::array({Json{{"displayName", "Nowhere"}}}))});
    try {
        runSync(rig.repository->searchLocations(QStringLiteral("Nowhere")));
        ADD_FAILURE() << "a place without coordinates read";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.isParseError());
    }
}

} // namespace
} // namespace korvella
