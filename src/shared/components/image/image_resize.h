#pragma once

#include "data/text/image_placement.h"

namespace korvella {

// The drag offset while a handle moves: the pointer's travel since the drag began, doubled for a centred
// picture (both sides move), negated on the right handle (dragging right widens the picture).
double imageDragOffset(ImageResizeHandle handle, ImageAlignment alignment, double startX, double pointerX);

// The picture's width during a drag and after it ends: the width minus the offset, never below 30.
double imageWidthWithOffset(double width, double offset);

} // namespace korvella
