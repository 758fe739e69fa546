/*
 * Works out when a streak passes a threshold and words the message for it, and converts reminder
 * times between stored text, numbers and a 12-hour label. `recordMilestone` compares the habit
 * before and after a check-in and puts a crossed threshold into the provider, where it waits for
 * its toast.
 */
#include "features/habits/habit_milestones.h"

#include "core/state/provider_container.h"

#include <QStringList>

#include <array>

namespace korvella {
namespace {

// Must stay in ascending order, since the search returns the first match as the smallest.
constexpr std::array<int, 7> kStreakMilestones{3, 7, 14, 30, 50, 100, 365};

QString milestonePeriodWord(const QString& period) {
    if (period == QLatin1String("week"))
        return QStringLiteral("week");
    if (period == QLatin1String("month"))
        return QStringLiteral("month");
    // Every other period, an unknown one included, counts as days.
    return QStringLiteral("day");
}

int reminderPart(const QStringList& parts, qsizetype index) {
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const int value = parts[index].trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// A jump from 6 to 14 crosses both 7 and 14 and gives 7; an equal or falling streak gives none.
std::optional<int> firstCrossedMilestone(qint64 oldStreak, qint64 newStreak) {
    for (const int milestone : kStreakMilestones)
        if (milestone > oldStreak && milestone <= newStreak)
            return milestone;
    return std::nullopt;
}

QString milestoneMessage(int milestone, const QString& periodWord, const QString& title) {
    // Only 365 days make a year; 365 weeks get the general wording.
    if (milestone == 365 && periodWord == QLatin1String("day"))
        return QStringLiteral("A full year of ") + title + QStringLiteral(" \u2014 365 days");
    return QString::number(milestone) + QLatin1Char('-') + periodWord + QStringLiteral(" streak on ") + title +
           QStringLiteral(" \u2014 ") +
           (milestone == 100 ? QStringLiteral("quite the run") : QStringLiteral("keep it going"));
}

void recordMilestone(ProviderContainer& container, const Habit& previous, const Habit& next) {
    // A missing streak counts as 0, so going from none to 3 records the milestone 3.
    const std::optional<int> crossed =
        firstCrossedMilestone(previous.currentStreak().value_or(0), next.currentStreak().value_or(0));
    if (!crossed)
        return;
    container.read(habitMilestoneProvider.notifier())
        .set(HabitMilestone{next.id(), next.title(), milestonePeriodWord(next.period()), *crossed});
}

// A text without ":" is a bare hour ("9" is 9:00); whatever is not a number reads 0.
std::pair<int, int> parseReminderTime(const QString& remindAt) {
    // Only the first two parts are read, so the seconds of "19:05:00" are dropped.
    const QStringList parts = remindAt.split(QLatin1Char(':'));
    return {reminderPart(parts, 0), reminderPart(parts, 1)};
}

QString formatReminderLabel(const QString& remindAt) {
    const auto [hour, minute] = parseReminderTime(remindAt);
    // Hours 0 and 12 both leave 0 and read as 12, while 19 leaves 7; AM or PM still comes from the
    // full hour.
    int dial = hour % 12;
    if (dial == 0)
        dial = 12;
    return QString::number(dial) + QLatin1Char(':') + QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0')) +
           (hour > 11 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

QString reminderTimeText(int hour, int minute) {
    return QStringLiteral("%1:%2:00").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<HabitMilestoneNotifier> habitMilestoneProvider =
    NotifierProvider<HabitMilestoneNotifier>(ProviderOptions{.name = "habitMilestoneProvider"});

} // namespace korvella
