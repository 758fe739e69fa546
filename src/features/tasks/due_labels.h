#pragma once

#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "core/time/timezone_service.h"

#include <QColor>
#include <QString>

namespace korvella {

// Overdue red of due labels and dots.
inline const QColor kOverdueRed{0xB0, 0x43, 0x2A};

// "Overdue", "Today 3PM", "Tomorrow 9:05AM", "In 3 days", a weekday ("Fri 12PM") or "Mar 5".
QString formatDueLabel(const DateTime& due, bool hasDueTime, const Clock& clock, const TimezoneService& zone);
// Overdue red when the due day is before today, otherwise `fallback`; a task due today is never red.
QColor dueChipColor(const DateTime& due, bool hasDueTime, const QColor& fallback, const Clock& clock,
                    const TimezoneService& zone);

// One line of plain text from a description's markdown (links, emphasis, headings, quotes and list marks removed).
QString markdownToPlainPreview(const QString& markdown);
// The one-line preview of a stored description: its markdown removed and its mention links shown as
// [[Plan]], #tag or @name.
QString plainDescriptionPreview(const QString& description);

} // namespace korvella
