#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <span>

namespace korvella {

// One of the built-in starting points of a new habit: the name, look, kind, schedule and target it fills in.
struct HabitTemplate {
    QString name;
    char32_t icon = 0;
    QColor color;
    bool measurable = false;
    bool quit = false;
    QString scheduleType; // a `schedule_type` wire value
    QString period;       // a `period` wire value
    double target = 1;
    std::optional<QString> unit;
};

// The eleven templates in the order the editor offers them.
std::span<const HabitTemplate> habitTemplates();

// The twelve colours of the appearance picker, in order.
std::span<const QColor> habitColorPalette();

// The forty icon code points of the appearance picker, in order.
std::span<const char32_t> habitIconSet();

} // namespace korvella
