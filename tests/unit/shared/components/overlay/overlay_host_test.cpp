/*
 * Drives the overlay host of a real window with simulated mouse and key input, and checks the
 * placement functions as plain arithmetic. The host opens dialogs, sheets, popups, hover cards and
 * toasts over the window; the tests follow where each one lands, who holds the focus while it is
 * open and who gets it back. The placement tests need no window and compare rectangles from
 * tables. The toast tests add a hand-driven clock, so no test waits for a countdown. QRect's
 * right() and bottom() are inclusive, which explains many of the one-pixel differences in the
 * expected numbers.
 */
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/overlay_placement.h"
#include "shared/components/overlay/popup_key_filter.h"
#include "shared/components/overlay/toast_layer.h"
#include "shared/components/overlay/toast_view.h"
#include "shared/components/theme/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace korvella;
using namespace std::chrono_literals;

namespace {

// A window with two focusable fields, shown and active, so focus behaves as in the app.
class OverlayHostTest : public ::testing::Test {
protected:
    // The window has to be active, because QApplication::focusWidget() reports nothing otherwise.
    // Focus starts in the second field, not the first: a test can then tell focus being given back
    // from focus merely landing on the window's first control.
    void SetUp() override {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addStretch();
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        second->setFocus(Qt::OtherFocusReason);
        host = OverlayHost::of(&window);
    }

    // Builds a 300 x 200 dialog body with a line edit and a button. The edit is created first, so
    // it comes first in the tab order and is the control expected to receive the focus. Pass inner
    // to get a pointer to it.
    QWidget* dialogContent(QWidget** inner = nullptr) {
        auto* content = new QWidget;
        content->setFixedSize(300, 200);
        auto* edit = new QLineEdit(content);
        edit->setGeometry(20, 20, 200, 30);
        auto* button = new QPushButton("OK", content);
        button->setGeometry(20, 100, 80, 30);
        if (inner)
            *inner = edit;
        return content;
    }

    QWidget window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    OverlayHost* host = nullptr;
};

TEST_F(OverlayHostTest, OneHostPerWindow) {
    EXPECT_EQ(OverlayHost::of(first), host);
    EXPECT_EQ(host->window(), &window);
}

TEST_F(OverlayHostTest, DialogTakesFocusAndGivesItBackWhenClosed) {
    QWidget* edit = nullptr;
    Overlay* overlay = host->showDialog(dialogContent(&edit));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // In the 800 x 600 window the left edge is (800 - 300) / 2 = 250 and the top is (600 - 200) /
    // 2 = 200.
    EXPECT_EQ(overlay->contentGeometry(), QRect(250, 200, 300, 200)); // centred

    QSignalSpy finished(overlay, &Overlay::finished);
    overlay->close(42);
    ASSERT_EQ(finished.size(), 1);
    // finished carries the result first and then whether the overlay was dismissed. close(42)
    // therefore reports 42 and false, where a barrier click reports true.
    EXPECT_EQ(finished[0][0].toInt(), 42);
    EXPECT_FALSE(finished[0][1].toBool());
    EXPECT_EQ(QApplication::focusWidget(), second);
    overlay->close(7); // a second close changes nothing
    EXPECT_EQ(finished.size(), 1);
}

// Opened from a control that takes no focus (a sidebar row): closing leaves no field of the window focused, so
// no focus ring appears on whichever control comes next.
TEST_F(OverlayHostTest, ADialogOpenedWithoutFocusHandsNoControlTheFocusWhenClosed) {
    QApplication::focusWidget()->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QWidget* edit = nullptr;
    Overlay* overlay = host->showDialog(dialogContent(&edit));
    ASSERT_EQ(QApplication::focusWidget(), edit);
    overlay->close();
    // Handling pending events first means that a focus change made late, through the event loop,
    // is caught as well.
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), first);
    EXPECT_NE(QApplication::focusWidget(), second);
}

// One click on an open dialog; the point is in window coordinates.
struct BarrierCase {
    const char* name;
    bool dismissible;
    // The dialog covers x 250 to 549 and y 200 to 399. So (20, 20) is on the barrier, and (400,
    // 380) is on the bare dialog body, clear of its edit and button.
    QPoint click;
    bool closes;
};

