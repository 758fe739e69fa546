#pragma once

#include "data/models/goal.h"

#include <optional>

namespace korvella::test {

// A goal of `kind` made and started long ago; callers set what the case is about.
inline Goal makeGoal(const char* kind, std::optional<double> current = std::nullopt,
                     std::optional<double> target = std::nullopt, std::optional<QString> unit = std::nullopt) {
    return Goal(Goal::Fields{
        .id = QStringLiteral("g1"),
        .userId = QStringLiteral("u1"),
        .title = QStringLiteral("Goal"),
        .goalType = QString::fromLatin1(kind),
        .status = QStringLiteral("active"),
        .currentValue = current,
        .targetValue = target,
        .unit = unit,
        .createdAt = DateTime::utc(2026, 1, 1),
        .updatedAt = DateTime::utc(2026, 1, 1),
    });
}

} // namespace korvella::test
