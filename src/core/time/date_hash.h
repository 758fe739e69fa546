#pragma once

#include "core/time/date.h"

#include <QHashFunctions>

#include <cstddef>

namespace korvella {

// For hashed containers and provider families keyed by a date.
inline std::size_t qHash(Date date, std::size_t seed = 0) noexcept {
    return ::qHash(date.daysSinceEpoch(), seed);
}

} // namespace korvella
