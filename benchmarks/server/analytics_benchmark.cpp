// The statistics page's seven requests (stats, streaks, history, time patterns, projects and areas for one range,
// and the yearly summary) over 20,000 tasks spread across three years, beside one bare query reading the same rows
// straight from the database without computing anything; measured in one run so the ratio holds on a busy machine.
// "Cold" is the first page after a write (the rows are read again), "warm" a page after nothing changed.
#include "calendar.h"
#include "database.h"
#include "http_util.h"
#include "server_app.h"
#include "server_context.h"
#include "support/bench_percentiles.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace korvella::server;

namespace {

// One server runs on a thread of this process, and a single AnalyticsBench, built on first use and
// shared by both benchmarks, holds it with one signed-in account. Its constructor registers and
// logs in before it seeds, because seed() needs the user id, and it sends areas and projects
// before the tasks and notes that name them. Each page round times bareRows, then pages after a
// write, then pages again, all on the same store. The completion benchmark adds its own tasks to
// that store, so in a full run they are already there when the pages are measured.
constexpr int kTasks = 20'000;
constexpr int kNotes = 2'000;
constexpr int kProjects = 20;
constexpr int kAreas = 4;
// 1,095 days are about 94.6 billion milliseconds, past a 32-bit int, so the product starts from a
// long long.
constexpr std::int64_t kSpanMillis = 3LL * 365 * kMillisPerDay;
// Records per seed request, well inside the body limit.
constexpr int kSeedBatch = 2'000;

// pages() asks for these in order over one connection; an entry added here counts in both the cold
// and the warm figure.
const char* const kPages[] = {"/analytics/stats?range=year",        "/analytics/streaks",
                              "/analytics/history/tasks?days=365",  "/analytics/time-patterns?range=year",
                              "/analytics/projects?range=year",     "/analytics/areas?range=year",
                              "/analytics/yearly-summary?year=2026"};

struct AnalyticsBench {
    std::string dir;
    std::unique_ptr<ServerApp> app;
    std::thread thread;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers auth;
    std::string userId;
    // A fixed start value gives the same sequence of draws on every run. An extra draw anywhere in
    // the seeding shifts each record after it.
    std::uint64_t random = 42;
    int writes = 0;

    // A linear congruential step that relies on unsigned wraparound at 64 bits. The low bits of
    // such a generator repeat after short periods, so the shift drops them and keeps the upper 31.
    std::uint64_t next() {
        random = random * 6364136223846793005ULL + 1442695040888963407ULL;
        return random >> 33;
    }

    // Works on a copy, so the caller's batch stays free of the user id. The request carries no
    // sign-in header; the account is named in the body, which is why userId must be set before the
    // first call. Anything but 201 throws, since figures over a half-filled account would mean
    // nothing.
    void seed(const Json& records) {
        Json body = records;
        body["user_id"] = userId;
        const auto reply = client->Post("/__test/analytics/seed", body.dump(), "application/json");
        if (!reply || reply->status != 201)
            throw std::runtime_error("seed failed: " + (reply ? reply->body : std::string("no answer")));
    }