TEST_F(OverlayHostTest, BarrierClickClosesOnlyOutsideAndOnlyWhenAllowed) {
    const BarrierCase cases[] = {
        {"outside", true, {20, 20}, true},
        {"inside the dialog", true, {400, 380}, false},
        {"outside, not dismissible", false, {20, 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayOptions options;
        options.barrierDismissible = c.dismissible;
        QPointer<Overlay> overlay = host->showDialog(dialogContent(), options);
        QSignalSpy finished(overlay.data(), &Overlay::finished);
        // Asking the window for the child at that point sends the click to whichever widget is
        // really on top there. The point then has to be mapped into that widget's own coordinates.
        QWidget* target = window.childAt(c.click);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, c.click));
        ASSERT_EQ(finished.size(), c.closes ? 1 : 0);
        if (c.closes) {
            EXPECT_TRUE(finished[0][1].toBool()); // dismissed, no result
            EXPECT_EQ(QApplication::focusWidget(), second);
        } else {
            // The dialog is still open in the cases that refuse the click. It has to go before the
            // next pass, or the next dialog would be stacked on top of it.
            overlay->dismiss();
        }
        // Clicks never reach the page behind an overlay.
        EXPECT_NE(target, first);
    }
}

TEST_F(OverlayHostTest, EscapeClosesTheTopOverlayOnly) {
    QWidget* innerEdit = nullptr;
    Overlay* lower = host->showDialog(dialogContent());
    Overlay* upper = host->showDialog(dialogContent(&innerEdit));
    ASSERT_EQ(QApplication::focusWidget(), innerEdit);
    // Each Escape is sent to whichever widget holds the focus at that moment. One press must close
    // one overlay, so the second press depends on the focus having moved back into the lower
    // dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(upper->isOpen());
    EXPECT_TRUE(lower->isOpen());
    EXPECT_EQ(host->topOverlay(), lower);
    // Focus went back into the lower dialog, where it was when the upper one opened.
    EXPECT_TRUE(lower->content()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(lower->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST_F(OverlayHostTest, EscapeWorksWithoutAnyFocusableContentAndCanBeRefused) {
    // With no control inside to focus, the key is still sent to the current focus widget, so this
    // passes only if Escape reaches the overlay from there.
    auto* plain = new QWidget;
    plain->setFixedSize(100, 100);
    Overlay* overlay = host->showDialog(plain);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(overlay->isOpen());

    OverlayOptions stubborn;
    stubborn.escapeDismissible = false;
    Overlay* kept = host->showDialog(dialogContent(), stubborn);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(kept->isOpen());
    kept->dismiss();
}

TEST_F(OverlayHostTest, TabStaysInsideTheDialog) {
    QWidget* edit = nullptr;
    Overlay* overlay = host->showDialog(dialogContent(&edit));
    // The dialog has two controls, so starting from the edit five presses run past the last one
    // twice, on the second and the fourth. Without a wrap-around the focus would escape into the
    // window's own fields.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(overlay->content()->isAncestorOf(QApplication::focusWidget()));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(overlay->content()->isAncestorOf(QApplication::focusWidget()));
    overlay->dismiss();
}

// The sheet is 520 wide while the window has room, at left (1200 - 520) / 2 = 340. Its inclusive
// bottom is 700 - 1 = 699. At a window width of 400, below the maximum, it takes the full 400.
TEST_F(OverlayHostTest, BottomSheetSitsAtTheBottomCentredWithinItsMaximumWidth) {
    window.resize(1200, 700);
    auto* content = new QWidget;
    content->setMinimumHeight(240);
    OverlayOptions options;
    options.maxWidth = 520;
    Overlay* sheet = host->showBottomSheet(content, options);
    const QRect r = sheet->contentGeometry();
    EXPECT_EQ(r.width(), 520);
    EXPECT_EQ(r.left(), (1200 - 520) / 2);
    EXPECT_EQ(r.bottom(), 699);
    // It follows the window.
    window.resize(400, 700);
    EXPECT_EQ(sheet->contentGeometry().width(), 400);
    sheet->dismiss();
}

// The app's sheets (row menus and the like) are capped by default: centred on a wide window, the full width of a
// narrow one; 0 still asks for the window's width.
TEST_F(OverlayHostTest, AnAppSheetIsCappedAndCentredOnAWideWindow) {
    const struct {
        const char* what;
        int windowWidth;
        // The optional keeps "no width given" apart from an explicit 0, which asks for the whole
        // window.
        std::optional<int> maxWidth; // none: the default
        int width;
    } cases[] = {
        {"a wide window", 1400, std::nullopt, kAppSheetMaxWidth},
        {"a narrow window", 480, std::nullopt, 480},
        {"the window's width asked for", 1400, 0, 1400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.resize(c.windowWidth, 700);
        auto* body = new QWidget;
        body->setFixedHeight(160);
        // Two separate calls are needed, because the default maximum applies only when the
        // argument is left out.
        Overlay* sheet = c.maxWidth ? showAppBottomSheet(&window, new SheetFrame(body), *c.maxWidth)
                                    : showAppBottomSheet(&window, new SheetFrame(body));
        ASSERT_TRUE(sheet);
        const QRect r = sheet->contentGeometry();
        EXPECT_EQ(r.width(), c.width);
        EXPECT_EQ(r.left(), (c.windowWidth - c.width) / 2);
        EXPECT_EQ(r.bottom(), 699);
        sheet->dismiss();
    }
}

TEST_F(OverlayHostTest, ASheetWithHeightsOpensAtItsShareAndItsHandleDragsItBetweenThem) {
    window.resize(800, 1000);
    auto* body = new QWidget;
    // The three shares are the least, the opening and the greatest height. Of a window 1000 high
    // they make 300, 550 and 850 pixels. The 0 before them lifts the width cap.
    Overlay* sheet =
        showAppBottomSheet(&window, new SheetFrame(body), 0, OverlayOptions::SheetHeights{0.3, 0.55, 0.85});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->contentGeometry().height(), 550);
    EXPECT_EQ(sheet->contentGeometry().bottom(), 999);
    auto* frame = qobject_cast<SheetFrame*>(sheet->content());
    ASSERT_TRUE(frame);
    // containing() finds the overlay around a widget nested at some depth inside it, and gives
    // null for the window itself, which lies in none.
    EXPECT_EQ(Overlay::containing(body), sheet);
    EXPECT_EQ(Overlay::containing(&window), nullptr);

    // Up past the most: held at 85 %; a press on the content itself drags nothing.
    const QPoint grip(frame->width() / 2, 4);
    QTest::mousePress(frame, Qt::LeftButton, {}, grip);
    // Dragging up by 500 would ask for 550 + 500 = 1050 pixels, so the sheet stops at its greatest
    // height of 850.
    QTest::mouseMove(frame, grip - QPoint(0, 500));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, grip - QPoint(0, 500));
    EXPECT_EQ(sheet->contentGeometry().height(), 850);
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(body, QPoint(10, 300));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(10, 300));
    EXPECT_EQ(sheet->contentGeometry().height(), 850);

    // Down to below the least: held at 30 % while dragged, and let go far below it, the sheet closes.
    const QPoint top(frame->width() / 2, 4);
    QTest::mousePress(frame, Qt::LeftButton, {}, top);
    // Dragging down by 600 asks for 850 - 600 = 250, below the least of 300, so the sheet holds at
    // 300. It stays open because closing is decided on release, not during the drag.
    QTest::mouseMove(frame, top + QPoint(0, 600));
    EXPECT_EQ(sheet->contentGeometry().height(), 300);
    EXPECT_TRUE(sheet->isOpen());
    // The points are relative to the frame, whose top has moved down as the sheet shrank. The same
    // kind of offset therefore lies much further down the screen now, well past the least height.
    QTest::mouseMove(frame, top + QPoint(0, 700));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, top + QPoint(0, 700));
    EXPECT_FALSE(sheet->isOpen());
    EXPECT_TRUE(sheet->wasDismissed());
}

