/*
 * Holds the fixed tables a new habit is set up from: templates, colours and icon code points. Each
 * table is a function-local static handed out as a span, so all callers read the same copy and the
 * view stays valid after the call returns.
 */
#include "features/habits/habit_templates.h"

#include <array>

namespace korvella {

namespace {

HabitTemplate makeHabitTemplate(const char* name, char32_t icon, QRgb color, bool measurable, bool quit,
                                const char* scheduleType, const char* period, double target,
                                std::optional<QString> unit = std::nullopt) {
    // The values follow the field order of HabitTemplate, so reordering its fields means
    // reordering them here. QColor ignores the alpha bits of a QRgb, so the six-digit colours come
    // out opaque.
    return {QString::fromUtf8(name),     icon,   QColor(color),  measurable, quit, QString::fromLatin1(scheduleType),
            QString::fromLatin1(period), target, std::move(unit)};
}

} // namespace

std::span<const HabitTemplate> habitTemplates() {
    // The array size must match the entries: with too few, the rest would be blank templates.
    static const std::array<HabitTemplate, 11> templates{
        makeHabitTemplate("Drink water", 0xF179, 0x6B9DAE, true, false, "daily", "day", 8, QStringLiteral("glasses")),
        makeHabitTemplate("Exercise", 0xE28D, 0x7A8560, false, false, "times_per_period", "week", 3),
        makeHabitTemplate("Run", 0xE1DC, 0xAE5F4D, false, false, "times_per_period", "week", 3),
        makeHabitTemplate("Floss", 0xE57B, 0x8CA381, false, false, "daily", "day", 1),
        makeHabitTemplate("Meditate", 0xE56F, 0x7B77A0, true, false, "daily", "day", 10, QStringLiteral("min")),
        makeHabitTemplate("Read", 0xF1C2, 0xD99C3B, true, false, "daily", "day", 20, QStringLiteral("min")),
        makeHabitTemplate("Brush teeth", 0xEF56, 0x6B7DA3, true, false, "daily", "day", 2, QStringLiteral("times")),
        makeHabitTemplate("Walk", 0xE1E1, 0xC79472, true, false, "daily", "day", 8000, QStringLiteral("steps")),
        makeHabitTemplate("Journal", 0xF05F0, 0x8E6B8E, false, false, "daily", "day", 1),
        makeHabitTemplate("No smoking", 0xE5C7, 0x8A9199, false, true, "daily", "day", 0),
        makeHabitTemplate("Less sugar", 0xEF0F, 0xBC8391, true, true, "daily", "day", 1, QStringLiteral("servings")),
    };
    return templates;
}

std::span<const QColor> habitColorPalette() {
    // Each template's colour is also in this list, so keep the two in step when changing either.
    static const std::array<QColor, 12> palette{
        QColor(0xAE5F4D), QColor(0xD99C3B), QColor(0xC9AB52), QColor(0x8CA381), QColor(0x7A8560), QColor(0x6B9DAE),
        QColor(0x6B7DA3), QColor(0x7B77A0), QColor(0x8E6B8E), QColor(0xBC8391), QColor(0x8A9199), QColor(0xC79472),
    };
    return palette;
}

std::span<const char32_t> habitIconSet() {
    // Some template icons, such as those of Drink water and Read, are not in this set, so looking
    // up a habit's icon here can find nothing.
    static constexpr std::array<char32_t, 40> icons{
        0xE1DC,  0xE1E1,  0xE28D, 0xE56F,  0xF06C3, 0xE1D2, 0xE4DC,  0xE313, 0xE5F2, 0xE5E6,
        0xE5F3,  0xF056F, 0xE391, 0xF05A2, 0xE167,  0xE57B, 0xE166,  0xE3D9, 0xE0DB, 0xE5D8,
        0xF053D, 0xE532,  0xE217, 0xE434,  0xE5C7,  0xE3DD, 0xF04F6, 0xE559, 0xE366, 0xE176,
        0xE415,  0xE113,  0xE4EF, 0xE553,  0xE4A1,  0xE393, 0xE6C6,  0xE4AF, 0xE6D9, 0xE0EE,
    };
    return icons;
}

} // namespace korvella
