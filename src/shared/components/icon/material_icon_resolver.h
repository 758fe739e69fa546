#pragma once

#include <QString>

#include <optional>
#include <span>

namespace korvella {

// A stored icon code of an area, project or organization and the glyph shown for it.
struct IconCode {
    int storedCode;
    char32_t glyph;
};

// The 25 choosable icons in picker order; the first glyph is the default icon.
std::span<const IconCode> iconCodeTable();

inline constexpr char32_t defaultMaterialIcon = 61585;

// The glyph for a stored icon text (a decimal code point): a stored code of the table, a glyph of the table, or
// another icon the app draws; anything unreadable or unknown gives the default icon.
char32_t resolveMaterialIcon(const std::optional<QString>& stored);

} // namespace korvella