    AnalyticsBench() {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array.
        char pattern[] = "/tmp/korvella-analytics-bench-XXXXXX";
        dir = mkdtemp(pattern);
        ServerOptions options;
        options.dataDir = dir;
        options.port = 0;
        options.quiet = true;
        options.testHooks = true;
        app = std::make_unique<ServerApp>(options);
        // Port 0 leaves the choice to the system; bind() returns the port before run() starts on
        // its own thread, so the client can be built with it.
        const int port = app->bind();
        thread = std::thread([this] { app->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_keep_alive(true);
        client->set_read_timeout(120);
        const Json account = {{"email", "stats@example.test"}, {"password", "bench pass 1"}, {"display_name", "B"}};
        client->Post("/auth/register", account.dump(), "application/json");
        const auto login =
            client->Post("/auth/login", Json{{"email", "stats@example.test"}, {"password", "bench pass 1"}}.dump(),
                         "application/json");
        const Json session = Json::parse(login->body);
        auth = {{"Authorization", "Bearer " + session["access_token"].get<std::string>()}};
        userId = session["user"]["id"];
        // Berlin is never level with UTC and changes its offset for summer time, so local days
        // differ from UTC days.
        client->Patch("/users/me", auth, Json{{"timezone", "Europe/Berlin"}}.dump(), "application/json");

        // The dates count back from the server's own clock, so they agree with what the server
        // takes as now.
        const std::int64_t now = app->context().clock.nowMillis();
        const std::int64_t first = now - kSpanMillis;
        Json structure{{"areas", Json::array()}, {"projects", Json::array()}};
        for (int a = 0; a < kAreas; ++a)
            structure["areas"].push_back({{"id", "area-" + std::to_string(a)},
                                          {"name", "Area " + std::to_string(a)},
                                          {"color", "#3366AA"},
                                          {"created_at", isoTimestamp(first)}});
        // The remainder deals the projects out evenly: project-5 lands in area-1, and each of the
        // four areas gets five.
        for (int p = 0; p < kProjects; ++p)
            structure["projects"].push_back({{"id", "project-" + std::to_string(p)},
                                             {"name", "Project " + std::to_string(p)},
                                             {"area_id", "area-" + std::to_string(p % kAreas)},
                                             {"created_at", isoTimestamp(first)}});
        seed(structure);

        Json batch{{"tasks", Json::array()}};
        for (int t = 0; t < kTasks; ++t) {
            const std::int64_t created =
                first + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(kSpanMillis));
            Json task{{"title", "Task " + std::to_string(t)}, {"created_at", isoTimestamp(created)}};
            // Draws 0 to 84 complete the task, so roughly 17,000 of the 20,000 are done, each
            // within ten days of its creation. The cap holds a completion at least one second in
            // the past.
            if (next() % 100 < 85) {
                const std::int64_t done =
                    std::min(now - 1000, created + static_cast<std::int64_t>(next() % (10 * kMillisPerDay)));
                task["completed_at"] = isoTimestamp(done);
            }
            // A quarter of the draws give a due day without a time and a quarter an exact due
            // time; the other half give none. For the first, dividing into whole days cuts the
            // time off: a task created on day 100 at 15:00 UTC is due on day 103 at 00:00.
            switch (next() % 4) {
            case 0:
                task["due_date"] = isoTimestamp(dayOfMillis(created + 3 * kMillisPerDay) * kMillisPerDay);
                break;
            case 1:
                task["due_date"] = isoTimestamp(created + 2 * kMillisPerDay);
                task["has_due_time"] = true;
                break;
            default:
                break;
            }
            // About 70% of the tasks get a project; the rest draw again and half of them get an
            // area, which leaves some 15% with neither.
            if (next() % 10 < 7)
                task["project_id"] = "project-" + std::to_string(next() % kProjects);
            else if (next() % 2 == 0)
                task["area_id"] = "area-" + std::to_string(next() % kAreas);
            // Of tasks 0, 20, 40 and so on, the completed ones share one parent id, so they look
            // like repeats of a single series.
            if (t % 20 == 0 && task.contains("completed_at"))
                task["recurring_parent_id"] = "series";
            batch["tasks"].push_back(std::move(task));
            if (batch["tasks"].size() == kSeedBatch) {
                seed(batch);
                batch["tasks"] = Json::array();
            }
        }
        // 20,000 tasks make exactly ten full batches, so this sends something only when kTasks is
        // no multiple of kSeedBatch.
        if (!batch["tasks"].empty())
            seed(batch);
        // The notes go in one request; their count equals kSeedBatch, and a larger kNotes would
        // need the batching used for the tasks.
        Json notes{{"notes", Json::array()}};
        for (int n = 0; n < kNotes; ++n) {
            const std::int64_t created =
                first + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(kSpanMillis));
            Json note{{"title", "Note " + std::to_string(n)}, {"created_at", isoTimestamp(created)}};
            if (n % 3 == 0)
                note["project_id"] = "project-" + std::to_string(n % kProjects);
            notes["notes"].push_back(std::move(note));
        }
        seed(notes);
    }
    // The order matters: the client drops its kept connection, stop() lets run() return so that
    // join() can end, and the server is destroyed before its folder is deleted.
    ~AnalyticsBench() {
        client.reset();
        app->stop();
        thread.join();
        app.reset();
        std::filesystem::remove_all(dir);
    }

