// One item's four link reads on the stand-in (its links, its incoming links, its suggestions and their count) over
// an account of 10,000 tasks and 2,000 notes, each timed beside a GET of one task on the same server in one run,
// so the ratio holds on a busy machine. The item is a person named in 40 notes, with manual links and an alias.
#include "http_util.h"
#include "server_app.h"
#include "support/bench_percentiles.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace korvella::server;

namespace {

constexpr int kLinkBenchTasks = 10000;
constexpr int kLinkBenchNotes = 2000;
constexpr int kLinkBenchPeople = 60;
constexpr int kLinkBenchProjects = 50;

const char* const kCommonWords[] = {"plan",   "review", "call",    "draft",  "send",   "check",   "update",
                                    "book",   "order",  "write",   "fix",    "clean",  "prepare", "meet",
                                    "budget", "report", "invoice", "design", "garden", "travel"};
const char* const kFirstNames[] = {"Ann", "Bob", "Cara", "Dev", "Eli", "Fay", "Gus", "Hana", "Ivo", "Jun"};
const char* const kLastNames[] = {"Lee", "Stone", "Moreau", "Okafor", "Berg", "Silva"};

std::string linkBenchPerson(int i) {
    return std::string(kFirstNames[i % 10]) + " " + kLastNames[(i / 10) % 6];
}

// An export file: tasks over the projects, notes naming people, a few rare words shared between titles.
Json linkBenchFile() {
    Json projects = Json::array();
    for (int i = 0; i < kLinkBenchProjects; ++i)
        projects.push_back(Json{{"id", "p" + std::to_string(i)}, {"name", "Project " + std::to_string(i)}});
    Json people = Json::array();
    for (int i = 0; i < kLinkBenchPeople; ++i)
        people.push_back(Json{{"id", "person" + std::to_string(i)}, {"name", linkBenchPerson(i)}});
    Json tasks = Json::array();
    for (int i = 0; i < kLinkBenchTasks; ++i) {
        const std::string rare = "topic" + std::to_string(i % 4000);
        tasks.push_back(Json{{"id", "t" + std::to_string(i)},
                             {"title", std::string(kCommonWords[i % 20]) + " " + kCommonWords[(i / 20) % 20] + " " +
                                           rare + " " + "item" + std::to_string(i % 3000)},
                             {"description", "Some words about the task"},
                             {"project_id", "p" + std::to_string(i % kLinkBenchProjects)},
                             {"sort_order", i}});
    }
    Json notes = Json::array();
    for (int i = 0; i < kLinkBenchNotes; ++i) {
        // Every 50th note names the measured person; the others name someone else.
        const std::string named = i % 50 == 0 ? linkBenchPerson(0) : linkBenchPerson(1 + i % (kLinkBenchPeople - 1));
        notes.push_back(
            Json{{"id", "n" + std::to_string(i)},
                 {"title", std::string("Notes on ") + kCommonWords[i % 20] + " topic" + std::to_string(i % 4000)},
                 {"content", "Met " + named + " about the " + kCommonWords[(i / 3) % 20] +
                                 ". A paragraph of the note's text, long enough to be a note."},
                 {"project_id", "p" + std::to_string(i % kLinkBenchProjects)}});
    }
    Json links = Json::array();
    for (int i = 0; i < 30; ++i)
        links.push_back(Json{{"id", "link" + std::to_string(i)},
                             {"source_type", "task"},
                             {"source_id", "t" + std::to_string(i * 7)},
                             {"target_type", "person"},
                             {"target_id", "person0"},
                             {"link_type", "related"},
                             {"relation_type", nullptr}});
    return Json{{"format", "korvella-export"}, {"version", 1},
                {"projects", projects},        {"people", people},
                {"tasks", std::move(tasks)},   {"notes", std::move(notes)},
                {"links", std::move(links)}};
}

// One server with the account loaded, shared by every read measured.
struct LinkBenchServer {
    LinkBenchServer() {
        char pattern[] = "/tmp/korvella-links-bench-XXXXXX";
        dir = mkdtemp(pattern);
        ServerOptions options;
        options.dataDir = dir;
        options.port = 0;
        options.quiet = true;
        app = std::make_unique<ServerApp>(options);
        const int port = app->bind();
        thread = std::thread([this] { app->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(120);
        client->set_write_timeout(120);
        client->set_keep_alive(true);
        client->Post(
            "/auth/register",
            Json{{"email", "links@example.test"}, {"password", "bench pass 1"}, {"display_name", "Bench"}}.dump(),
            "application/json");
        const auto login =
            client->Post("/auth/login", Json{{"email", "links@example.test"}, {"password", "bench pass 1"}}.dump(),
                         "application/json");
        token = Json::parse(login->body)["access_token"];
        headers = {{"Authorization", "Bearer " + token}};
        const auto imported = client->Post("/users/me/import", headers, linkBenchFile().dump(), "application/json");
        ok = imported && imported->status == 200;
        client->Post("/aliases/person/person0", headers, Json{{"alias", "Annie"}}.dump(), "application/json");
    }
    ~LinkBenchServer() {
        client.reset();
        app->stop();
        thread.join();
        app.reset();
        std::filesystem::remove_all(dir);
    }

    // Milliseconds of one GET, or -1 when it did not answer 200.
    double timedGet(const std::string& path) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = client->Get(path, headers);
        const auto end = std::chrono::steady_clock::now();
        if (!reply || reply->status != 200)
            return -1;
        return std::chrono::duration<double, std::milli>(end - start).count();
    }

    std::string dir;
    std::unique_ptr<ServerApp> app;
    std::thread thread;
    std::unique_ptr<httplib::Client> client;
    std::string token;
    httplib::Headers headers;
    bool ok = false;
};

LinkBenchServer& linkBenchServer() {
    static LinkBenchServer server;
    return server;
}

// `writeFirst`: each read follows a write of another task (not timed), so it pays for following the change.
void runLinkRead(benchmark::State& state, const std::string& name, const std::string& path, bool writeFirst = false) {
    LinkBenchServer& server = linkBenchServer();
    if (!server.ok) {
        state.SkipWithError("the account could not be loaded");
        return;
    }
    // The first read builds the user's index; it is not what a panel waits for.
    server.timedGet(path);
    std::vector<double> ours;
    std::vector<double> reference;
    int round = 0;
    for (auto _ : state) {
        if (writeFirst)
            server.client->Put("/tasks/t9999", server.headers,
                               Json{{"title", "renamed " + std::to_string(round++)}}.dump(), "application/json");
        const double read = server.timedGet(path);
        const double task = server.timedGet("/tasks/t4242");
        if (read < 0 || task < 0) {
            state.SkipWithError("a read failed");
            return;
        }
        ours.push_back(read);
        reference.push_back(task);
    }
    korvella::bench::reportBeside(state, name, ours, "task_get", reference);
    const double taskP50 = korvella::bench::percentile(reference, 0.5);
    state.counters["p50_ratio"] = taskP50 > 0 ? korvella::bench::percentile(ours, 0.5) / taskP50 : 0;
}

void BM_PersonLinks(benchmark::State& state) {
    runLinkRead(state, "links", "/links/entity/person/person0");
}
void BM_PersonBacklinks(benchmark::State& state) {
    runLinkRead(state, "backlinks", "/links/backlinks/person/person0?limit=20");
}
void BM_PersonSuggestions(benchmark::State& state) {
    runLinkRead(state, "suggestions", "/graph/suggestions?entity_type=person&entity_id=person0");
}
void BM_PersonSuggestionsCount(benchmark::State& state) {
    runLinkRead(state, "count", "/links/suggestions/count?entity_type=person&entity_id=person0");
}
void BM_PersonSuggestionsAfterWrite(benchmark::State& state) {
    runLinkRead(state, "suggestions_after_write", "/graph/suggestions?entity_type=person&entity_id=person0", true);
}
void BM_PersonBacklinksAfterWrite(benchmark::State& state) {
    runLinkRead(state, "backlinks_after_write", "/links/backlinks/person/person0?limit=20", true);
}
// A task in a project of 200 tasks, whose title shares words with others.
void BM_TaskSuggestions(benchmark::State& state) {
    runLinkRead(state, "task_suggestions", "/graph/suggestions?entity_type=task&entity_id=t10");
}
void BM_ProjectLinks(benchmark::State& state) {
    runLinkRead(state, "project_links", "/links/entity/project/p3");
}

} // namespace

BENCHMARK(BM_PersonLinks)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PersonBacklinks)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PersonSuggestions)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PersonSuggestionsCount)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PersonSuggestionsAfterWrite)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PersonBacklinksAfterWrite)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_TaskSuggestions)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ProjectLinks)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_MAIN();
