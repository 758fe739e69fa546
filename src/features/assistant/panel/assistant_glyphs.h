/*
 * Names code points for the assistant's icons, so that drawing code can pass a constant instead of
 * a bare number. They lie in Unicode's private use area, where the font alone gives a code point
 * its picture, so they only make sense together with the icon font.
 */
#pragma once

// The icons of the assistant's panel, as code points of the built-in icon font.
namespace korvella::assistantGlyphs {
inline constexpr char32_t sparkle = 0xE0B7;
inline constexpr char32_t history = 0xE518;
inline constexpr char32_t chatBubble = 0xE0CB;
inline constexpr char32_t add = 0xE047;
inline constexpr char32_t close = 0xE16A;
inline constexpr char32_t copy = 0xF66C;
inline constexpr char32_t check = 0xE156;
inline constexpr char32_t offline = 0xE6EB;
inline constexpr char32_t refresh = 0xE514;
inline constexpr char32_t send = 0xE571;
inline constexpr char32_t forward = 0xE09C;
inline constexpr char32_t learned = 0xE4EF;
inline constexpr char32_t newTask = 0xE05B;
inline constexpr char32_t newNote = 0xE44A;
inline constexpr char32_t schedule = 0xE23E;
inline constexpr char32_t priorities = 0xE28E;
inline constexpr char32_t suggestion = 0xE26E;
inline constexpr char32_t search = 0xE567;
inline constexpr char32_t people = 0xE2EB;
inline constexpr char32_t today = 0xE66A;
} // namespace korvella::assistantGlyphs
