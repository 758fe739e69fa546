/*
 * Sends keys to a focusable row and checks which callback runs. A recorder supplies the callbacks
 * and writes a word for each call, so one string shows what ran, in which order and how often. The
 * first test runs a table of keys, some with a callback removed; the second covers the focus ring
 * and a disabled row.
 */
#include "shared/components/rows/keyboard_row.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

struct Recorder {
    std::string calls;
    QPoint menuAt;
    // The callbacks keep a pointer to this recorder, so it has to outlive the row; the tests
    // declare it before the window for that reason.
    KeyboardRow::Callbacks all() {
        return {[this] { calls += "open "; }, [this] { calls += "toggle "; }, [this] { calls += "delete "; },
                [this](QPoint p) {
                    calls += "menu ";
                    menuAt = p;
                }};
    }
};

// One key press and the exact text the recorder should hold afterwards; an empty text means that
// nothing may run.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool withToggle;
    bool withDelete;
    const char* expected;
};

class KeyboardRowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardRowKeys, MapToTheRowsCallbacks) {
    const KeyCase& c = GetParam();
    Recorder rec;
    auto callbacks = rec.all();
    // A null callback stands for a row without that action: Space then falls back to opening,
    // while Delete does nothing.
    if (!c.withToggle)
        callbacks.onToggle = nullptr;
    if (!c.withDelete)
        callbacks.onDelete = nullptr;
    QWidget window;
    auto* row = new KeyboardRow(new QLabel(QStringLiteral("Task")), callbacks, &window);
    row->setGeometry(10, 20, 200, 40);
    window.show();
    QTest::keyClick(row, c.key, c.modifiers);
    EXPECT_EQ(rec.calls, c.expected);
    if (std::string(c.expected) == "menu ") {
        // A menu opened by key has no mouse position, so it appears at the row's centre. For 200
        // by 40 that is (99, 19), since QRect rounds down from its last pixel, 199 by 39.
        EXPECT_EQ(rec.menuAt, row->mapToGlobal(QPoint(99, 19)));
    }
}

// The last argument names each case after its name field, so these have to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardRowKeys,
    ::testing::Values(KeyCase{"enter", Qt::Key_Return, Qt::NoModifier, true, true, "open "},
                      KeyCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true, true, "open "},
                      KeyCase{"space", Qt::Key_Space, Qt::NoModifier, true, true, "toggle "},
                      KeyCase{"spaceWithoutToggleOpens", Qt::Key_Space, Qt::NoModifier, false, true, "open "},
                      KeyCase{"delete", Qt::Key_Delete, Qt::NoModifier, true, true, "delete "},
                      KeyCase{"deleteWithoutCallback", Qt::Key_Delete, Qt::NoModifier, true, false, ""},
                      KeyCase{"menuKey", Qt::Key_Menu, Qt::NoModifier, true, true, "menu "},
                      KeyCase{"shiftF10", Qt::Key_F10, Qt::ShiftModifier, true, true, "menu "},
                      KeyCase{"ctrlEnterIgnored", Qt::Key_Return, Qt::ControlModifier, true, true, ""},
                      KeyCase{"plainF10Ignored", Qt::Key_F10, Qt::NoModifier, true, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardRowFocus, RingOnlyForKeyboardFocusAndNothingWhenDisabled) {
    Recorder rec;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* row = new KeyboardRow(new QLabel(QStringLiteral("Task")), rec.all());
    layout->addWidget(row);
    window.show();
    window.activateWindow();
    // Focus only takes effect in an active window, so the checks below would mean nothing without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(row->focusPolicy(), Qt::TabFocus);

    row->clearFocus(); // activation may have handed it focus already
    // The reason passed with the focus decides about the ring: Tab shows it, the mouse reason
    // further down does not.
    row->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(row->showFocus());
    const QImage ringed = row->grab().toImage();
    // Samples the middle of the top edge, one pixel in, where the ring is drawn.
    EXPECT_EQ(ringed.pixelColor(row->width() / 2, 1), QColor(0xE2, 0x72, 0x5B));
    row->clearFocus();
    EXPECT_FALSE(row->showFocus());
    row->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(row->showFocus());

    row->setRowEnabled(false);
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
    // The key is sent straight to the row without needing focus, so the row itself has to ignore
    // it while disabled.
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(rec.calls, "");
}

} // namespace
} // namespace korvella
