// Reading and writing a 10,000-task list (about 7.5 MB) through core/json and the records,
// side by side with nlohmann::ordered_json and QJsonDocument on the same bytes. Ratios are
// printed at the end of the run.
//
//   build/rel/bin/json_benchmark [--benchmark_min_time=0.5]
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "data/models/task.h"

#include <QByteArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace korvella;

namespace {

// Builds one large JSON text in memory and times several ways of reading and writing it. The
// benchmarks all work from that text, which is made on first use and then kept; the encoding ones
// first turn it into tasks or a tree, before their timed loops start. main builds the text and
// warms up the reader before the library takes over, so neither cost lands in a result.
// RatioReporter collects the times under the benchmark names while they run, and main then divides
// pairs of them.
std::string makeFixture() {
    std::mt19937_64 rng(42);
    // Gives 0 to n - 1, so pick(8) is a valid index into the eight words. n must be above zero.
    // The draws share one generator, so adding or removing one changes the data that follows it.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto stamp = [&](int day) {
        // Callers pass a day from 0 to 299, so the day argument runs from 1 to 300 while the month
        // stays at 1; DateTime::utc is left to carry a day past 31 into a later month.
        return DateTime::utc(2024, 1, 1 + day, pick(24), pick(60), pick(60), pick(4) == 0 ? pick(1000000) : 0);
    };
    // The last two words hold letters outside ASCII, so the text also exercises multi-byte UTF-8.
    const QString words[] = {QStringLiteral("plan"),   QStringLiteral("review"),    QStringLiteral("call"),
                             QStringLiteral("draft"),  QStringLiteral("ship"),      QStringLiteral("fix"),
                             QStringLiteral("écrire"), QStringLiteral("Ünterlagen")};
    JsonWriter w(8 << 20);
    w.beginArray();
    for (int i = 0; i < 10000; ++i) {
        QString description;
        const int length = 2 + pick(8);
        for (int k = 0; k < length; ++k)
            description += words[pick(8)] + QLatin1Char(' ');
        QList<qint64> offsets;
        // Gives zero to two offsets, each 0, 60 or 120. The list may be empty or hold the same
        // value twice.
        for (int k = pick(3); k > 0; --k)
            offsets.append(pick(3) * 60);
        // Drawn once, so the flag and the three recurrence fields agree: about one task in five
        // has them all, the others have none.
        const bool recurring = pick(5) == 0;
        // Initialisers in braces run in the order written, which fixes the order of the draws. The
        // id pads i to twelve digits, so 7 ends in 000000000007. The delta is JSON put together by
        // hand, which works because no word contains a quote or a backslash.
        const Task task({
            .id = QStringLiteral("5f0c6e2a-8d1b-4c3e-9a7f-%1").arg(i, 12, 10, QLatin1Char('0')),
            .title = words[pick(8)] + QStringLiteral(" task number ") + QString::number(i),
            .description = description,
            .descriptionDelta = QStringLiteral("[{\"insert\":\"") + description + QStringLiteral("\\n\"}]"),
            .dueDate = pick(2) ? std::optional(stamp(pick(300))) : std::nullopt,
            .hasDueTime = pick(2) == 0,
            .durationMinutes = pick(3) ? std::optional<qint64>(15 * pick(8)) : std::nullopt,
            .priority = static_cast<TaskPriority>(pick(4)),
            .areaId = QStringLiteral("area-%1").arg(pick(10)),
            .projectId = pick(2) ? std::optional(QStringLiteral("project-%1").arg(pick(50))) : std::nullopt,
            .sortOrder = i,
            .createdAt = stamp(pick(300)),
            .updatedAt = stamp(pick(300)),
            .completedAt = pick(4) == 0 ? std::optional(stamp(pick(300))) : std::nullopt,
            .reminderOffsets = offsets,
            .isRecurring = recurring,
            .recurrenceFrequency = recurring ? std::optional(RecurrenceFrequency::weekly) : std::nullopt,
            .recurrenceInterval = recurring ? std::optional<qint64>(1) : std::nullopt,
            .recurrenceWeekdays = recurring ? std::optional(QList<qint64>{0, 2, 4}) : std::nullopt,
            .version = 1 + pick(20),
        });
        task.writeJson(w);
    }
    w.endArray();
    return w.take();
}

const std::string& fixture() {
    static const std::string bytes = makeFixture();
    return bytes;
}

const QByteArray& fixtureBytes() {
    // fromRawData points at the string's bytes without copying them. That holds because the string
    // is a static constant that lives as long as this array.
    static const QByteArray bytes = QByteArray::fromRawData(fixture().data(), static_cast<qsizetype>(fixture().size()));
    return bytes;
}

