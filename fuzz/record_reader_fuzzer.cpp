// Feeds arbitrary bytes to the record readers and the ISO 8601 reader: every input must either
// read or fail with a ReadError, and whatever reads must write out and read back equal.
//
// Build and run (from the repository root):
//   CXX=clang++ cmake -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELLA_BUILD_FUZZERS=ON \
//       -DKORVELLA_BUILD_TESTS=OFF -DKORVELLA_BUILD_BENCHMARKS=OFF \
//       -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link"
//   cmake --build build/fuzz --target record_reader_fuzzer
//   mkdir -p build/fuzz/corpus && TZ=Europe/Berlin build/fuzz/bin/record_reader_fuzzer -max_total_time=60 \
//       build/fuzz/corpus fuzz/corpus
#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "data/models/task.h"
#include "data/models/user.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace korvella;

namespace {

template <typename R> void roundTrip(const R& record) {
    const R again = R::fromJsonText(record.toJsonText());
    if (!(again == record) || again.hashCode() != record.hashCode())
        std::abort();
    (void)record.toString();
    (void)record.toJson().dump();
}

template <typename R> void readOne(JsonValue root) {
    try {
        roundTrip(R::fromJson(root));
    } catch (const ReadError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const DateTime d = DateTime::parse(text);
        if (!(DateTime::parse(d.toIso8601()) == d))
            std::abort();
    } catch (const ReadError&) {
    }
    try {
        readJsonText(text, [](JsonValue root) {
            readOne<Task>(root);
            readOne<User>(root);
            readOne<AuthResponse>(root);
            readOne<SessionSummary>(root);
            readOne<CreateTaskRequest>(root);
            readOne<SetRecurrenceRequest>(root);
            try {
                for (const Task& t : readRecordList<Task>(root))
                    roundTrip(t);
            } catch (const ReadError&) {
            }
            return 0;
        });
    } catch (const ReadError&) {
    }
    return 0;
}
