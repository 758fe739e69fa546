#pragma once

#include <QFont>

namespace korvella {

// How much larger than the design the user's text is drawn: the application font's size in logical pixels over
// the 10 points at 96 dots per inch the views are drawn for. Qt has no text scale of its own, so the user's
// choice reaches the app only through this font (its size and the screen's logical dots per inch).
double appTextScale(const QFont& appFont);
double appTextScale();

// True when the user's text scale draws 14-unit text larger than 18 units: views that say "large text" switch to
// their roomier layout then. The one test every such view shares.
bool drawsLargeText(const QFont& appFont);
bool drawsLargeText();

} // namespace korvella
