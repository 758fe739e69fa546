#pragma once
// How a picture sits in a column and how its handles resize it, shared by the editor's rules and the picture view.

namespace korvella {

// Where a picture sits in its line.
enum class ImageAlignment { left, center, right };

// The two resize handles of a picture.
enum class ImageResizeHandle { left, right };

// The narrowest a picture can be dragged to.
inline constexpr double kMinImageWidth = 30;

} // namespace korvella
