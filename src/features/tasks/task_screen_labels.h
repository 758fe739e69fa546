#pragma once

#include "core/time/date.h"
#include "data/models/task.h"

#include <QList>
#include <QString>

namespace korvella {

class TimezoneService;

// "Monday" … "Sunday" and "Mon" … "Sun" for Date::weekday() (0 = Monday); "Jan" … "Dec" for months 1 to 12.
QString weekdayName(Date day);
QString weekdayShortName(Date day);
QString monthShortName(int month);

// The list headers' date: Wednesday, Dec 16.
QString formatHeaderDate(Date day);
// The days Next 7 Days lists, `today` through the seventh day after it: Dec 16 — Dec 23.
QString formatWeekRange(Date today);
// A day heading of the coming week: "Today", "Tomorrow", the weekday for 2 to 6 days ahead, "Next Week" for
// 7 to 13; further days their weekday.
QString next7DayLabel(Date day, Date today);
// The day's three-letter month and its day of the month: Dec 16.
QString monthDayText(Date day);

// Completed list day labels: Wed, Mar 5 in the current year, Wed, Mar 5, 2025 in any other.
QString formatCompletedDayLabel(Date day, Date today);

struct CompletedDayGroup {
    Date day;
    QString label; // "Today", "Yesterday" or formatCompletedDayLabel
    QList<Task> tasks;
    friend bool operator==(const CompletedDayGroup&, const CompletedDayGroup&) = default;
};
// Tasks by the day of their completion in the user's zone, newest first; tasks without a completion time are
// left out.
QList<CompletedDayGroup> groupCompletedByDay(const QList<Task>& tasks, Date today, const TimezoneService& zone);

// "1 task" / "3 tasks", "1 item" / "2 items", "1 idea" / "3 ideas".
QString countLabel(qint64 count, const QString& one, const QString& many);

} // namespace korvella
