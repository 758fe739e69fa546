/*
 * Drives the sort menu button and the add row as live widgets and checks what they report back.
 * The menu tests open the list through the button, fetch it from the window's top overlay and
 * choose from it directly, while the row test sends mouse and hover events and samples rendered
 * pixels. Selection feedback is counted through a signal of the process-wide MotionSettings
 * instance, so a setting changed there outlives the test unless it is put back.
 */
#include "shared/components/menus/sort_menu_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/rows/add_entity_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

const QList<SortMenuOption> kSortMenuTestOptions{{QStringLiteral("By organization"), 0xEF0B},
                                                 {QStringLiteral("Alphabetical"), 0xE5D3},
                                                 {QStringLiteral("Date added"), 0xE050}};

struct SortMenuWindow {
    SortMenuWindow() {
        window.resize(400, 400);
        window.show();
    }
    // The overlay's content may be the list itself or a widget wrapped around it, so both are
    // tried. Null means that no overlay is open or that the top one holds no list.
    SortMenuList* openList() {
        Overlay* top = OverlayHost::of(&window)->topOverlay();
        if (!top)
            return nullptr;
        auto* list = qobject_cast<SortMenuList*>(top->content());
        return list ? list : top->content()->findChild<SortMenuList*>();
    }
    QWidget window;
};

TEST(SortMenuButton, OpensOneLinePerOptionAndReportsTheChosenIndexAfterClosing) {
    SortMenuWindow w;
    QList<int> chosen;
    auto* button = new SortMenuButton(
        kSortMenuTestOptions, 1, QStringLiteral("Sort people"), true, [&](int index) { chosen << index; }, &w.window);
    button->show();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Sort people"));
    QTest::mouseClick(button, Qt::LeftButton);
    SortMenuList* list = w.openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->options(), kSortMenuTestOptions);
    EXPECT_EQ(list->current(), 1) << "the current option is the marked one";

    int feedback = 0;
    // The list is the context object, so the connection ends with it.
    QObject::connect(&MotionSettings::instance(), &MotionSettings::selectionFeedbackRequested, list,
                     [&] { ++feedback; });
    // A QPointer turns null if closing deletes the overlay, so the check below accepts both a
    // deleted overlay and one that exists but is closed.
    QPointer<Overlay> overlay = OverlayHost::of(&w.window)->topOverlay();
    ASSERT_TRUE(list->choose(2));
    EXPECT_EQ(chosen, QList<int>{2});
    EXPECT_EQ(feedback, 1);
    EXPECT_TRUE(!overlay || !overlay->isOpen()) << "the menu closes with the choice";
    EXPECT_EQ(button->current(), 1) << "the host decides what is current";
    EXPECT_TRUE(button->highlighted());
}

TEST(SortMenuButton, AChoiceMadeAfterTheButtonWentReachesNobody) {
    SortMenuWindow w;
    int chosen = 0;
    auto* button = new SortMenuButton(
        kSortMenuTestOptions, 0, QStringLiteral("Sort"), false, [&](int) { ++chosen; }, &w.window);
    button->open();
    SortMenuList* list = w.openList();
    ASSERT_NE(list, nullptr);
    // The menu is still open here. The list has to outlive the button, and the choice must then
    // stop short of the callback.
    delete button;
    list->choose(1);
    EXPECT_EQ(chosen, 0);
}

TEST(AddEntityRow, ClickGivesFeedbackAndRunsItsActionAndHoverTurnsItToTheAccent) {
    // Without animations the hover progress jumps straight to its end value, so the exact
    // comparisons with 1.0 and 0.0 hold without waiting.
    MotionSettings::instance().setDisableAnimations(true);
    int clicked = 0;
    int feedback = 0;
    AddEntityRow row(QStringLiteral("Add person"), [&] { ++clicked; });
    QObject::connect(&MotionSettings::instance(), &MotionSettings::selectionFeedbackRequested, &row,
                     [&] { ++feedback; });
    row.resize(300, row.sizeHint().height());
    row.show();
    EXPECT_EQ(row.height(), 42);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Add person"));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(feedback, 1);

    const auto circleCentre = [&row] {
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // Leaving out DrawWindowBackground keeps the white fill wherever the row paints nothing.
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Beside the "+" stroke, inside the circle.
        return QColor(image.pixel(AddEntityRow::kPaddingX + 5, row.height() / 2 - 5));
    };
    EXPECT_EQ(circleCentre(), QColor(Qt::white)) << "at rest the circle is empty";
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(&row, &enter);
    EXPECT_EQ(row.hoverProgress(), 1.0);
    const QColor fill = circleCentre();
    EXPECT_NE(fill, QColor(Qt::white)) << "the pointer fills the circle with the accent";
    // Comparing channels leaves the accent's exact shade open but rejects a neutral grey, where
    // red equals blue.
    EXPECT_GT(fill.red(), fill.blue());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_EQ(row.hoverProgress(), 0.0);
    MotionSettings::instance().setDisableAnimations(false);
}

} // namespace
} // namespace korvella
