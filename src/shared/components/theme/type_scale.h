#pragma once

#include "shared/components/theme/text_style.h"

#include <array>

namespace korvella {

// The fifteen text roles of the type scale, in the order the themes list them.
enum class TextRole {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};
inline constexpr int textRoleCount = 15;

// The type scale shared by both themes; each role takes the theme's text colour.
struct TypeScale {
    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;

    // The scale with every role in `textColor`.
    static TypeScale standard(const QColor& textColor);

    const TextStyle& role(TextRole r) const;

    friend bool operator==(const TypeScale&, const TypeScale&) = default;
};

} // namespace korvella
