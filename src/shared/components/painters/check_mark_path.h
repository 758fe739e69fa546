#pragma once

#include <QPainterPath>

namespace korvella {

// The check-box tick on a 24-unit grid across a box of the given width, drawn to a fraction 0..1 of its length;
// a fraction above 1 runs the long leg on past its end.
QPainterPath checkMarkPath(double width, double fraction);

} // namespace korvella