    bool pages() {
        for (const char* page : kPages) {
            const auto reply = client->Get(page, auth);
            if (!reply || reply->status != 200)
                return false;
            benchmark::DoNotOptimize(reply->body.size());
        }
        return true;
    }
    // A write the statistics read (a new task), so the next page reads the rows again.
    void write() {
        // The counter gives each new task a title of its own.
        client->Post("/tasks", auth, Json{{"title", "write " + std::to_string(writes++)}}.dump(), "application/json");
    }
    // The same rows in the process, bodies copied out, nothing parsed or computed.
    void bareRows() {
        Database& db = app->context().db;
        // This is the database the server thread works on, so the lock is held until the last row
        // is read.
        auto guard = db.lock();
        std::size_t bytes = 0;
        auto st = db.prepare("SELECT id, body, created_at, updated_at FROM entities WHERE user_id = ? AND kind IN "
                             "('tasks', 'notes', 'projects', 'areas', 'goals') AND deleted = 0");
        st.bind(1, userId);
        while (st.step())
            bytes += st.text(0).size() + st.text(1).size() + static_cast<std::size_t>(st.integer(2) & 1);
        benchmark::DoNotOptimize(bytes);
    }
};

// The static is built on the first call, so the seeding happens once, before the first timed loop,
// and is torn down at exit.
AnalyticsBench& analyticsBench() {
    static AnalyticsBench bench;
    return bench;
}

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each round: the bare query, the seven pages after a write (cold), and the seven again (warm).
void BM_AnalyticsPagesBesideBareRows(benchmark::State& state) {
    AnalyticsBench& bench = analyticsBench();
    std::vector<double> bare, cold, warm;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bench.bareRows();
        bare.push_back(millisSince(start));

        // The write stays out of both clocks: the library's is paused, and start is taken again
        // only afterwards.
        state.PauseTiming();
        bench.write();
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        if (!bench.pages())
            state.SkipWithError("a statistics page failed");
        cold.push_back(millisSince(start));

        start = std::chrono::steady_clock::now();
        bench.pages();
        warm.push_back(millisSince(start));
    }
    korvella::bench::reportBeside(state, "seven_pages_cold", cold, "bare_rows", bare);
    korvella::bench::reportPercentiles(state, "seven_pages_warm", warm);
}

// A task completion over the same history, as the client sends it (with an Idempotency-Key): the answer's award
// reads the records again to judge the achievements.
void BM_CompletionWithAward(benchmark::State& state) {
    AnalyticsBench& bench = analyticsBench();
    std::vector<double> complete;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = "complete-" + std::to_string(round++);
        bench.client->Post("/tasks", bench.auth, Json{{"id", id}, {"title", id}}.dump(), "application/json");
        // Each completion has its own key, such as bench-complete-3; a repeated key would ask for
        // the earlier answer instead of new work.
        httplib::Headers keyed = bench.auth;
        keyed.emplace("Idempotency-Key", "bench-" + id);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto reply = bench.client->Post("/tasks/" + id + "/complete", keyed, "{}", "application/json");
        complete.push_back(millisSince(start));
        // A missing gamification field reads as null here, so both cases fail. The parsing comes
        // after the sample is taken and does not count in it.
        if (!reply || reply->status != 200 || Json::parse(reply->body)["gamification"].is_null())
            state.SkipWithError("the completion failed or carried no award");
    }
    korvella::bench::reportPercentiles(state, "complete", complete);
}

} // namespace

// The iteration counts are fixed because each round writes to the shared account; a count chosen
// by the library would change how much data is measured.
BENCHMARK(BM_CompletionWithAward)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AnalyticsPagesBesideBareRows)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