TEST_F(OverlayHostTest, ASheetWithoutHeightsTakesItsContentsHeightAndIgnoresDrags) {
    window.resize(800, 1000);
    auto* body = new QWidget;
    body->setFixedHeight(200);
    Overlay* sheet = showAppBottomSheet(&window, new SheetFrame(body));
    const int opened = sheet->contentGeometry().height();
    // The body asks for 200, and the frame around it may add its own parts; the loose limit only
    // shows that the sheet did not take a share of the window.
    EXPECT_LT(opened, 400);
    EXPECT_FALSE(sheet->sheetHeights());
    // Without heights there is no range to move in, so this must do nothing. If it were applied,
    // the sheet would become 900 high.
    sheet->setSheetFraction(0.9);
    QTest::mousePress(sheet->content(), Qt::LeftButton, {}, QPoint(100, 4));
    QTest::mouseMove(sheet->content(), QPoint(100, 900));
    QTest::mouseRelease(sheet->content(), Qt::LeftButton, {}, QPoint(100, 900));
    EXPECT_EQ(sheet->contentGeometry().height(), opened);
    EXPECT_TRUE(sheet->isOpen());
    sheet->dismiss();
}

TEST_F(OverlayHostTest, PopupAnchoredToAWidgetOpensBelowItAndClosesOnAClickOutside) {
    auto* menu = new QWidget;
    menu->setFixedSize(160, 120);
    Overlay* popup = host->showPopup(menu, first);
    const QRect anchor(first->mapTo(&window, QPoint(0, 0)), first->size());
    // The popup's top is the first row under the anchor, hence bottom() + 1. Its left follows the
    // anchor but keeps at least 8 pixels from the window's edge.
    EXPECT_EQ(popup->contentGeometry().topLeft(), QPoint(std::max(8, anchor.left()), anchor.bottom() + 1));
    QWidget* target = window.childAt(700, 500);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, QPoint(700, 500)));
    EXPECT_FALSE(popup->isOpen());
}

