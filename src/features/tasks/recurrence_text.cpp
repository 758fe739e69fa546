#include "features/tasks/recurrence_text.h"

#include "shared/utils/date_labels.h"

#include <QStringList>

#include <algorithm>

namespace korvella {
namespace {

const char* const kRecurrenceTextWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

} // namespace

QString ordinalSuffix(qint64 n) {
    const qint64 lastTwo = n % 100;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (n % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return QString::number(n) + QLatin1String(suffix);
}

QString formatWeeklyRecurrence(const Task& task) {
    const auto& days = task.recurrenceWeekdays();
    if (!days || days->isEmpty())
        return QStringLiteral("Weekly");
    if (days->size() == 7)
        return QStringLiteral("Daily");
    if (days->size() == 5 && !days->contains(5) && !days->contains(6))
        return QStringLiteral("Weekdays");
    if (days->size() == 2 && days->contains(5) && days->contains(6))
        return QStringLiteral("Weekends");
    QList<qint64> sorted = *days;
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (qint64 d : sorted)
        names << (d >= 0 && d < 7 ? QLatin1String(kRecurrenceTextWeekdays[d]) : QString::number(d));
    return QStringLiteral("Every ") + names.join(QStringLiteral(", "));
}

QString formatRecurrence(const Task& task) {
    if (!task.isRecurring() || !task.recurrenceFrequency())
        return {};
    const qint64 n = task.recurrenceInterval().value_or(1);
    QString text;
    if (n == 1) {
        switch (*task.recurrenceFrequency()) {
        case RecurrenceFrequency::daily:
            text = QStringLiteral("Daily");
            break;
        case RecurrenceFrequency::weekly:
            text = formatWeeklyRecurrence(task);
            break;
        case RecurrenceFrequency::monthly:
            text = task.recurrenceMonthDay()
                       ? QStringLiteral("Monthly on the ") + ordinalSuffix(*task.recurrenceMonthDay())
                       : QStringLiteral("Monthly");
            break;
        case RecurrenceFrequency::yearly:
            text = QStringLiteral("Yearly");
            break;
        }
    } else {
        static const char* const units[] = {" days", " weeks", " months", " years"};
        text = QStringLiteral("Every ") + QString::number(n) +
               QLatin1String(units[static_cast<int>(*task.recurrenceFrequency())]);
    }
    if (task.recurrenceScheduleType() == RecurrenceScheduleType::relative)
        text += QStringLiteral(" after completion");
    return text;
}

bool taskHasReminders(const Task& task) {
    return !task.reminderOffsets().isEmpty();
}

DeadlineUrgency deadlineUrgency(const Task& task, Date today) {
    if (task.completedAt() || !task.deadline())
        return DeadlineUrgency::none;
    const std::int64_t days = today.daysTo(allDayDateOf(*task.deadline()));
    if (days < 0)
        return DeadlineUrgency::past;
    if (days > 3)
        return DeadlineUrgency::normal;
    return DeadlineUrgency::approaching;
}

} // namespace korvella
