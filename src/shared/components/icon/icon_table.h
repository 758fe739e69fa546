#pragma once

#include <span>

namespace korvella {

// One icon: the code point the screens name it by, and the icon font's ligature that draws it.
struct IconEntry {
    char32_t codePoint;
    const char* name;
};

// Every icon the application draws, sorted by code point.
std::span<const IconEntry> iconTable();

// The ligature for `codePoint`, or nullptr when the table does not know it.
const char* iconLigature(char32_t codePoint);

} // namespace korvella