// One placement: the popup's size, the anchor in window coordinates and the corner expected.
struct PopupCase {
    const char* name;
    QSize size;
    QRect anchor;
    QPoint topLeft;
};

// A list under a field that keeps typing: the popup takes no focus, its keys reach it through the filter before
// the field and the window's shortcuts, everything else still types into the field, and once the popup is gone
// the keys are the window's again.
TEST_F(OverlayHostTest, APopupThatTakesNoFocusGetsItsKeysThroughTheFilterWhileTheFieldKeepsTyping) {
    int shortcutDown = 0;
    // A window shortcut on Down would normally take the key before the field sees it. Its counter
    // shows who got each press: it must stay at 0 while the popup is open and rise to 1
    // afterwards.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Down), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, [&] { ++shortcutDown; });

    auto* list = new QWidget;
    list->setFixedSize(200, 120);
    list->setFocusPolicy(Qt::StrongFocus); // would take the focus if the host moved it
    OverlayOptions options = OverlayHost::popupDefaults();
    options.takesFocus = false;
    Overlay* overlay = host->showPopup(list, second, options);
    ASSERT_EQ(QApplication::focusWidget(), second);

    QList<int> seen;
    // Returning true swallows the key, and false passes it on to the field. The handler may
    // dismiss the popup itself, so the filter has to cope with its overlay closing during the
    // call.
    PopupKeyFilter::attach(overlay, [&](QKeyEvent* event) {
        seen.append(event->key());
        if (event->key() == Qt::Key_Escape)
            overlay->dismiss();
        return event->key() != Qt::Key_Tab; // Tab left to the field
    });
    QTest::keyClicks(second, "ab");
    QTest::keyClick(second, Qt::Key_Down);
    QTest::keyClick(second, Qt::Key_Up);
    QTest::keyClick(second, Qt::Key_Return);
    // Control+Down is neither passed to the handler nor a match for the plain Down shortcut, so it
    // adds to neither count.
    QTest::keyClick(second, Qt::Key_Down, Qt::ControlModifier); // a chord is no popup key
    QTest::keyClick(second, Qt::Key_Escape);
    QApplication::processEvents();

    EXPECT_EQ(seen, (QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Escape}));
    EXPECT_EQ(second->text(), QStringLiteral("ab"));
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_EQ(shortcutDown, 0);
    EXPECT_FALSE(overlay->isOpen());

    // The same key pressed once more, now with the popup closed: the list of seen keys stays at
    // four and the window's shortcut fires.
    QTest::keyClick(second, Qt::Key_Down);
    EXPECT_EQ(seen.size(), 4) << "the filter ended with its popup";
    EXPECT_EQ(shortcutDown, 1);
}

TEST(PopupKeyFilterKeys, OnlyTheListKeysWithoutChords) {
    struct KeyCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool popupKey;
    };
    // Shift on Backtab and the keypad flag on Enter are part of how Qt reports those keys, so they
    // must not count as chords. Control and Alt do. Left and letters stay with the field, so its
    // cursor and typing keep working.
    const KeyCase cases[] = {
        {Qt::Key_Up, Qt::NoModifier, true},         {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Backtab, Qt::ShiftModifier, true}, {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Down, Qt::AltModifier, false},     {Qt::Key_Return, Qt::ControlModifier, false},
        {Qt::Key_Left, Qt::NoModifier, false},      {Qt::Key_A, Qt::NoModifier, false},
    };
    for (const KeyCase& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(PopupKeyFilter::isPopupKey(event), c.popupKey) << c.key;
    }
}

