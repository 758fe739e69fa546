#pragma once

#include "core/state/provider.h"
#include "core/time/clock.h"
#include "core/time/date.h"
#include "data/models/task.h"
#include "shared/utils/date_labels.h"

#include <optional>

namespace korvella {

// The task's due day, or none without a due date.
std::optional<Date> taskDueDay(const Task& task, const TimezoneService& zone);
// The calendar day of an instant in the user's zone.
Date localDayOf(const DateTime& instant, const TimezoneService& zone);

// Today's date on the device clock, read at most once per half second.
Date cachedToday(const Clock& clock = Clock::system());

// Whole calendar days from `today` to `day` (negative for past days); daylight-saving
// changes never shift it.
inline std::int64_t calendarDaysBetween(Date today, Date day) {
    return today.daysTo(day);
}
std::int64_t calendarDaysFromToday(Date day, const Clock& clock = Clock::system());
std::int64_t daysFromToday(const DateTime& due, bool allDay, const TimezoneService& zone,
                           const Clock& clock = Clock::system());

// Day predicates against a given today.
bool isOverdue(const Task& task, Date today, const TimezoneService& zone);
bool isDueToday(const Task& task, Date today, const TimezoneService& zone);
bool isDueTomorrow(const Task& task, Date today, const TimezoneService& zone);
// Today up to seven calendar days ahead, inclusive.
bool isDueWithinNext7Days(const Task& task, Date today, const TimezoneService& zone);

namespace detail {
Date buildTodayAnchor(Ref& ref);
}

// Today's date; rebuilt at the next local midnight and whenever someone invalidates it
// (the application coming back to the foreground).
extern const Provider<Date> todayAnchorProvider;

} // namespace korvella
