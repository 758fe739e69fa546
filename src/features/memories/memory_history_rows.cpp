/*
 * Turns the memories of the history into timeline rows, with dividers between months, and writes
 * the texts that dividers and entries show.
 */
#include "features/memories/memory_history_rows.h"

#include "core/time/date.h"
#include "features/memories/memory_card_texts.h"
#include "features/memories/memory_texts.h"

namespace korvella {

QList<HistoryTimelineRow> historyTimelineRows(const QList<Memory>& items) {
    QList<HistoryTimelineRow> rows;
    // Enough for the longest result, in which each memory brings a divider of its own.
    rows.reserve(items.size() * 2);
    // No key yet differs from any string, even from the empty key of an empty date.
    std::optional<QString> previousKey;
    for (const Memory& memory : items) {
        // "2026-03-14" gives "2026-03", so the days of one month share a key.
        const QString key = memory.localDate().left(7);
        if (key != previousKey) {
            if (const std::optional<Date> date = Date::parse(memory.localDate())) {
                HistoryTimelineRow divider;
                divider.kind = HistoryTimelineRow::Kind::monthDivider;
                divider.month = date->month();
                divider.year = date->year();
                rows.append(std::move(divider));
            }
            previousKey = key;
        }
        HistoryTimelineRow entry;
        entry.memory = memory;
        rows.append(std::move(entry));
    }
    if (!rows.isEmpty()) {
        // Marked once the rows are complete; a list of one row without a divider is both first and
        // last.
        rows.first().first = true;
        if (rows.last().kind == HistoryTimelineRow::Kind::entry)
            rows.last().last = true;
    }
    return rows;
}

QString historyMonthDividerText(int month, qint64 year) {
    const QString name = memoryMonthName(month);
    return ((name.isEmpty() ? QString::number(month) : name) + QLatin1Char(' ') + QString::number(year)).toUpper();
}

QString historyEntryDateText(const QString& localDate) {
    if (const std::optional<Date> date = Date::parse(localDate))
        return memoryDateLabel(*date);
    return localDate;
}

} // namespace korvella
