#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/habit.h"

#include <QString>

#include <optional>
#include <utility>

namespace korvella {

// A streak threshold a check-in just crossed.
struct HabitMilestone {
    QString habitId;
    QString title;
    QString periodWord; // "week", "month" or "day"
    int milestone = 0;
    friend bool operator==(const HabitMilestone&, const HabitMilestone&) = default;
};

// The smallest of 3, 7, 14, 30, 50, 100, 365 above `oldStreak` and not above `newStreak`.
std::optional<int> firstCrossedMilestone(qint64 oldStreak, qint64 newStreak);
// "7-day streak on Read — keep it going", "A full year of Read — 365 days".
QString milestoneMessage(int milestone, const QString& periodWord, const QString& title);

// The milestone waiting for its toast; one sign-in long.
class HabitMilestoneNotifier : public Notifier<std::optional<HabitMilestone>> {
public:
    std::optional<HabitMilestone> build(Ref&) override { return std::nullopt; }
    void set(std::optional<HabitMilestone> milestone) { setState(std::move(milestone)); }
};
extern const NotifierProvider<HabitMilestoneNotifier> habitMilestoneProvider;

// Records the milestone a check-in's answer crossed, if any.
void recordMilestone(ProviderContainer& container, const Habit& previous, const Habit& next);

// "HH:MM:SS" as hour and minute; a part that is not a number reads 0, a text without ":" reads as the hour.
std::pair<int, int> parseReminderTime(const QString& remindAt);
// 9:30 AM, 12:05 AM, 12:00 PM.
QString formatReminderLabel(const QString& remindAt);
// 19:05:00.
QString reminderTimeText(int hour, int minute);

} // namespace korvella
