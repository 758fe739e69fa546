// A large account (20,000 tasks, 2,000 notes of 1-5 KB, seeded through POST /__test/seed): the resident memory
// after 1,000 list reads from 8 clients, and the time of a task delete. The process caps its allocator arenas
// first, as korvella-server's main does.
#include "bench_server.h"
#include "memory_release.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

using namespace korvella::server;

namespace {

// Each benchmark builds a LargeAccount, which starts a server in this process and fills it with
// one seed request. The first lets eight readers share 1,000 list requests while a sampler thread
// watches the process's memory, and reports it before, during and after. The second lists 200 task
// ids and times 150 deletes one by one. As server and clients share the process, the memory
// figures include both.
constexpr int kTasks = 20'000;
constexpr int kReaders = 8;
constexpr int kReads = 1'000;

// VmRSS of this process in megabytes.
double residentMegabytes() {
    // The kernel gives the value in kB, so a line with 204800 becomes 200. Where the file or the
    // line is missing, the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The account seeded once the server is up.
struct LargeAccount : BenchServer {
    // The last argument turns on the test routes that the seed request needs. The base is complete
    // by then, so the port is known, and if the seeding throws, the base's destructor still stops
    // the server.
    LargeAccount()
        : BenchServer("korvella-large-bench", "large@example.test", true) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(300);
        const Json seed = {{"email", "large@example.test"}, {"tasks", kTasks},       {"notes", 2000},
                           {"due_today_percent", 20},       {"overdue_percent", 20}, {"note_bytes_min", 1000},
                           {"note_bytes_max", 5000},        {"projects", 20},        {"tags", 10}};
        const auto seeded = client.Post("/__test/seed", seed.dump(), "application/json");
        if (!seeded || seeded->status != 201)
            throw std::runtime_error("seed failed");
    }
};

void BM_ListReadsResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        LargeAccount account;
        // The baseline is taken after seeding, so the growth reported below comes from the reads
        // alone.
        const double seeded = residentMegabytes();
        const char* const paths[] = {"/tasks", "/notes", "/sync/changes?since=0&limit=1000", "/tasks?status=active"};
        std::atomic<int> next{0};
        std::atomic<int> failures{0};
        // Only the sampler writes this while it runs, and it is read after the sampler's join, so
        // a plain double is enough. Peaks shorter than the 50 ms between samples can be missed.
        double peak = seeded;
        std::atomic<bool> reading{true};
        std::thread sampler([&] {
            while (reading) {
                peak = std::max(peak, residentMegabytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r)
            readers.emplace_back([&] {
                httplib::Client client("127.0.0.1", account.port);
                client.set_keep_alive(true);
                client.set_read_timeout(300);
                // The readers draw from one counter, so together they make exactly 1,000 reads,
                // 250 for each path, however fast each of them is.
                for (int i = next++; i < kReads; i = next++) {
                    const auto answer = client.Get(paths[i % 4], account.auth());
                    if (!answer || answer->status != 200)
                        ++failures;
                }
            });
        for (auto& reader : readers)
            reader.join();
        // The sampler ends only once this is cleared. It is joined before the throw below, because
        // destroying a thread that is still joinable ends the process.
        reading = false;
        sampler.join();
        if (failures > 0)
            throw std::runtime_error("reads failed");
        const double after = residentMegabytes();
        state.counters["rss_seeded_mb"] = seeded;
        state.counters["rss_peak_mb"] = peak;
        state.counters["rss_after_reads_mb"] = after;
        state.counters["rss_growth_mb"] = after - seeded;
    }
}
BENCHMARK(BM_ListReadsResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

// Every third task deleted has two subtasks, which the delete makes top-level.
void BM_TaskDeleteAtTwentyThousand(benchmark::State& state) {
    LargeAccount account;
    httplib::Client client("127.0.0.1", account.port);
    client.set_keep_alive(true);
    client.set_read_timeout(300);
    // 200 ids are enough for the 150 iterations registered below; if fewer came back, at() would
    // throw.
    const auto listed = client.Get("/tasks?limit=200", account.auth());
    if (!listed || listed->status != 200)
        throw std::runtime_error("list failed");
    std::vector<std::string> ids;
    const Json tasks = Json::parse(listed->body)["tasks"];
    for (const Json& task : tasks)
        ids.push_back(task["id"]);
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string& id = ids.at(n);
        // True for n = 0, 3, 6 and so on, 50 of the 150 deletes. The subtasks are created with the
        // timer paused, so only the delete is timed.
        if (n++ % 3 == 0) {
            state.PauseTiming();
            for (int k = 0; k < 2; ++k)
                client.Post("/tasks", account.auth(), Json{{"title", "sub"}, {"parent_id", id}}.dump(),
                            "application/json");
            state.ResumeTiming();
        }
        const auto deleted = client.Delete("/tasks/" + id, account.auth());
        if (!deleted || deleted->status != 204)
            throw std::runtime_error("delete failed");
    }
}
BENCHMARK(BM_TaskDeleteAtTwentyThousand)->Iterations(150)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of using the library's macro so that the arena limit is set before a server
// or reader thread exists.
int main(int argc, char** argv) {
    limitAllocatorArenas();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