TEST(PlacePopup, StaysInsideTheWindow) {
    const QRect bounds(0, 0, 800, 600);
    // The popup goes below the anchor, at 50 + 20 = 70. Near the bottom, 580 + 100 passes the 592
    // limit left by the 8 pixel margin, so it flips to 560 - 100 = 460. On the right, 700 + 200 is
    // too far, so the left becomes 800 - 8 - 200 = 592. Where a popup fits neither way, the left
    // or top margin of 8 wins.
    const PopupCase cases[] = {
        {"below the anchor", {100, 100}, {50, 50, 40, 20}, {50, 70}},
        {"flipped above near the bottom", {100, 100}, {50, 560, 40, 20}, {50, 460}},
        {"pushed in from the right edge", {200, 100}, {700, 50, 40, 20}, {592, 70}},
        {"a point at the left edge", {100, 100}, {0, 10, 0, 0}, {8, 10}},
        {"no room either way: clamped", {100, 590}, {50, 300, 40, 20}, {50, 8}},
        {"wider than the window: left margin", {900, 50}, {300, 50, 10, 10}, {8, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placePopup(c.size, c.anchor, bounds).topLeft(), c.topLeft);
    }
}

// Anchors at every edge and corner (and partly outside) of windows large and small, popups small and taller
// than the window, under each rule: the rectangle always lies inside the window's margins, keeps its size when
// that fits, and sits beside the anchor whenever one side has the room.
TEST(PlaceAnchoredPopup, StaysInsideTheWindowForEveryAnchorAndWindowSize) {
    // The sizes go down to 12 x 10, which is smaller than two margins of 8. With 4 popups, 11
    // anchors and 4 rules this makes 1056 placements, checked against rules rather than a table of
    // results.
    const QSize windows[] = {{1400, 900}, {800, 600}, {480, 360}, {320, 240}, {200, 150}, {12, 10}};
    const QSize popups[] = {{120, 40}, {300, 420}, {300, 760}, {900, 200}};
    struct RuleCase {
        const char* name;
        AnchoredPopupRule rule;
    };
    const RuleCase rules[] = {{"below", {}},
                              {"above first", {.preferAbove = true}},
                              {"right-aligned", {.alignRight = true}},
                              {"with a gap", {.gap = 4}}};
    for (const QSize window : windows) {
        const QRect bounds(QPoint(0, 0), window);
        const int w = window.width();
        const int h = window.height();
        // Four corners, three places at half height, two bare points of no size and two anchors
        // that hang over the window's edge.
        const QRect anchors[] = {
            {0, 0, 100, 24},
            {w - 100, 0, 100, 24},
            {0, h - 24, 100, 24},
            {w - 100, h - 24, 100, 24},
            {w / 2 - 50, h / 2, 100, 24},
            {0, h / 2, 100, 24},
            {w - 100, h / 2, 100, 24},
            {w / 2, 0, 0, 0},
            {w, h, 0, 0},
            {-40, -10, 100, 24},
            {w - 20, h - 5, 100, 24},
        };
        for (const QSize popup : popups) {
            for (const QRect& anchor : anchors) {
                for (const RuleCase& r : rules) {
                    SCOPED_TRACE(::testing::Message()
                                 << r.name << " " << popup.width() << "x" << popup.height() << " at " << anchor.x()
                                 << "," << anchor.y() << " in " << w << "x" << h);
                    const QRect placed = placeAnchoredPopup(popup, anchor, bounds, r.rule);
                    // A margin of 8 on both sides needs more than 16 pixels. In a smaller window
                    // it is dropped, and the popup may fill the whole of it.
                    const int margin = std::min(w, h) > 16 ? 8 : 0;
                    const QRect inner = w > 16 && h > 16 ? bounds.adjusted(margin, margin, -margin, -margin) : bounds;
                    EXPECT_TRUE(bounds.contains(placed));
                    if (w > 16)
                        EXPECT_TRUE(placed.left() >= inner.left() && placed.right() <= inner.right());
                    if (h > 16)
                        EXPECT_TRUE(placed.top() >= inner.top() && placed.bottom() <= inner.bottom());
                    // Cut only where the window has no room for it.
                    EXPECT_EQ(placed.width(), std::min(popup.width(), inner.width()));
                    // A 300 x 420 popup in a 480 x 360 window has 360 - 16 = 344 pixels of height,
                    // so it must come out as 300 x 344.
                    EXPECT_EQ(placed.height(), std::min(popup.height(), inner.height()));
                    // Beside the anchor when either side has the room: below it or above it, never over it.
                    const int below = anchor.top() + anchor.height() + r.rule.gap;
                    // Both values are edges, not last pixels: a popup below starts at one, and a
                    // popup above ends just before the other, hence the + 1 on each inclusive
                    // bottom. For an anchor at y 576 in a 600 high window with a gap of 4, above
                    // is 572, so a 40 high popup covers 532 to 571.
                    const int above = anchor.top() - r.rule.gap;
                    // A side has room only if the popup fits there without entering the margin. A
                    // point at the bottom right corner of an 800 x 600 window has none: below
                    // starts at 600, and above would end at 600, past 592. Then only the checks on
                    // size and margins apply.
                    const bool roomBelow = below >= inner.top() && below + placed.height() <= inner.bottom() + 1;
                    const bool roomAbove = above - placed.height() >= inner.top() && above <= inner.bottom() + 1;
                    if (roomBelow || roomAbove)
                        EXPECT_TRUE(placed.top() == below || placed.bottom() + 1 == above) << placed.y();
                    // The side tried first wins when it has the room.
                    if (r.rule.preferAbove ? roomAbove : roomBelow)
                        EXPECT_EQ(r.rule.preferAbove ? placed.bottom() + 1 : placed.top(),
                                  r.rule.preferAbove ? above : below);
                }
            }
        }
    }
}

// A frame is moved first and cut only when it is larger than the space between the margins. With a
// margin of 8, the frame past the bottom moves to 300 - 8 - 100 = 192, and the 500 high one is cut
// to 300 - 16 = 284. With no margin, the frame past the right moves to 400 - 100 = 300.
TEST(KeepInsideBounds, CutsAndMovesAFrameTheLeastIntoTheWindow) {
    const QRect bounds(0, 0, 400, 300);
    const struct {
        const char* name;
        QRect frame;
        int margin;
        QRect kept;
    } cases[] = {
        {"inside: unchanged", {10, 10, 100, 100}, 0, {10, 10, 100, 100}},
        {"past the right edge: moved left", {350, 10, 100, 100}, 0, {300, 10, 100, 100}},
        {"past the bottom: moved up", {10, 250, 100, 100}, 8, {10, 192, 100, 100}},
        {"above the top: moved down", {10, -30, 100, 100}, 8, {10, 8, 100, 100}},
        {"taller than the window: cut", {10, 40, 100, 500}, 8, {10, 8, 100, 284}},
        {"wider than the window: cut", {-20, 10, 900, 50}, 0, {0, 10, 400, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keepInsideBounds(c.frame, bounds, c.margin), c.kept);
    }
}

// A card placed at an anchor point. Only the window's width is given, as its height plays no part
// in the rule.
struct HoverCase {
    const char* name;
    QPointF anchor;
    QSizeF size;
    qreal windowWidth;
    QPointF topLeft;
};

TEST(PlaceHoverCard, FollowsTheWindowEdgeRules) {
    // The card's top is 78 above the anchor (300 gives 222). At 50 that would be -28, so it goes
    // 28 below instead, to 78. At the right edge the left is the window's width less 208: 1000
    // gives 792 and 200 gives -8. The last case shows that this limit beats the left margin of 8.
    const HoverCase cases[] = {
        {"centred above", {400, 300}, {60, 20}, 1000, {330, 222}},
        {"left edge", {4, 300}, {60, 20}, 1000, {8, 222}},
        {"right edge", {950, 300}, {60, 20}, 1000, {792, 222}},
        {"near the top goes below", {400, 50}, {60, 20}, 1000, {330, 78}},
        {"narrow window: right rule wins", {4, 300}, {60, 20}, 200, {-8, 222}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeHoverCard(c.anchor, c.size, c.windowWidth), c.topLeft);
    }
}

TEST_F(OverlayHostTest, HoverCardReplacesThePreviousAndTakesNoFocus) {
    auto* a = new QWidget;
    host->showHoverCard(a, {10, 10});
    // This guarded pointer hides the fixture's field of the same name. It turns null if the host
    // deletes the old card, so the check below can accept a card that is deleted or only hidden.
    QPointer<QWidget> first = a;
    auto* b = new QWidget;
    host->showHoverCard(b, {20, 30});
    EXPECT_EQ(host->hoverCard(), b);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(b->pos(), QPoint(20, 30));
    EXPECT_EQ(QApplication::focusWidget(), second);
    host->hideHoverCard();
    EXPECT_EQ(host->hoverCard(), nullptr);
}

// Toasts run on the frame scheduler's clock, switched to manual time here.
class ToastLayerTest : public OverlayHostTest {
protected:
    void SetUp() override {
        OverlayHostTest::SetUp();
        // Manual time makes the clock stand still between calls to advance(), so the expected
        // times do not depend on the speed of the machine.
        FrameScheduler::instance().setManualTime(true);
    }
    // The scheduler is a single shared instance. Left on manual time, it would stop the animations
    // of tests that run later in the same process.
    void TearDown() override { FrameScheduler::instance().setManualTime(false); }
    void advance(std::chrono::milliseconds ms) { FrameScheduler::instance().advance(ms); }
};

TEST_F(ToastLayerTest, ANewToastReplacesTheOldOneWhichNeverClearsItsSuccessor) {
    ToastLayer* layer = host->toastLayer();
    int firstCleared = 0;
    int secondCleared = 0;
    // The guarded pointer shows that the old view is already gone when the second show() returns.
    // Its callback must not run: it would clear the state that now belongs to the new toast.
    QPointer<ToastView> a = layer->show({.message = "Saved"}, [&] { ++firstCleared; });
    advance(1000ms);
    ToastView* b = layer->show({.message = "Saved"}, [&] { ++secondCleared; });
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(layer->current(), b);
    // The clock now stands at 4500 ms. The first toast would have ended at 4000; the second, shown
    // at 1000, lasts until 5000 and has left by 5300, before the last check at 5500.
    advance(3500ms); // the first toast's 4 s would have run out here
    EXPECT_FALSE(b->isDismissing());
    advance(1000ms); // its own 4 s, then the 300 ms exit
    EXPECT_TRUE(b->isDismissing());
    EXPECT_EQ(firstCleared, 0);
    EXPECT_EQ(secondCleared, 1);
}

TEST_F(ToastLayerTest, UndoRunsOnceStopsTheRingAndDismissesOnce) {
    ToastLayer* layer = host->toastLayer();
    int undone = 0;
    int cleared = 0;
    ToastView* view = layer->show({.message = "Task deleted",
                                   .look = ToastLook::destructive(),
                                   .button = ToastButton::undo,
                                   .onAction = [&] { ++undone; }},
                                  [&] { ++cleared; });
    advance(200ms);
    // After 200 of 4000 ms the ring has 1 - 0.05 = 0.95 left.
    EXPECT_NEAR(view->countdown(), 0.95, 0.02);
    EXPECT_EQ(view->accessibleName(), "Task deleted");

    QWidget* button = view->actionButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "Undo");
    EXPECT_EQ(view->childAt(view->actionButtonRect().center()), button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space); // a second press, from the keyboard, does nothing more
    const double ring = view->countdown();
    // This is longer than the whole countdown. A timer still running after the press would move
    // the ring or clear the toast a second time.
    advance(5000ms);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(cleared, 1);
    EXPECT_DOUBLE_EQ(view->countdown(), ring);
}

// Records the rectangles a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* target) { target->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        // Returning false lets the paint event go on to the widget, so recording does not change
        // what is drawn.
        return false;
    }
};

