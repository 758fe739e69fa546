#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

// "#RRGGBB" or "RRGGBB" as an opaque colour, eight digits as alpha, red, green, blue; anything else gives nothing.
std::optional<QColor> parseHexColor(const std::optional<QString>& text);

// Reads the digits after an optional "#" as ARGB with a default opaque alpha. Only six or eight digits
// make a colour: shorter texts would give a colour with zero alpha, so they give nothing instead.
std::optional<QColor> parseRgbHexColor(const std::optional<QString>& text);

// The list rows' reader; the same rules as parseRgbHexColor.
std::optional<QColor> parseHexColorOrDefault(const std::optional<QString>& text);

// An area's or a project's stored colour: the first "#" dropped, then six digits as an opaque colour or eight as
// alpha, red, green, blue. No text, an empty one, or any other (not hexadecimal, too short, too long) gives
// nothing, and the caller uses its own default.
std::optional<QColor> parseEntityColor(const std::optional<QString>& text);

// "#RRGGBB" in upper case; alpha is dropped.
QString colorToHex(const QColor& color);

// The colour with its opacity replaced (not multiplied) by opacity, 0 to 1.
QColor withOpacity(const QColor& color, double opacity);

// Linear blend of the four channels from a towards b by t (0 gives a, 1 gives b).
QColor blendColors(const QColor& a, const QColor& b, double t);

// The sRGB relative luminance of an opaque colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor& color);
// WCAG 2 contrast of two opaque colours, 1 to 21: (lighter luminance + 0.05) / (darker luminance + 0.05).
double contrastRatio(const QColor& a, const QColor& b);
// `text`, opaque, or the nearest blend of it towards white (on a dark background) or black (on a light one) whose
// contrast with `background` reaches `minimumRatio`: a tint that stays readable in either theme.
QColor readableOn(const QColor& text, const QColor& background, double minimumRatio = 4.5);

} // namespace korvella
