// Creates over loopback with 8 concurrent clients, with and without Idempotency-Key, measured side by side
// in one run so the ratio holds on a busy machine.
#include "bench_server.h"
#include "crypto.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace korvella::server;

namespace {

// Each round runs createAll twice on one server, first without keys and then with them, so both
// kinds share the machine's load and the growing store. Only the keyed time is reported as the
// iteration time; the unkeyed one serves the rate and the ratio.
constexpr int kClients = 8;
// Each client sends 1000 / 8 = 125; a total that eight does not divide would send fewer than the
// rates below assume.
constexpr int kCreates = 1000;

struct Bench : BenchServer {
    Bench()
        : BenchServer("korvella-server-bench", "bench@example.test") {}

    // Seconds for kCreates creates spread over kClients keep-alive connections.
    double createAll(bool keyed) {
        // An exception must not leave a client thread, so failures are counted here and thrown
        // after the joins.
        std::atomic<int> failures{0};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([this, keyed, &failures] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                // Small requests go out at once instead of waiting to be merged.
                client.set_tcp_nodelay(true);
                for (int i = 0; i < kCreates / kClients; ++i) {
                    httplib::Headers headers = {{"Authorization", "Bearer " + token}};
                    // A fresh random key per request makes each one a new create, not a repeat.
                    if (keyed)
                        headers.emplace("Idempotency-Key", randomHex(16));
                    const auto result = client.Post(
                        "/tasks", headers, R"({"title":"benchmark task","priority":"none"})", "application/json");
                    if (!result || result->status != 201)
                        ++failures;
                }
            });
        }
        for (auto& t : clients)
            t.join();
        if (failures > 0)
            throw std::runtime_error("creates failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_IdempotentCreates(benchmark::State& state) {
    Bench bench;
    double keyed = 0, unkeyed = 0;
    for (auto _ : state) {
        unkeyed += bench.createAll(false);
        const double t = bench.createAll(true);
        keyed += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations()) * kCreates;
    state.counters["keyed_rps"] = n / keyed;
    state.counters["unkeyed_rps"] = n / unkeyed;
    // A ratio of times: 1.2 means the keyed creates took 20% longer.
    state.counters["keyed_over_unkeyed"] = keyed / unkeyed;
    state.SetItemsProcessed(static_cast<int64_t>(n));
}
BENCHMARK(BM_IdempotentCreates)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
