#include "features/tasks/task_screen_labels.h"

#include "features/tasks/task_days.h"
#include "features/tasks/task_selection.h"

#include <QHash>

#include <algorithm>

namespace korvella {

namespace {
const char* const kTaskScreenLabelsWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};
const char* const kTaskScreenLabelsMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
} // namespace

QString weekdayName(Date day) {
    return QString::fromLatin1(kTaskScreenLabelsWeekdays[day.weekday()]);
}

QString weekdayShortName(Date day) {
    return weekdayName(day).left(3);
}

QString monthShortName(int month) {
    return month >= 1 && month <= 12 ? QString::fromLatin1(kTaskScreenLabelsMonths[month - 1]) : QString();
}

QString monthDayText(Date day) {
    return monthShortName(day.month()) + QLatin1Char(' ') + QString::number(day.day());
}

QString formatHeaderDate(Date day) {
    return weekdayName(day) + QStringLiteral(", ") + monthDayText(day);
}

QString formatWeekRange(Date today) {
    // The list holds the tasks due today too, under "Today": the range starts there.
    return monthDayText(today) + QStringLiteral(" \u2014 ") + monthDayText(today.addDays(7));
}

QString next7DayLabel(Date day, Date today) {
    const std::int64_t ahead = today.daysTo(day);
    if (ahead == 0)
        return QStringLiteral("Today");
    if (ahead == 1)
        return QStringLiteral("Tomorrow");
    if (ahead >= 7 && ahead <= 13)
        return QStringLiteral("Next Week");
    return weekdayName(day);
}

QString formatCompletedDayLabel(Date day, Date today) {
    QString label = weekdayShortName(day) + QStringLiteral(", ") + monthDayText(day);
    if (day.year() != today.year())
        label += QStringLiteral(", ") + QString::number(day.year());
    return label;
}

QList<CompletedDayGroup> groupCompletedByDay(const QList<Task>& tasks, Date today, const TimezoneService& zone) {
    QList<Task> sorted = tasks;
    // Tasks without a completion time sort last and are then skipped.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Task& a, const Task& b) {
        if (!a.completedAt() || !b.completedAt())
            return a.completedAt().has_value() && !b.completedAt().has_value();
        return b.completedAt()->isBefore(*a.completedAt());
    });
    const Date yesterday = today.addDays(-1);
    QList<CompletedDayGroup> groups;
    QHash<std::int64_t, qsizetype> byDay;
    for (const Task& t : sorted) {
        if (!t.completedAt())
            continue;
        const Date day = localDayOf(*t.completedAt(), zone);
        auto it = byDay.constFind(day.daysSinceEpoch());
        if (it == byDay.constEnd()) {
            QString label = day == today       ? QStringLiteral("Today")
                            : day == yesterday ? QStringLiteral("Yesterday")
                                               : formatCompletedDayLabel(day, today);
            groups.append({day, std::move(label), {}});
            it = byDay.insert(day.daysSinceEpoch(), groups.size() - 1);
        }
        groups[*it].tasks.append(t);
    }
    return groups;
}

QString countLabel(qint64 count, const QString& one, const QString& many) {
    return count == 1 ? QStringLiteral("1 ") + one : QString::number(count) + QLatin1Char(' ') + many;
}

} // namespace korvella
