// An import of 20,000 tasks and 5,000 notes over loopback, beside inserting the same rows in one transaction
// straight into a database of the same schema; measured in one run so the ratio holds on a busy machine.
#include "crypto.h"
#include "database.h"
#include "http_util.h"
#include "server_app.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

using namespace korvella::server;

namespace {

// Both benchmarks store the records importBenchFile builds, one by posting them to a running
// server, the other with plain inserts into a database of its own. Each works in its own folder
// under /tmp and removes it at the end. Every round takes a new user and a new id prefix, so no id
// repeats while the store grows from round to round.
constexpr int kTasks = 20000;
constexpr int kNotes = 5000;

// mkdtemp fills in the name within the array and creates the folder; the caller has to remove it.
std::string importBenchDir() {
    char pattern[] = "/tmp/korvella-import-bench-XXXXXX";
    return mkdtemp(pattern);
}

// A file as an export writes it, with ids no one holds yet.
Json importBenchFile(const std::string& prefix) {
    Json tasks = Json::array();
    Json notes = Json::array();
    // All tasks and notes name this one project, so a file holds 25,001 records in total.
    Json projects = Json::array({Json{{"id", prefix + "-p"}, {"name", "Project"}}});
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(Json{{"id", prefix + "-t" + std::to_string(i)},
                             {"title", "Task number " + std::to_string(i)},
                             {"description", "Some words about the task"},
                             {"priority", i % 4},
                             {"project_id", prefix + "-p"},
                             {"sort_order", i},
                             {"due_date", nullptr}});
    for (int i = 0; i < kNotes; ++i)
        notes.push_back(Json{{"id", prefix + "-n" + std::to_string(i)},
                             {"title", "Note number " + std::to_string(i)},
                             {"content", "A paragraph of the note's text, long enough to be a note."},
                             {"project_id", prefix + "-p"},
                             {"is_pinned", false}});
    return Json{{"format", "korvella-export"},
                {"version", 1},
                {"tasks", std::move(tasks)},
                {"notes", std::move(notes)},
                {"projects", projects}};
}

void BM_ImportOverHttp(benchmark::State& state) {
    const std::string dir = importBenchDir();
    ServerOptions options;
    options.dataDir = dir;
    options.port = 0;
    options.quiet = true;
    auto app = std::make_unique<ServerApp>(options);
    const int port = app->bind();
    // The thread uses app by reference, so app may be reset only after the join below.
    std::thread thread([&app] { app->run(); });
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120);
    client.set_write_timeout(120);
    int round = 0;
    for (auto _ : state) {
        // Registering, signing in and building the body are left out of the time; what is measured
        // is one request, from sending the finished text to receiving the answer.
        state.PauseTiming();
        std::string email = "bench";
        email += std::to_string(round);
        email += "@example.test";
        client.Post("/auth/register",
                    Json{{"email", email}, {"password", "bench pass 1"}, {"display_name", "Bench"}}.dump(),
                    "application/json");
        const auto login =
            client.Post("/auth/login", Json{{"email", email}, {"password", "bench pass 1"}}.dump(), "application/json");
        const std::string token = Json::parse(login->body)["access_token"];
        // Round 0 is the account bench0 with ids such as r0-t0, and round 1 starts again with r1,
        // so an import never meets ids from an earlier one.
        std::string prefix = "r";
        prefix += std::to_string(round++);
        const std::string body = importBenchFile(prefix).dump();
        state.ResumeTiming();
        const auto reply =
            client.Post("/users/me/import", {{"Authorization", "Bearer " + token}}, body, "application/json");
        if (!reply || reply->status != 200)
            state.SkipWithError("import failed");
    }
    app->stop();
    thread.join();
    app.reset();
    std::filesystem::remove_all(dir);
}

void BM_InsertInOneTransaction(benchmark::State& state) {
    const std::string dir = importBenchDir();
    {
        // The inner block closes the database before its folder is removed.
        Database db(dir + "/korvella.db");
        int round = 0;
        for (auto _ : state) {
            state.PauseTiming();
            std::string prefix = "r";
            prefix += std::to_string(round++);
            const std::string user = "user-" + prefix;
            // The user row is written before the transaction and outside the time, so only the
            // records themselves are compared.
            db.prepare("INSERT INTO users (id, email, password_hash, display_name, timezone, created_at, updated_at) "
                       "VALUES (?, ?, 'x', 'Bench', 'UTC', 0, 0)")
                .bind(1, user)
                .bind(2, user + "@example.test")
                .run();
            const Json file = importBenchFile(prefix);
            state.ResumeTiming();
            // The transaction opens after the timer resumes, so its start and its commit both
            // count.
            Transaction tx(db);
            // Prepared once and reset for each row, so the SQL is not compiled 25,001 times.
            auto insert = db.prepare("INSERT INTO entities (kind, id, user_id, version, body, created_at, updated_at) "
                                     "VALUES (?, ?, ?, 1, ?, 0, 0)");
            // The project goes in before the tasks and notes that refer to it.
            for (const char* kind : {"projects", "tasks", "notes"}) {
                for (Json record : file[kind]) {
                    // The id has a column of its own and is taken out of the body. The loop copies
                    // each record because erase changes it, and that copy and the dump are part of
                    // the measured time.
                    const std::string id = record["id"];
                    record.erase("id");
                    insert.reset().bind(1, kind).bind(2, id).bind(3, user).bind(4, record.dump()).run();
                }
            }
            tx.commit();
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace

// Both run five rounds, so the two stores take in the same files at the same pace.
BENCHMARK(BM_ImportOverHttp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