// The countdown ring is the only thing moving once the toast is in: it redraws its own opaque square, and only when
// its arc has moved, not the card on each frame, nor the rows beneath the translucent toast.
TEST_F(ToastLayerTest, TheUndoRingRedrawsOnlyItsSquareAndOnlyWhenItsArcMoves) {
    // A widget under the whole toast shows whether painting spreads: were the ring not opaque, Qt
    // would have to repaint this one first.
    auto* beneath = new QWidget(&window);
    beneath->setGeometry(window.rect());
    beneath->lower();
    beneath->show();
    ToastView* view =
        host->toastLayer()->show({.message = "Task completed", .button = ToastButton::undo, .duration = 4000ms}, [] {});
    advance(400ms); // in place
    QApplication::processEvents();
    auto* face = view->findChild<QWidget*>("toastRingFace");
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->isVisible());
    // The recorders start only after the slide-in is over, so its paints are not counted.
    PaintRecorder cardPaints(view);
    PaintRecorder facePaints(face);
    PaintRecorder beneathPaints(beneath);
    const double before = view->countdown();
    // 62 frames of 16 ms make 992 ms, about a quarter of the 4 s, which is the 0.25 expected
    // below.
    for (int frame = 0; frame < 62; ++frame) { // one second of frames
        advance(16ms);
        QApplication::processEvents();
    }
    EXPECT_NEAR(before - view->countdown(), 0.25, 0.02);
    // The arc is about 57 pixels long and counts down over 4 s: some 14 steps a second, never one per frame.
    EXPECT_GE(facePaints.rects.size(), 5);
    // The limits leave wide slack around 14 but stay well under 62, the count if each frame
    // repainted the ring.
    EXPECT_LE(facePaints.rects.size(), 30);
    EXPECT_TRUE(cardPaints.rects.isEmpty());
    EXPECT_TRUE(beneathPaints.rects.isEmpty()) << "the square is opaque: nothing under the toast repaints";
    EXPECT_LE(face->width(), 26);
    EXPECT_LE(face->height(), 26);
    EXPECT_GT(face->x(), view->actionButtonRect().right() - 4) << "the ring sits right of the Undo button";

    QTest::mouseClick(view->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(face->isVisible()) << "the card draws the ring as it slides out";
    const double stopped = view->countdown();
    advance(2000ms);
    EXPECT_DOUBLE_EQ(view->countdown(), stopped) << "the ring stops where the Undo was pressed";
}

