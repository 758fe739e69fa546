#pragma once

#include "core/time/date.h"

#include <QHashFunctions>

#include <cstddef>

namespace korvella {

// Dates as keys of hashed containers and provider families.
inline size_t qHash(Date date, size_t seed = 0) {
    return ::qHash(date.daysSinceEpoch(), seed);
}

} // namespace korvella
