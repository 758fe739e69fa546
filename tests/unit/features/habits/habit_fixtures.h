#pragma once

#include "data/models/habit.h"

#include <QString>

namespace korvella::test {

// A daily yes/no habit made long ago, due today and not yet ticked; callers set what the case is about with
// copyWith.
inline Habit makeHabit(const QString& id = QStringLiteral("h1"), const QString& title = QStringLiteral("Read"),
                       qint64 sortOrder = 0) {
    return Habit(Habit::Fields{
        .id = id,
        .userId = QStringLiteral("u1"),
        .title = title,
        .sortOrder = sortOrder,
        .createdAt = DateTime::utc(2026, 1, 1, 8),
        .updatedAt = DateTime::utc(2026, 1, 1, 8),
        .todayValue = 0.0,
        .todaySkipped = false,
        .periodValue = 0.0,
        .periodComplete = false,
        .isExpectedToday = true,
        .currentStreak = 0,
        .longestStreak = 0,
    });
}

// A measurable habit counted in `unit` with `target` per period.
inline Habit makeMeasurableHabit(const QString& id, double target, const QString& unit = QStringLiteral("glasses")) {
    return makeHabit(id, QStringLiteral("Drink water"))
        .copyWith({.habitKind = QStringLiteral("measurable"), .periodTarget = target, .unit = unit});
}

} // namespace korvella::test
