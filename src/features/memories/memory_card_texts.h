#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/memory.h"

#include <QList>
#include <QString>

namespace korvella {

class TimezoneService;

// "1 YEAR AGO", otherwise the number followed by " YEARS AGO".
QString yearsAgoLabel(qint64 years);

// Where a memory comes from, in capitals: "ON THIS DAY · 2 YEARS AGO", "AROUND THIS TIME LAST YEAR",
// "THIS WEEK LAST YEAR", "6 MONTHS AGO" (always plural).
QString memoryTierLabel(const Memory& memory);

// "Mon" to "Sun" for 1 (Monday) to 7; any other number gives the empty text.
QString memoryWeekdayAbbreviation(int weekdayNumber);

// "Wed, Mar 5, 2025".
QString memoryDateLabel(Date date);

// What assistive technology reads for a memory's headline block: "Looking Back, Wed, Mar 5, 2025: on this day ,
// 2 years ago. <headline>"; the date only when `localDate` is a real date. The body is left out.
QString memorySpokenSummary(const Memory& memory);

// The glyph of a source or hidden item by its entity type ("note", "task", "goal", anything else), and whether it
// is drawn mirrored in right-to-left text.
char32_t memoryKindIcon(const QString& entityType);
bool memoryKindIconMirrored(const QString& entityType);

// The reasons of a negative rating in the order they are offered, and their labels.
const QList<MemoryFeedbackReason>& memoryFeedbackReasonsInOrder();
QString memoryFeedbackReasonLabel(MemoryFeedbackReason reason);

// A source item's date in the user's zone: "Mar 5, 2025".
QString memorySourceDateText(const DateTime& occurredAt, const TimezoneService& zone);

} // namespace korvella
