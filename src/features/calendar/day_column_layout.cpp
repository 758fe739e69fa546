/*
 * Turns calendar events and tasks into the blocks of one day's column, along with the time texts
 * for them. dayColumnItems drives the work: it cuts each item to the day with daySegment or
 * markerMinute, passes all the resulting spans to layoutOverlaps, and stores the slots back on the
 * items. blockRect and markerRect then turn a segment and its slot into coordinates. The functions
 * share no state, and positions and texts depend on the zone passed in, so callers must use one
 * zone for both.
 */
#include "features/calendar/day_column_layout.h"

#include "core/time/civil.h"
#include "features/calendar/calendar_time_format.h"

#include <algorithm>
#include <numeric>

namespace korvella {

namespace {

// Minutes of wall-clock time in `zone` since 1970-01-01 00:00 of that clock. Placement works on wall time,
// so an item at 14:00 sits at the 14:00 line on a day the clocks change too.
std::int64_t wallMinute(const DateTime& instant, const TimezoneService& zone) {
    // Seconds are dropped, so placement is by whole minute. 1970-01-02 01:30 gives 1 * 1440 + 90 =
    // 1530.
    const DateTime::Wall wall = toZonedLocal(instant, zone).wall();
    return civil::daysFromCivil(wall.year, wall.month, wall.day) * kMinutesPerDay + wall.hour * 60 + wall.minute;
}

// Same scale as wallMinute, so subtracting the two gives a minute of the day.
std::int64_t dayStartMinute(Date day) {
    return day.daysSinceEpoch() * kMinutesPerDay;
}

// On equal starts the longer span comes first and so gets the column further left. Spans equal in
// both compare as neither before the other, which lets stable_sort keep their input order.
bool layoutBefore(const LayoutSpan& a, const LayoutSpan& b) {
    if (a.start != b.start)
        return a.start < b.start;
    return a.length > b.length;
}

} // namespace

std::optional<DaySegment> daySegment(Date day, const DateTime& start, const DateTime& end,
                                     const TimezoneService& zone) {
    const std::int64_t dayStart = dayStartMinute(day);
    const std::int64_t dayEnd = dayStartMinute(day.addDays(1));
    const std::int64_t s = wallMinute(start, zone);
    const std::int64_t e = wallMinute(end, zone);
    // The range is half open: an item ending exactly at midnight has no part on the day that
    // begins there.
    if (!(s < dayEnd && e > dayStart))
        return std::nullopt;
    // Cuts the item at the day's edges. One from 23:00 to 01:00 gives 1380..1440 on its first day
    // and 0..60 on the next.
    const std::int64_t startMinute = s < dayStart ? 0 : s - dayStart;
    const std::int64_t endMinute = e > dayEnd ? kMinutesPerDay : e - dayStart;
    const int from = int(std::clamp<std::int64_t>(startMinute, 0, kMinutesPerDay));
    const int to = int(std::clamp<std::int64_t>(endMinute, 0, kMinutesPerDay));
    // An item of zero length inside the day passes the overlap test above and is dropped here,
    // which keeps startMinute < endMinute for every segment returned.
    if (from >= to)
        return std::nullopt;
    return DaySegment{from, to};
}

// The upper limit is 1439, not 1440, so a marker starts inside the day. Its segment may still run
// past midnight: due at 23:50 it covers 1430..1445.
int markerMinute(Date day, const DateTime& due, const TimezoneService& zone) {
    const std::int64_t minute = wallMinute(due, zone) - dayStartMinute(day);
    return int(std::clamp<std::int64_t>(minute, 0, kMinutesPerDay - 1));
}

// Works in three steps: sort, gather a chain of overlapping spans, then fill sub-columns from the
// left. With 540..600, 570..630 and 600..660, the second joins through the first and the third
// through the second. They get columns 0, 1 and 0, each with a column count of 2, because the
// first column is free again at 600.
QList<ColumnSlot> layoutOverlaps(const QList<LayoutSpan>& spans) {
    QList<ColumnSlot> result(spans.size());
    if (spans.isEmpty())
        return result;
    // Indexes are sorted instead of spans, so each slot can be written back at its span's input
    // position.
    QList<qsizetype> order(spans.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return layoutBefore(spans[a], spans[b]); });

    QList<bool> placed(spans.size(), false);
    for (const qsizetype first : order) {
        if (placed[first])
            continue;
        placed[first] = true;
        QList<qsizetype> group{first};
        int groupEnd = spans[first].start + spans[first].length;
        // One pass over the order: a span joins when it starts before the group's end so far.
        for (const qsizetype candidate : order) {
            // One pass is enough because starts ascend: once a candidate starts at or after
            // groupEnd, so does every later one, and nothing can extend the group any more.
            if (placed[candidate] || spans[candidate].start >= groupEnd)
                continue;
            placed[candidate] = true;
            group.append(candidate);
            groupEnd = std::max(groupEnd, spans[candidate].start + spans[candidate].length);
        }
        std::stable_sort(group.begin(), group.end(),
                         [&](qsizetype a, qsizetype b) { return layoutBefore(spans[a], spans[b]); });
        QList<int> columnEnds;
        QList<int> columns(group.size());
        for (qsizetype i = 0; i < group.size(); ++i) {
            const LayoutSpan& span = spans[group[i]];
            // columnEnds holds the end of the last span in each sub-column. The test is <=, so a
            // span may start exactly where another ends.
            const auto free = std::find_if(columnEnds.begin(), columnEnds.end(),
                                           [&](int columnEnd) { return columnEnd <= span.start; });
            if (free == columnEnds.end()) {
                columns[i] = int(columnEnds.size());
                columnEnds.append(span.start + span.length);
            } else {
                columns[i] = int(free - columnEnds.begin());
                *free = span.start + span.length;
            }
        }
        // The column count is known only once the whole group is placed, hence the second loop. It
        // gives the group's members equal widths.
        for (qsizetype i = 0; i < group.size(); ++i)
            result[group[i]] = ColumnSlot{columns[i], int(columnEnds.size())};
    }
    return result;
}

