// Feeds arbitrary bytes to the editor engine's readers: the stored document text, the older delta list and the
// markdown import, and opens a controller on them; editor_document_check.h says what must hold (an abort is a
// finding).
//
// Build and run (from the repository root), as for record_reader_fuzzer:
//   CXX=clang++ cmake -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELLA_BUILD_FUZZERS=ON
//       -DKORVELLA_BUILD_TESTS=OFF -DKORVELLA_BUILD_BENCHMARKS=OFF
//       -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link"
//   cmake --build build/fuzz --target editor_document_fuzzer
//   mkdir -p build/fuzz/editor && build/fuzz/bin/editor_document_fuzzer -max_total_time=600 -max_len=4096
//       -timeout=5 build/fuzz/editor fuzz/corpus/editor_document
#include "editor_document_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korvella::setConsoleLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvella::fuzzing::checkEditorBytes(data, size);
    return 0;
}