// Touches every member so the walk cannot be optimised away.
std::size_t walk(JsonValue value) {
    // Adds up a number that depends on the whole tree. For {"a":[1,null]} the key gives 1, the
    // integer 1 gives its lowest bit, 1, and the null gives 1, so the result is 3.
    switch (value.kind()) {
    case JsonValue::Kind::Object: {
        std::size_t n = 0;
        value.asObject().forEachMember([&](std::string_view key, JsonValue v) { n += key.size() + walk(v); });
        return n;
    }
    case JsonValue::Kind::Array: {
        std::size_t n = 0;
        value.asArray().forEachElement([&](std::size_t, JsonValue v) { n += walk(v); });
        return n;
    }
    case JsonValue::Kind::String:
        return value.asStringView().size();
    case JsonValue::Kind::Integer:
    case JsonValue::Kind::Real:
        return static_cast<std::size_t>(value.asReal()) & 1;
    case JsonValue::Kind::Boolean:
        return value.asBool();
    case JsonValue::Kind::Null:
        return 1;
    }
    return 0;
}

void BM_WalkCoreJson(benchmark::State& state) {
    // The walk runs inside the callback, so this time covers reading every value, while the two
    // parse benchmarks below only build their trees.
    for (auto _ : state)
        benchmark::DoNotOptimize(readJsonText(fixture(), [](JsonValue root) { return walk(root); }));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture().size()));
}

void BM_ParseOrderedJson(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(fixture()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture().size()));
}

void BM_ParseQJsonDocument(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(fixtureBytes()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture().size()));
}

void BM_DecodeTasks(benchmark::State& state) {
    for (auto _ : state) {
        // The records are built inside the callback and the list is dropped at the end of each
        // pass, so freeing it is timed too.
        const QList<Task> tasks = readJsonText(fixture(), [](JsonValue root) { return readRecordList<Task>(root); });
        benchmark::DoNotOptimize(tasks.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture().size()));
}

const QList<Task>& decodedTasks() {
    static const QList<Task> tasks = readJsonText(fixture(), [](JsonValue root) { return readRecordList<Task>(root); });
    return tasks;
}

void BM_EncodeTasks(benchmark::State& state) {
    // Fetched before the loop, so the decoding that fills the static list is not timed.
    const QList<Task>& tasks = decodedTasks();
    for (auto _ : state) {
        // A new writer for each pass, so its allocation counts as part of encoding.
        JsonWriter w(fixture().size() + 4096);
        w.beginArray();
        for (const Task& t : tasks)
            t.writeJson(w);
        w.endArray();
        benchmark::DoNotOptimize(w.text().size());
    }
}

void BM_DumpOrderedJson(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // being static, the tree is parsed only once.
    static const Json tree = Json::parse(fixture());
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.dump().size());
}

// main looks the times up by these names, so a rename must be made there too. The units must also
// match, since the stored times are in each benchmark's own unit.
BENCHMARK(BM_WalkCoreJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOrderedJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseQJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpOrderedJson)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratios come from this one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Means and other aggregates are skipped. With repetitions, the last run of a name
        // replaces the earlier ones.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints nothing when either benchmark was filtered out of the run. With 60 ms for slow and 5
    // ms for fast, r is 12.0, which meets a goal of 10.
    void ratio(const char* what, const char* slow, const char* fast, double goal) {
        if (!times.count(slow) || !times.count(fast))
            return;
        const double r = times[slow] / times[fast];
        std::printf("%-44s %6.1fx (goal >= %.1fx) %s\n", what, r, goal, r >= goal ? "met" : "NOT met");
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("fixture: %zu bytes, 10000 tasks\n", fixture().size());
    // Size this thread's parser once, so no benchmark pays for its first allocation.
    readJsonText(fixture(), [](JsonValue) { return 0; });
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("walk: ordered_json parse / core reader", "BM_ParseOrderedJson", "BM_WalkCoreJson", 10);
    reporter.ratio("walk: QJsonDocument parse / core reader", "BM_ParseQJsonDocument", "BM_WalkCoreJson", 3);
    reporter.ratio("decode: ordered_json parse / Task records", "BM_ParseOrderedJson", "BM_DecodeTasks", 5);
    reporter.ratio("decode: QJsonDocument parse / Task records", "BM_ParseQJsonDocument", "BM_DecodeTasks", 1.5);
    reporter.ratio("encode: ordered_json dump / Task writer", "BM_DumpOrderedJson", "BM_EncodeTasks", 1);
    benchmark::Shutdown();
    return 0;
}
