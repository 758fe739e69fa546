/*
 * Checks the arithmetic of resizing an image by dragging a side handle, as a table of drags run
 * through one parameterised test. Pointer travel first becomes an offset, where a positive value
 * means narrower, and the offset is then taken from the starting width to give the reported width.
 */
#include "shared/components/image/image_resize.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct ImageResizeCase {
    ImageResizeHandle handle;
    ImageAlignment alignment;
    double width;
    double travel; // pointer movement to the right
    double offset;
    double reported;
};
class ImageResizeArithmetic : public ::testing::TestWithParam<ImageResizeCase> {};
TEST_P(ImageResizeArithmetic, OffsetAndReportedWidth) {
    const auto& c = GetParam();
    // The drag starts at 500, an arbitrary origin, since the expected offsets depend on the travel
    // alone. The right handle reverses the sign, and centre alignment doubles the offset: left
    // handle, centred, 100 to the right gives 200.
    const double offset = imageDragOffset(c.handle, c.alignment, 500, 500 + c.travel);
    EXPECT_DOUBLE_EQ(offset, c.offset);
    EXPECT_DOUBLE_EQ(imageWidthWithOffset(c.width, offset), c.reported);
}
using H = ImageResizeHandle;
using A = ImageAlignment;
// The reported width has a floor of 30: 300 - 400 would be -100 but gives 30, while 300 - 270
// lands exactly on it. The offset itself is not clamped and stays 400.
INSTANTIATE_TEST_SUITE_P(Drags, ImageResizeArithmetic,
                         ::testing::Values(ImageResizeCase{H::left, A::left, 300, 100, 100, 200},
                                           ImageResizeCase{H::left, A::center, 300, 100, 200, 100},
                                           ImageResizeCase{H::left, A::right, 300, 100, 100, 200},
                                           ImageResizeCase{H::right, A::left, 300, 100, -100, 400},
                                           ImageResizeCase{H::right, A::center, 300, -50, 100, 200},
                                           ImageResizeCase{H::right, A::right, 300, -100, 100, 200},
                                           ImageResizeCase{H::left, A::left, 300, -80, -80, 380},
                                           ImageResizeCase{H::left, A::left, 300, 400, 400, 30},
                                           ImageResizeCase{H::right, A::center, 300, -200, 400, 30},
                                           ImageResizeCase{H::left, A::left, 300, 270, 270, 30},
                                           ImageResizeCase{H::left, A::left, 300, 0, 0, 300}));

} // namespace
} // namespace korvella
