// Feeds arbitrary bytes to the quick-add reader and its date phrases, read as UTF-8 and as raw UTF-16, at a fixed
// "now" and zone; quick_add_check.h says what must hold (an abort is a finding).
//
// Build and run (from the repository root), as for record_reader_fuzzer:
//   CXX=clang++ cmake -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELLA_BUILD_FUZZERS=ON
//       -DKORVELLA_BUILD_TESTS=OFF -DKORVELLA_BUILD_BENCHMARKS=OFF
//       -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link"
//   cmake --build build/fuzz --target quick_add_fuzzer
//   mkdir -p build/fuzz/quick_add && build/fuzz/bin/quick_add_fuzzer -max_total_time=600 -max_len=512
//       build/fuzz/quick_add fuzz/corpus/quick_add
#include "quick_add_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvella::fuzzing::checkQuickAddBytes(data, size);
    return 0;
}
