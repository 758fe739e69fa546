// One change fanning out to 10,000 listened family members through a chain of
// five derived providers, against a hand-written loop doing the same work. The
// ratio of the two (and the time per notified listener) is the figure to watch.
#include "core/state/state.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace korvella {
namespace {

constexpr int kMembers = 10'000;

const auto sourceProvider = StateProvider<int>([](Ref&) { return 0; });
const auto step1 = Provider<int>([](Ref& ref) { return ref.watch(sourceProvider) + 1; });
const auto step2 = Provider<int>([](Ref& ref) { return ref.watch(step1) * 3; });
const auto step3 = Provider<int>([](Ref& ref) { return ref.watch(step2) - 2; });
const auto step4 = Provider<int>([](Ref& ref) { return ref.watch(step3) ^ 0x55; });
const auto step5 = Provider<int>([](Ref& ref) { return ref.watch(step4) + 7; });
const auto memberProvider = Provider<int>::family<int>([](Ref& ref, int key) { return ref.watch(step5) + key; });

void containerFanOut(benchmark::State& state) {
    ProviderContainer container;
    long long sum = 0;
    std::vector<Subscription> subs;
    subs.reserve(kMembers);
    for (int i = 0; i < kMembers; ++i)
        subs.push_back(container.listen(memberProvider(i), [&sum](int v) { sum += v; }));
    auto& source = container.read(sourceProvider.notifier());
    int next = 0;
    for (auto _ : state) {
        source.setState(++next);
        QCoreApplication::sendPostedEvents(); // the turn that flushes
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_listener"] = benchmark::Counter(double(state.iterations()) * kMembers,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same work written by hand: the chain once, then every member and its listener.
void handWrittenFanOut(benchmark::State& state) {
    long long sum = 0;
    std::vector<std::function<void(int)>> listeners;
    std::vector<int> values(kMembers);
    listeners.reserve(kMembers);
    for (int i = 0; i < kMembers; ++i)
        listeners.emplace_back([&sum](int v) { sum += v; });
    int next = 0;
    for (auto _ : state) {
        const int chained = ((((++next + 1) * 3) - 2) ^ 0x55) + 7;
        for (int i = 0; i < kMembers; ++i) {
            const int v = chained + i;
            if (values[i] == v)
                continue;
            values[i] = v;
            listeners[i](v);
        }
        benchmark::DoNotOptimize(values.data());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_listener"] = benchmark::Counter(double(state.iterations()) * kMembers,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(containerFanOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(handWrittenFanOut)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
