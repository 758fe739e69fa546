/*
 * Checks how the sidebar's footer button fades on hover. One test sends enter and leave events to
 * a live button and steps the animation by hand with advance(), so no real time has to pass. The
 * other asks the static lookFor() for the colours at a given progress, without a widget.
 */
#include "app/shell/sidebar_footer_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/manual_frame_time.h"

#include <QApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class SidebarFooterFade : public testing::ManualFrameTime {};

TEST_F(SidebarFooterFade, HoverFadesInAndOutOverTwoHundredMilliseconds) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new SidebarFooterButton(
        0xE8B8, QStringLiteral("Settings"), [] {}, &window);
    window.show();
    QApplication::processEvents();

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->hoverProgress(), 0.0) << "not switched at once";
    advance(100);
    EXPECT_GT(button->hoverProgress(), 0.0);
    EXPECT_LT(button->hoverProgress(), 1.0);
    // 100 and 150 add up to 250 ms, past the 200 ms fade, so the progress must have settled at
    // exactly 1.
    advance(150);
    EXPECT_EQ(button->hoverProgress(), 1.0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    advance(250);
    EXPECT_EQ(button->hoverProgress(), 0.0);
}

TEST_F(SidebarFooterFade, HalfwayTheFillAndIconAreBetweenTheirEnds) {
    const AppColors& colors = AppColors::light();
    const auto half = SidebarFooterButton::lookFor(false, 0.5, colors);
    EXPECT_EQ(half.fill, withOpacity(accentColor, 0.04));
    EXPECT_EQ(half.icon, blendColors(colors.textSecondary, accentColor, 0.5));
    // The same half progress with the button selected gives the full selected fill, so hover does
    // not weaken or strengthen it.
    EXPECT_EQ(SidebarFooterButton::lookFor(true, 0.5, colors).fill, withOpacity(accentColor, 0.10));
}

} // namespace
} // namespace korvella
