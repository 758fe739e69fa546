#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/google_calendar.h"
#include "data/models/task.h"

#include <QList>

#include <optional>

namespace korvella {

class TimezoneService;

inline constexpr int kMinutesPerDay = 1440;
// A task without a duration is drawn as a marker this many minutes long.
inline constexpr int kTaskMarkerMinutes = 15;
// An event without an end is drawn this long.
inline constexpr int kEventDefaultMinutes = 30;
inline constexpr double kMinBlockHeight = 20.0;
inline constexpr double kTaskMarkerHeight = 24.0;

// The part of an item that falls on a date, in minutes after its midnight; startMinute < endMinute.
struct DaySegment {
    int startMinute = 0;
    int endMinute = 0;
    friend bool operator==(const DaySegment&, const DaySegment&) = default;
};

// What the overlap layout sees of an item.
struct LayoutSpan {
    int start = 0;
    int length = 0;
};

// An item's sub-column and the number of sub-columns of its group.
struct ColumnSlot {
    int column = 0;
    int columnCount = 1;
    friend bool operator==(const ColumnSlot&, const ColumnSlot&) = default;
};

// The part of [start, end) on `day`, both read as wall-clock times in `zone` (the user's), in whole minutes
// after the day's midnight, clamped to 0..1440. None when nothing of it falls on the day.
std::optional<DaySegment> daySegment(Date day, const DateTime& start, const DateTime& end, const TimezoneService& zone);

// The minute of a marker's time on `day` in `zone`, clamped to 0..1439.
int markerMinute(Date day, const DateTime& due, const TimezoneService& zone);

// One slot per span, in input order. Spans overlapping directly or through others form a group; spans that
// only touch do not. Within a group each span takes the first sub-column free at its start.
QList<ColumnSlot> layoutOverlaps(const QList<LayoutSpan>& spans);

struct BlockRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// Where a block of a segment sits in a column of `width`: at least kMinBlockHeight high.
BlockRect blockRect(const DaySegment& segment, const ColumnSlot& slot, double width, double hourHeight);
// Where a marker at `minute` sits: kTaskMarkerHeight high, centred on its time.
BlockRect markerRect(int minute, const ColumnSlot& slot, double width, double hourHeight);

enum class DayColumnItemKind { event, taskBlock, taskMarker };

// One drawn item of a day column: `index` points into the events or the tasks it was built from. A marker's
// segment is its minute and 15 minutes on.
struct DayColumnItem {
    DayColumnItemKind kind = DayColumnItemKind::event;
    qsizetype index = 0;
    DaySegment segment;
    ColumnSlot slot;
};

// The items of `day`'s column, laid out together: the timed events with a start (30 minutes long without an
// end), then the tasks with a due time and a duration of at least a minute, then the other timed tasks as
// markers, each in the order given; all-day events and items with nothing on the day are left out.
QList<DayColumnItem> dayColumnItems(Date day, const QList<GoogleCalendarEvent>& events, const QList<Task>& tasks,
                                    const TimezoneService& zone);

// Whole minutes from an event's start to its end, 30 when either is missing; what its texts are sized by.
std::int64_t eventDurationMinutes(const GoogleCalendarEvent& event);

// An event block's time line: "9:00 AM - 10:30 AM", the start alone without an end, none without a start.
// Read in `zone`, the zone that placed the block, so the text and the block's position agree.
std::optional<QString> eventTimeRangeText(const GoogleCalendarEvent& event, const TimezoneService& zone);

// A task block's time line: its due time and due time plus duration, read in `zone`; none without both.
std::optional<QString> taskTimeRangeText(const Task& task, const TimezoneService& zone);

// The user declined: an attendee marked as the user answered "declined".
bool declinedByUser(const GoogleCalendarEvent& event);

} // namespace korvella
