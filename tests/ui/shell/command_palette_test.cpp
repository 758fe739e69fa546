#include "app/shell/command_palette.h"

#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(CommandPalette, OpensAsAModalThatEscapeCloses) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto* inner = new QWidget(&window);
    openCommandPalette(inner);
    Overlay* overlay = OverlayHost::of(&window)->topOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->kind(), OverlayKind::dialog);
    EXPECT_EQ(overlay->content()->accessibleName(), QStringLiteral("Command palette"));
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : overlay->content(), Qt::Key_Escape);
    EXPECT_FALSE(overlay->isOpen());
    openCommandPalette(nullptr);  // no window to show it in: nothing happens
}

} // namespace
} // namespace korvella
