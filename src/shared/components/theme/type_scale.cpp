/*
 * Defines the sizes, weights, letter spacings and line heights of the text roles and looks a role
 * up by its enum value. standard() builds a whole scale in one colour, and role() hands out a
 * reference into that scale.
 */
#include "shared/components/theme/type_scale.h"

namespace korvella {

namespace {
// Height is a multiple of the size, not pixels: bodyMedium has 14 * 1.43 = 20.02 pixels between
// baselines. Letter spacing is in pixels and may be negative, as in displayLarge.
TextStyle make(qreal size, int weight, qreal spacing, qreal height, const QColor& color) {
    return TextStyle::make(size, weight, spacing, height).withColor(color);
}
} // namespace

TypeScale TypeScale::standard(const QColor& c) {
    return TypeScale{
        .displayLarge = make(57, 400, -0.25, 1.12, c),
        .displayMedium = make(45, 400, 0, 1.16, c),
        .displaySmall = make(36, 400, 0, 1.22, c),
        .headlineLarge = make(32, 500, 0, 1.25, c),
        .headlineMedium = make(28, 500, 0, 1.29, c),
        .headlineSmall = make(24, 500, 0, 1.33, c),
        .titleLarge = make(22, 500, 0, 1.27, c),
        .titleMedium = make(16, 500, 0.15, 1.5, c),
        .titleSmall = make(14, 500, 0.1, 1.43, c),
        .bodyLarge = make(16, 400, 0.5, 1.5, c),
        .bodyMedium = make(14, 400, 0.25, 1.43, c),
        .bodySmall = make(12, 400, 0.4, 1.33, c),
        .labelLarge = make(14, 500, 0.1, 1.43, c),
        .labelMedium = make(12, 500, 0.5, 1.33, c),
        .labelSmall = make(11, 500, 0.5, 1.45, c),
    };
}

const TextStyle& TypeScale::role(TextRole r) const {
    // The reference lives only as long as this scale, so do not keep one taken from a temporary.
    // Without a default label, compilers can warn when a new role has no case.
    switch (r) {
    case TextRole::displayLarge:
        return displayLarge;
    case TextRole::displayMedium:
        return displayMedium;
    case TextRole::displaySmall:
        return displaySmall;
    case TextRole::headlineLarge:
        return headlineLarge;
    case TextRole::headlineMedium:
        return headlineMedium;
    case TextRole::headlineSmall:
        return headlineSmall;
    case TextRole::titleLarge:
        return titleLarge;
    case TextRole::titleMedium:
        return titleMedium;
    case TextRole::titleSmall:
        return titleSmall;
    case TextRole::bodyLarge:
        return bodyLarge;
    case TextRole::bodyMedium:
        return bodyMedium;
    case TextRole::bodySmall:
        return bodySmall;
    case TextRole::labelLarge:
        return labelLarge;
    case TextRole::labelMedium:
        return labelMedium;
    case TextRole::labelSmall:
        return labelSmall;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return bodyMedium;
}

} // namespace korvella
