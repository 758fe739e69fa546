// GET /habits for 100 habits with three years of daily check-ins each, beside reading the same habit and
// check-in rows straight from the database without computing anything; measured in one run so the ratio holds
// on a busy machine. "Cold" is the first list after a check-in written around the habit routes (the check-ins the
// change log names are read again from the store; its first iteration reads all of them, as the first list after a
// start does), "warm" a list after nothing changed or after a habit route's write.
#include "calendar.h"
#include "crypto.h"
#include "database.h"
#include "http_util.h"
#include "server_app.h"
#include "server_context.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

using namespace korvella::server;

namespace {

constexpr int kHabits = 100;
constexpr int kDays = 3 * 365;

struct HabitBench {
    std::string dir;
    std::unique_ptr<ServerApp> app;
    std::thread thread;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers auth;
    std::string userId;
    int round = 0;

    HabitBench() {
        char pattern[] = "/tmp/korvella-habits-bench-XXXXXX";
        dir = mkdtemp(pattern);
        ServerOptions options;
        options.dataDir = dir;
        options.port = 0;
        options.quiet = true;
        app = std::make_unique<ServerApp>(options);
        const int port = app->bind();
        thread = std::thread([this] { app->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(true);
        client->set_read_timeout(60);
        const Json account = {{"email", "habits@example.test"}, {"password", "bench pass 1"}, {"display_name", "B"}};
        client->Post("/auth/register", account.dump(), "application/json");
        const auto login =
            client->Post("/auth/login", Json{{"email", "habits@example.test"}, {"password", "bench pass 1"}}.dump(),
                         "application/json");
        const Json session = Json::parse(login->body);
        auth = {{"Authorization", "Bearer " + session["access_token"].get<std::string>()}};
        userId = session["user"]["id"];
        const std::int64_t today = dayOfMillis(app->context().clock.nowMillis());
        for (int h = 0; h < kHabits; ++h) {
            Json habit{{"id", "habit-" + std::to_string(h)}, {"title", "Habit " + std::to_string(h)}};
            if (h % 4 == 1)
                habit.update({{"schedule_type", "times_per_period"}, {"period", "week"}, {"period_target", 3}});
            if (h % 4 == 2)
                habit.update({{"habit_kind", "measurable"}, {"period", "month"}, {"period_target", 100}});
            if (h % 4 == 3)
                habit.update({{"schedule_type", "weekdays"}, {"scheduled_weekdays", {1, 2, 3, 4, 5}}});
            client->Post("/habits", auth, habit.dump(), "application/json");
        }
        // Three years of check-ins go straight into the store; writing them one request at a time would take
        // longer than every measurement below.
        Database& db = app->context().db;
        Transaction tx(db);
        auto insert = db.prepare("INSERT INTO entities (kind, id, user_id, version, body, created_at, updated_at) "
                                 "VALUES ('habit_checkins', ?, ?, 1, ?, 0, 0)");
        for (int h = 0; h < kHabits; ++h)
            for (int d = 0; d < kDays; ++d) {
                const CivilDate date = civilFromDays(today - d);
                char key[16];
                std::snprintf(key, sizeof key, "%04d-%02d-%02d", date.year, date.month, date.day);
                const Json body{{"habit_id", "habit-" + std::to_string(h)},
                                {"value", h % 4 == 2 ? 4.5 : 1.0},
                                {"note", nullptr},
                                {"skipped", d % 17 == 5},
                                {"local_date", key},
                                {"checked_at", isoTimestamp((today - d) * kMillisPerDay + 8 * 3600 * 1000)}};
                insert.reset().bind(1, uuidV4()).bind(2, userId).bind(3, body.dump()).run();
            }
        tx.commit();
    }
    ~HabitBench() {
        client.reset();
        app->stop();
        thread.join();
        app.reset();
        std::filesystem::remove_all(dir);
    }

    void list(benchmark::State& state) {
        const auto reply = client->Get("/habits?include_archived=true&limit=10000", auth);
        if (!reply || reply->status != 200 || Json::parse(reply->body)["habits"].size() != kHabits)
            state.SkipWithError("GET /habits failed");
    }
    // A check-in through the kind's generic route: the habit routes learn of it from the change log only.
    void writeAround() {
        const Json body{
            {"habit_id", "habit-0"}, {"value", 1}, {"local_date", "2001-01-0" + std::to_string(round++ % 9 + 1)}};
        client->Post("/habit_checkins", auth, body.dump(), "application/json");
    }
};

HabitBench& habitBench() {
    static HabitBench bench;
    return bench;
}

void BM_HabitListCold(benchmark::State& state) {
    HabitBench& bench = habitBench();
    for (auto _ : state) {
        state.PauseTiming();
        bench.writeAround();
        state.ResumeTiming();
        bench.list(state);
    }
}

void BM_HabitListWarm(benchmark::State& state) {
    HabitBench& bench = habitBench();
    bench.list(state);
    for (auto _ : state)
        bench.list(state);
}

void BM_HabitListAfterCheckin(benchmark::State& state) {
    HabitBench& bench = habitBench();
    bench.list(state);
    for (auto _ : state) {
        state.PauseTiming();
        bench.client->Post("/habits/habit-1/checkin", bench.auth, R"({"value":null,"note":null,"date":null})",
                           "application/json");
        state.ResumeTiming();
        bench.list(state);
    }
}

// The same rows read in the process, bodies copied out, nothing parsed or computed.
void BM_ReadHabitAndCheckinRows(benchmark::State& state) {
    HabitBench& bench = habitBench();
    Database& db = bench.app->context().db;
    for (auto _ : state) {
        auto guard = db.lock();
        std::size_t bytes = 0;
        for (const char* kind : {"habits", "habit_checkins"}) {
            auto st = db.prepare("SELECT id, body FROM entities WHERE user_id = ? AND kind = ? AND deleted = 0");
            st.bind(1, bench.userId).bind(2, kind);
            while (st.step())
                bytes += st.text(0).size() + st.text(1).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(BM_ReadHabitAndCheckinRows)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HabitListCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HabitListWarm)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HabitListAfterCheckin)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
