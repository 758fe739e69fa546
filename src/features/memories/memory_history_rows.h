#pragma once

#include "data/models/memory.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// One row of the Looking Back timeline: a month divider or a memory's entry.
struct HistoryTimelineRow {
    enum class Kind { monthDivider, entry };
    Kind kind = Kind::entry;
    // Dividers: the month (1 to 12) and the year.
    int month = 0;
    qint64 year = 0;
    bool first = false; // the list's first row
    // Entries: the memory and whether it is the last row.
    std::optional<Memory> memory;
    bool last = false;

    bool operator==(const HistoryTimelineRow&) const = default;
};

// The rows of `items` in their order: a divider opens every run of memories of one month (the first 7 characters
// of `localDate`), so a month that comes back after another gets a divider again; a memory whose date does not
// parse opens no divider of its own.
QList<HistoryTimelineRow> historyTimelineRows(const QList<Memory>& items);

// The month divider's text: "MARCH 2026"; a month outside the table shows its number.
QString historyMonthDividerText(int month, qint64 year);

// The date row of an entry: the weekday and short date of a real `localDate`, else the text as sent.
QString historyEntryDateText(const QString& localDate);

} // namespace korvella