// While it slides, the toast blits one picture of its card; that picture follows the theme and the toast's width.
TEST_F(ToastLayerTest, ASlidingToastDrawsTheCardOfTheThemeAndWidthItHasNow) {
    Theme::install(&window, Theme::light());
    ToastView* view = host->toastLayer()->show({.message = "Task completed", .button = ToastButton::undo}, [] {});
    advance(100ms); // half way in
    ASSERT_GT(view->entry(), 0.0);
    ASSERT_LT(view->entry(), 1.0);
    // The clock does not move between these pictures, so the toast stays at the same point of its
    // slide and only the theme can make them differ.
    const auto frame = [&] { return view->grab().toImage(); };
    const QImage light = frame();
    Theme::install(&window, Theme::dark());
    const QImage dark = frame();
    Theme::install(&window, Theme::light());
    EXPECT_NE(dark, light) << "the card is drawn again for the dark theme";
    EXPECT_EQ(frame(), light) << "and again for the light one";

    // Wider: the card's right edge moves with the toast.
    const int inset = int(std::ceil(14 * view->devicePixelRatioF()));
    const auto cardNearRightEdge = [&](const QImage& image) {
        return qAlpha(image.pixel(image.width() - inset, image.height() - 1 - inset)) > 0;
    };
    ASSERT_TRUE(cardNearRightEdge(light));
    // A stored picture of the old width would leave the 40 new pixels on the right empty, and the
    // probe near that edge would find them transparent.
    view->resize(view->width() + 40, view->height());
    EXPECT_TRUE(cardNearRightEdge(frame()));
    Theme::uninstall(&window);
}

