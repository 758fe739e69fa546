#pragma once

#include "data/models/memory.h"

#include <QString>

#include <optional>

namespace korvella {

// The full English month name of 1 to 12; any other number gives the empty text (never a read past the table).
QString memoryMonthName(qint64 month);

// "March 5" for a `localDate` that is a real yyyy-MM-dd date; any other text unchanged.
QString hideDateLabel(const QString& localDate);

// "2000-MM-DD", the key naming the day in every year; none for a month outside 1 to 12 or a day outside 1 to 31,
// which no request should carry.
std::optional<QString> hiddenDateKey(const HiddenDate& date);

// "March 5"; a month outside the table shows its number ("13 5").
QString hiddenDateLabel(const HiddenDate& date);

} // namespace korvella
