#include "features/task_detail/task_detail_format.h"

#include "core/time/timezone_service.h"
#include "features/tasks/recurrence_text.h"
#include "features/tasks/task_days.h"
#include "shared/utils/color_utils.h"

#include <QStringList>

namespace korvella {

QString formatCompactClock(int hour, int minute) {
    const QString suffix = hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
    const int shown = hour > 12 ? hour - 12 : (hour == 0 ? 12 : hour);
    if (minute == 0)
        return QString::number(shown) + suffix;
    return QString::number(shown) + QLatin1Char(':') + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0')) +
           suffix;
}

QString formatRecurrenceShort(RecurrenceFrequency frequency, std::optional<qint64> interval) {
    const qint64 n = interval.value_or(1);
    if (n == 1) {
        switch (frequency) {
        case RecurrenceFrequency::daily:
            return QStringLiteral("Daily");
        case RecurrenceFrequency::weekly:
            return QStringLiteral("Weekly");
        case RecurrenceFrequency::monthly:
            return QStringLiteral("Monthly");
        case RecurrenceFrequency::yearly:
            return QStringLiteral("Yearly");
        }
    }
    const char* unit = "d";
    switch (frequency) {
    case RecurrenceFrequency::daily:
        break;
    case RecurrenceFrequency::weekly:
        unit = "w";
        break;
    case RecurrenceFrequency::monthly:
        unit = "mo";
        break;
    case RecurrenceFrequency::yearly:
        unit = "y";
        break;
    }
    return QStringLiteral("Every ") + QString::number(n) + QLatin1String(unit);
}

QString formatScheduleSummary(const Task& task, const DayLabelContext& context) {
    QStringList parts;
    if (const auto& due = task.dueDate()) {
        const QString day = formatRelativeDay(due, !task.hasDueTime(), false, context);
        if (task.hasDueTime()) {
            const DateTime local = context.zone->toLocal(*due);
            const DateTime::Wall start = local.wall();
            const QString from = formatCompactClock(start.hour, start.minute);
            const qint64 minutes = task.durationMinutes().value_or(0);
            if (minutes < 1) {
                parts << day + QStringLiteral(", ") + from;
            } else {
                // The end is read on the same wall clock, so a span past midnight ends at its own hour.
                const qint64 endMinute = (qint64(start.hour) * 60 + start.minute + minutes) % (24 * 60);
                const QString to = formatCompactClock(int(endMinute / 60), int(endMinute % 60));
                parts << day + QLatin1Char(' ') + from + QChar(0x2013) + to;
            }
        } else {
            parts << day;
        }
    }
    if (task.isRecurring() && task.recurrenceFrequency())
        parts << formatRecurrenceShort(*task.recurrenceFrequency(), task.recurrenceInterval());
    if (parts.isEmpty())
        return QStringLiteral("Schedule");
    return parts.join(QStringLiteral(" \u2022 "));
}

bool dueAfterDeadline(const Task& task, const TimezoneService& zone) {
    const std::optional<Date> due = taskDueDay(task, zone);
    if (!due || !task.deadline())
        return false;
    return *due > dueDayOf(*task.deadline(), true, zone);
}

RecurrenceInfoLines recurrenceInfoLines(const Task& task, const DayLabelContext& context) {
    RecurrenceInfoLines lines;
    lines.rule = formatRecurrence(task);
    if (task.dueDate())
        lines.next = QStringLiteral("Next: ") +
                     formatRelativeDay(task.dueDate(), !task.hasDueTime(), task.hasDueTime(), context);
    if (task.recurrenceEndDate()) {
        lines.end = QStringLiteral("Ends ") + formatRelativeDay(task.recurrenceEndDate(), false, false, context);
    } else if (task.recurrenceEndCount().value_or(0) > 0) {
        const qint64 remaining = *task.recurrenceEndCount() - task.recurrenceCompletedCount();
        if (remaining < 1)
            lines.end = QStringLiteral("All occurrences complete");
        else if (remaining == 1)
            lines.end = QStringLiteral("1 occurrence remaining");
        else
            lines.end = QString::number(remaining) + QStringLiteral(" occurrences remaining");
    }
    QStringList counts;
    if (task.recurrenceCompletedCount() > 0)
        counts << QString::number(task.recurrenceCompletedCount()) + QStringLiteral(" completed");
    if (task.recurrenceSkippedCount() > 0)
        counts << QString::number(task.recurrenceSkippedCount()) + QStringLiteral(" skipped");
    lines.counts = counts.join(QStringLiteral(" \u00B7 "));
    return lines;
}

TaskLocationLookup lookUpTaskLocation(const Task& task, const QList<Project>& projects,
                                      const QList<AreaWithProjects>& areas) {
    using Kind = TaskLocationLookup::Kind;
    if (const auto& projectId = task.projectId()) {
        for (const Project& project : projects)
            if (project.id() == *projectId)
                return {Kind::project, project.name(), parseRgbHexColor(project.color()),
                        project.archivedAt().has_value()};
        return {Kind::missingProject, {}, std::nullopt, false};
    }
    if (const auto& areaId = task.areaId()) {
        for (const AreaWithProjects& area : areas)
            if (area.id() == *areaId)
                return {Kind::area, area.name(), parseRgbHexColor(area.color()), false};
        return {Kind::missingArea, {}, std::nullopt, false};
    }
    return {};
}

QString createdLine(const Task& task, const DayLabelContext& context) {
    return QStringLiteral("Created ") + formatRelativeDay(task.createdAt(), false, false, context);
}

QString completedLine(const Task& task, const DayLabelContext& context) {
    if (!task.completedAt())
        return {};
    return QStringLiteral("Completed ") + formatRelativeDay(task.completedAt(), false, false, context);
}

} // namespace korvella