// A page's bottom action that the toast keeps clear of: the toast rises above it only while the bar shows under
// where the toast would sit.
TEST_F(ToastLayerTest, AToastSitsAboveABottomBarItKeepsClearOf) {
    const struct {
        const char* name;
        QRect bar;
        bool shown;
        bool lifted;
    } cases[] = {
        {"a full-width bar at the bottom", QRect(0, 540, 800, 60), true, true},
        {"the same bar hidden", QRect(0, 540, 800, 60), false, false},
        {"a bar in the left corner, beside the toast", QRect(0, 540, 120, 60), true, false},
        {"a bar higher up the page", QRect(0, 200, 800, 60), true, false},
    };
    ToastLayer* layer = host->toastLayer();
    layer->show({.message = "Milestone achieved"});
    // The resting place with no bar set serves as the reference for each case.
    const QRect free = layer->geometry();
    layer->clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = std::make_unique<QWidget>(&window);
        bar->setGeometry(c.bar);
        bar->setVisible(c.shown);
        // The layer does not own the bar, which is destroyed at the end of each pass. The layer
        // therefore has to notice when it goes and not use it later.
        layer->keepClearOf(bar.get());
        layer->show({.message = "Milestone achieved"});
        const QRect toast = layer->geometry();
        if (c.lifted) {
            // The layer's rectangle includes 8 pixels of shadow under the card. The card itself
            // must end at least 8 above the bar, so at 532 or higher up.
            EXPECT_LE(toast.bottom() - 8, c.bar.top() - 8); // the card, its shadow below it aside
            EXPECT_EQ(toast.size(), free.size());
        } else {
            EXPECT_EQ(toast, free);
        }
        layer->clear();
    }
    // A bar that went is forgotten.
    layer->show({.message = "Saved"});
    EXPECT_EQ(layer->geometry(), free);
}

// One drag over 100 ms. Speed is distance over that time, so 15 pixels make 150 px/s; a negative
// dy goes up.
struct FlingCase {
    const char* name;
    qreal dy; // pixels moved, evenly, in the 100 ms before release
    bool dismisses;
};

// The speed needed lies between 50 and 150 px/s, and direction counts as well: 300 px/s upwards
// does nothing.
TEST_F(ToastLayerTest, OnlyAFastDownwardFlingDismisses) {
    const FlingCase cases[] = {
        {"down at 150 px/s", 15, true},
        {"down at 50 px/s", 5, false},
        {"up at 300 px/s", -30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToastView* view = host->toastLayer()->show({.message = "Moved"});
        const QPointF start(60, 20);
        // The events are built by hand so that each carries a chosen timestamp, from which the
        // speed follows whatever the real time between calls. The release has no buttons set, as
        // the button is already up by then.
        auto send = [&](QEvent::Type type, QPointF pos, ulong time, Qt::MouseButtons buttons) {
            QMouseEvent e(type, pos, view->mapToGlobal(pos), Qt::LeftButton, buttons, {});
            e.setTimestamp(time);
            QApplication::sendEvent(view, &e);
        };
        send(QEvent::MouseButtonPress, start, 1000, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(0, c.dy / 2), 1050, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(0, c.dy), 1100, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(0, c.dy), 1100, Qt::NoButton);
        EXPECT_EQ(view->isDismissing(), c.dismisses);
    }
}

TEST_F(ToastLayerTest, LayerSitsAtTheBottomAndIsNoWiderThan400) {
    ToastLayer* layer = host->toastLayer();
    layer->show({.message = "Hello"});
    EXPECT_EQ(layer->width(), 400);
    // A 400 wide layer in the 800 window covers 200 to 599, whose centre rounds down to 399.
    EXPECT_EQ(layer->geometry().center().x(), 399);
    window.resize(300, 600);
    // Below the 400 limit the layer keeps 16 pixels free on each side, so a 300 wide window gives
    // 268. It follows the resize while the toast is showing.
    EXPECT_EQ(layer->width(), 300 - 32);
    // The card stays 24 above the window's bottom, and the layer may reach 8 further down for the
    // shadow, to 584 at most.
    EXPECT_LE(layer->geometry().bottom(), 600 - 24 + 8);
    layer->clear();
    EXPECT_FALSE(layer->isVisible());
}

} // namespace
