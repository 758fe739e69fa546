#pragma once

namespace korvella {

// Where a picture sits in its line.
enum class ImageAlignment { left, center, right };

// The two resize handles of a picture.
enum class ImageResizeHandle { left, right };

// The narrowest a picture can be dragged to.
inline constexpr double kMinImageWidth = 30;

// The drag offset while a handle moves: the pointer's travel since the drag began, doubled for a centred
// picture (both sides move), negated on the right handle (dragging right widens the picture).
double imageDragOffset(ImageResizeHandle handle, ImageAlignment alignment, double startX, double pointerX);

// The picture's width during a drag and after it ends: the width minus the offset, never below 30.
double imageWidthWithOffset(double width, double offset);

} // namespace korvella
