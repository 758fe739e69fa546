#pragma once

#include <QStringView>

#include <cstdint>

namespace korvella {

// A small deterministic generator (splitmix64): the same seed gives the same numbers on every
// platform and build, so a graph always gets the same layout.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed)
        : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double nextDouble() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

// A fixed 64-bit hash of a node key (FNV-1a over its UTF-16 code units). Unlike qHash it does not
// change with the process's hash seed, so the collision directions are the same on every run.
inline std::uint64_t layoutKeyHash(QStringView key) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const auto unit = key[i].unicode();
        h = (h ^ (unit & 0xFFu)) * 0x100000001B3ULL;
        h = (h ^ (unit >> 8)) * 0x100000001B3ULL;
    }
    return h;
}

// The seed of the random direction that separates two coincident nodes in the collision pass of
// step `iteration`.
constexpr std::uint64_t layoutPairSeed(std::uint64_t hashA, std::uint64_t hashB, int iteration) {
    return hashA ^ (hashB + static_cast<std::uint64_t>(iteration));
}

} // namespace korvella