// Leaves 2 units free at each side of the column. With width 104, column 1 of 2 starts at 100 / 2
// + 2 = 52 and is 50 wide. At hourHeight 48 a block of 10 minutes would be 8 high and is raised to
// 20.
BlockRect blockRect(const DaySegment& segment, const ColumnSlot& slot, double width, double hourHeight) {
    const double inner = width - 4;
    const double top = segment.startMinute / 60.0 * hourHeight;
    const double height = (segment.endMinute - segment.startMinute) / 60.0 * hourHeight;
    return {double(slot.column) / slot.columnCount * inner + 2, top, inner / slot.columnCount,
            std::max(height, kMinBlockHeight)};
}

// Centring puts the top of a marker at minute 0 at -12, above the column's own top.
BlockRect markerRect(int minute, const ColumnSlot& slot, double width, double hourHeight) {
    const double inner = width - 4;
    return {double(slot.column) / slot.columnCount * inner + 2, minute / 60.0 * hourHeight - kTaskMarkerHeight / 2,
            inner / slot.columnCount, kTaskMarkerHeight};
}

QList<DayColumnItem> dayColumnItems(Date day, const QList<GoogleCalendarEvent>& events, const QList<Task>& tasks,
                                    const TimezoneService& zone) {
    QList<DayColumnItem> items;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const GoogleCalendarEvent& event = events[i];
        if (isAllDay(event))
            continue;
        const auto start = eventStartInstant(event);
        if (!start)
            continue;
        const auto end = event.end() ? toDateTime(*event.end()) : std::nullopt;
        // An end that is absent or doesn't convert to an instant gives the default length.
        const DateTime until = end ? *end : start->addSeconds(kEventDefaultMinutes * 60);
        if (const auto segment = daySegment(day, *start, until, zone))
            items.append({DayColumnItemKind::event, i, *segment, {}});
    }
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task& task = tasks[i];
        // This test and the one in the marker loop are opposites on duration, so a task with a due
        // time is handled by exactly one of the loops. A missing duration counts as 0.
        if (!task.hasDueTime() || !task.dueDate() || task.durationMinutes().value_or(0) <= 0)
            continue;
        const DateTime until = task.dueDate()->addSeconds(*task.durationMinutes() * 60);
        if (const auto segment = daySegment(day, *task.dueDate(), until, zone))
            items.append({DayColumnItemKind::taskBlock, i, *segment, {}});
    }
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task& task = tasks[i];
        if (!task.hasDueTime() || !task.dueDate() || task.durationMinutes().value_or(0) >= 1)
            continue;
        const int minute = markerMinute(day, *task.dueDate(), zone);
        items.append({DayColumnItemKind::taskMarker, i, {minute, minute + kTaskMarkerMinutes}, {}});
    }
    // spans[i] belongs to items[i], and the slots come back in the same order, so items must not
    // be reordered or filtered between here and the loop that stores them.
    QList<LayoutSpan> spans;
    spans.reserve(items.size());
    for (const DayColumnItem& item : items)
        spans.append({item.segment.startMinute, item.segment.endMinute - item.segment.startMinute});
    const QList<ColumnSlot> placed = layoutOverlaps(spans);
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].slot = placed[i];
    return items;
}

// Measures elapsed time between instants, not wall-clock time, so a change of clocks does not
// alter it. The division truncates: 90 seconds count as 1 minute.
std::int64_t eventDurationMinutes(const GoogleCalendarEvent& event) {
    const auto start = eventStartInstant(event);
    const auto end = event.end() ? toDateTime(*event.end()) : std::nullopt;
    if (!start || !end)
        return kEventDefaultMinutes;
    return (end->microsecondsSinceEpoch() - start->microsecondsSinceEpoch()) / 60'000'000;
}

// Uses the event's own times, not the part cut to a day, so an event from 23:00 to 01:00 reads the
// same in both days' columns.
std::optional<QString> eventTimeRangeText(const GoogleCalendarEvent& event, const TimezoneService& zone) {
    const auto start = eventStartInstant(event);
    if (!start)
        return std::nullopt;
    const auto end = event.end() ? toDateTime(*event.end()) : std::nullopt;
    QString text = blockClockText(*start, zone);
    if (end)
        text += QStringLiteral(" - ") + blockClockText(*end, zone);
    return text;
}

// Has a text under the same conditions that make the task a block in dayColumnItems; tasks drawn
// as markers get none.
std::optional<QString> taskTimeRangeText(const Task& task, const TimezoneService& zone) {
    if (!task.hasDueTime() || !task.dueDate() || task.durationMinutes().value_or(0) <= 0)
        return std::nullopt;
    const DateTime end = task.dueDate()->addSeconds(*task.durationMinutes() * 60);
    return blockClockText(*task.dueDate(), zone) + QStringLiteral(" - ") + blockClockText(end, zone);
}

// An attendee whose self flag is unset is not taken for the user.
bool declinedByUser(const GoogleCalendarEvent& event) {
    if (!event.attendees())
        return false;
    return std::any_of(event.attendees()->begin(), event.attendees()->end(), [](const GoogleEventAttendee& a) {
        return a.isSelf().value_or(false) && a.responseStatus() == QStringLiteral("declined");
    });
}

} // namespace korvella
