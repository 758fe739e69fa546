// Feeds arbitrary bytes to the server's body reader and the member checks of every entity kind; see
// server_body_check.h for what must hold.
//
// Build and run (from the repository root), as for record_reader_fuzzer:
//   CXX=clang++ cmake -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELLA_BUILD_FUZZERS=ON \
//       -DKORVELLA_BUILD_TESTS=OFF -DKORVELLA_BUILD_BENCHMARKS=OFF \
//       -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link"
//   cmake --build build/fuzz --target server_body_fuzzer
//   mkdir -p build/fuzz/server_corpus && build/fuzz/bin/server_body_fuzzer -max_total_time=60 \
//       build/fuzz/server_corpus fuzz/corpus/server_body
// New findings worth keeping go into fuzz/corpus/server_body, which the server tests replay.
#include "server_body_check.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvella::server::fuzzing::checkServerBody(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
