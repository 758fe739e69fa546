#pragma once
// Hashing and comparison steps shared by held JSON and record fields.

#include <cstddef>
#include <cstdint>

namespace korvella {

inline std::size_t hashMix(std::size_t seed, std::size_t value) {
    // 64-bit variant of the usual hash_combine step.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
    return seed;
}

std::size_t hashInteger(std::int64_t value);
// -0.0 hashes as 0.0; other values by their bits.
std::size_t hashReal(double value);
// Equal by bit pattern or by number: 0.0 == -0.0, and a NaN equals itself.
bool realsEqual(double a, double b);

} // namespace korvella
