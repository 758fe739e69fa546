#pragma once
// The texts that date a version in its history and preview.

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "core/time/timezone_service.h"

#include <QString>

namespace korvella {

// How long ago a version was made: "just now" under a minute (a time ahead of `now` included), then "12m ago",
// "5h ago", "3d ago" (whole units, cut down), and from 7 days on the date in the user's zone as 3/7/2025.
QString formatVersionTime(const DateTime& createdAt, const DateTime& now, const TimezoneService& zone);

// A calendar day as "Mar 7, 2025", with English month names whatever the locale.
QString formatVersionDate(Date day);

} // namespace korvella
