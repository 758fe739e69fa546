// One write of the calendar range cache holding 32 full ranges (40 events each), beside plain serialisation of
// the same 32 lists, and beside storing those bytes under one preference: the write replaces one range and
// stores the whole value, so the last figure is its floor. The ratios are printed at the end of the run.
//
//   build/rel/bin/calendar_cache_benchmark [--benchmark_min_time=0.5]
#include "core/json/json_writer.h"
#include "core/storage/preferences_store.h"
#include "core/time/clock.h"
#include "data/repositories/google_calendar_repository.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace korvella;

namespace {

constexpr int kRanges = 32;
constexpr int kEventsPerRange = 40;

GoogleCalendarEvent benchEvent(int range, int n) {
    const DateTime start = DateTime::utc(2025, 3, 1).addSeconds(qint64(range) * 7 * 86400 + qint64(n) * 3 * 3600);
    const auto attendee = [](const QString& who, const char* status) {
        return GoogleEventAttendee(GoogleEventAttendee::Fields{
            .email = who + QStringLiteral("@example.org"), .displayName = who, .responseStatus = status});
    };
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = QStringLiteral("evt%1r%2_20250301T090000Z").arg(n).arg(range),
        .status = "confirmed",
        .htmlLink = QStringLiteral("https://calendar.example/event?eid=%1").arg(n),
        .summary = QStringLiteral("Weekly planning %1").arg(n),
        .description = QStringLiteral("Agenda: review the board, pick the next items, notes in the shared doc."),
        .location = "Room 4.12",
        .start = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = start.toIso8601(), .timeZone = "UTC"}),
        .end = GoogleEventDateTime(
            GoogleEventDateTime::Fields{.dateTime = start.addSeconds(3600).toIso8601(), .timeZone = "UTC"}),
        .recurringEventId = QStringLiteral("evt%1").arg(n),
        .attendees = QList<GoogleEventAttendee>{attendee("ana", "accepted"), attendee("ben", "needsAction"),
                                                attendee("chloe", "declined")},
        .organizer = GoogleEventOrganizer(GoogleEventOrganizer::Fields{.email = "ana@example.org"}),
        .calendarColor = "#D99C3B",
        .colorOverridden = true});
}

struct BenchRanges {
    BenchRanges() {
        for (int r = 0; r < kRanges; ++r) {
            starts.append(DateTime::utc(2025, 3, 1).addSeconds(qint64(r) * 7 * 86400));
            QList<GoogleCalendarEvent> events;
            for (int n = 0; n < kEventsPerRange; ++n)
                events.append(benchEvent(r, n));
            lists.append(events);
        }
    }
    DateTime end(int r) const { return starts[r].addSeconds(7 * 86400); }

    QList<DateTime> starts;
    QList<QList<GoogleCalendarEvent>> lists;
};

const BenchRanges& benchRanges() {
    static const BenchRanges ranges;
    return ranges;
}

std::string plainText(const BenchRanges& ranges) {
    JsonWriter w;
    w.beginArray();
    for (const auto& list : ranges.lists) {
        w.beginArray();
        for (const GoogleCalendarEvent& event : list)
            event.writeJson(w);
        w.endArray();
    }
    w.endArray();
    return w.take();
}

// Replaces one of the 32 stored ranges with a list of the same size, as a refresh does.
void cacheWriteOf32Ranges(benchmark::State& state) {
    const BenchRanges& ranges = benchRanges();
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    ManualClock clock(DateTime::utc(2025, 3, 1));
    CalendarEventCache cache(&store, &clock);
    for (int r = 0; r < kRanges; ++r) {
        clock.advanceSeconds(1);
        cache.write(ranges.starts[r], ranges.end(r), ranges.lists[r]);
    }
    int next = 0;
    for (auto _ : state) {
        clock.advanceSeconds(1);
        cache.write(ranges.starts[next], ranges.end(next), ranges.lists[next]);
        next = (next + 1) % kRanges;
    }
    state.counters["stored_bytes"] = double(store.getString(kCalendarEventCacheKey)->size());
}

// The same 32 lists written as JSON text, nothing stored.
void plainSerialisationOf32Lists(benchmark::State& state) {
    const BenchRanges& ranges = benchRanges();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = plainText(ranges);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}

// The same text, serialised and stored under one preference.
void plainSerialisationStored(benchmark::State& state) {
    const BenchRanges& ranges = benchRanges();
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    for (auto _ : state) {
        const std::string text = plainText(ranges);
        store.setString(QStringLiteral("plain_lists"), QString::fromStdString(text));
    }
}

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                means[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> means;
    std::map<std::string, double> cpu;
};

} // namespace

BENCHMARK(cacheWriteOf32Ranges)->Unit(benchmark::kMillisecond);
BENCHMARK(plainSerialisationOf32Lists)->Unit(benchmark::kMillisecond);
BENCHMARK(plainSerialisationStored)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Wall time includes the store's file replacement on disk; processor time leaves the disk's wait out.
    for (const bool wall : {true, false}) {
        const auto& figures = wall ? reporter.means : reporter.cpu;
        const auto at = [&figures](const char* name) {
            const auto it = figures.find(name);
            return it == figures.end() ? 0.0 : it->second;
        };
        const double cache = at("cacheWriteOf32Ranges");
        const double plain = at("plainSerialisationOf32Lists");
        const double stored = at("plainSerialisationStored");
        const char* kind = wall ? "wall" : "cpu";
        if (cache > 0 && plain > 0)
            std::printf("%s: cache write / plain serialisation: %.2fx (goal: under 1.5x)\n", kind, cache / plain);
        if (cache > 0 && stored > 0)
            std::printf("%s: cache write / plain serialisation stored: %.2fx\n", kind, cache / stored);
    }
    benchmark::Shutdown();
    return 0;
}
