#pragma once

#include "core/time/timezone_service.h"

namespace korvella::test {

// A zone service that was never initialised, so it reads times in the process's own zone
// (the one ScopedLocalZone sets).
inline const TimezoneService& machineZone() {
    static const TimezoneService zone([] { return QString(); });
    return zone;
}

} // namespace korvella::test
