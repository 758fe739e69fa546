// The frameless window's own frame under a real window manager (openbox, started for these tests on the tests' X
// server): its edges resize through the window manager, its title bar moves and maximises it.
#include "app/shell/main_window.h"
#include "app/shell/title_bar.h"
#include "support/pump_until.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace korvella {
namespace {

// The pointer of a user: another X client's XTEST input, in root coordinates.
struct FramePointer {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ~FramePointer() { xcb_disconnect(connection); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }
    void moveTo(QPoint at) {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), qint16(at.x()), qint16(at.y()),
                            0);
        settle();
    }
    void press() {
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }
    void release() {
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }
    // Both clicks in one flush: the server stamps them together, so a busy machine cannot stretch the pause between
    // them past the double-click interval, as one round trip a step can.
    void doubleClick() {
        for (int i = 0; i < 2; ++i) {
            xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        settle();
    }
    void rightClick() {
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 3, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }
    // Waits until the server has taken the input (a round trip on this connection).
    void settle() {
        xcb_flush(connection);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // From now on, tells when another client (the window manager) takes the pointer from `window`.
    void watchGrabsFrom(xcb_window_t window) {
        const uint32_t mask = XCB_EVENT_MASK_LEAVE_WINDOW;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        settle();
        m_grabbed = false;
    }
    bool pointerGrabbed() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_LEAVE_NOTIFY &&
                reinterpret_cast<xcb_leave_notify_event_t*>(event)->mode == XCB_NOTIFY_MODE_GRAB)
                m_grabbed = true;
            std::free(event);
        }
        return m_grabbed;
    }
    bool m_grabbed = false;
    // Whether a window manager owns the screen (it names its check window on the root).
    bool windowManagerRunning() {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        if (!atom)
            return false;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool running = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        std::free(atom);
        return running;
    }
};

// Counts what the window's platform window receives from the pointer, so a step waits for the one before.
class PointerEventLog : public QObject {
public:
    int presses = 0;
    int releases = 0;
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        else if (event->type() == QEvent::MouseButtonRelease)
            ++releases;
        else if (event->type() == QEvent::MouseMove)
            ++moves;
        return false;
    }
};

// Openbox on the tests' display, started by the first of these tests and kept for the others (a restarted window
// manager is not known to the application at once); it ends with the test program.
class OpenboxForWindowTests : public ::testing::Environment {
public:
    static QProcess* windowManager() {
        static QProcess* started = start();
        return started;
    }
    void TearDown() override {
        if (s_process) {
            s_process->terminate();
            if (!s_process->waitForFinished(5000))
                s_process->kill();
            delete s_process;
            s_process = nullptr;
        }
    }

private:
    static QProcess* start() {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return nullptr;
        s_process = new QProcess();
        s_process->setProgram(QStringLiteral("openbox"));
        s_process->setArguments({QStringLiteral("--sm-disable")});
        s_process->start();
        FramePointer probe;
        if (!test::pumpUntil([&] { return probe.windowManagerRunning(); }, 15000))
            return nullptr;
        // A window mapped while the window manager still starts can stay unmanaged: show one until one is.
        QWidget first;
        first.setGeometry(10, 10, 100, 100);
        for (int attempt = 0; attempt < 5; ++attempt) {
            first.show();
            if (test::pumpUntil([&] { return first.windowHandle()->isExposed(); }, 3000))
                break;
            first.hide();
            QApplication::processEvents();
        }
        return s_process;
    }
    static inline QProcess* s_process = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kOpenboxEnvironment =
    ::testing::AddGlobalTestEnvironment(new OpenboxForWindowTests());

class X11WindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OpenboxForWindowTests::windowManager())
            GTEST_SKIP() << "openbox is not installed";
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_titleBar = new WindowTitleBar(false, content));
        column->addStretch(1);
        m_window.setContent(content);
        m_window.setGeometry(kStart);
        m_window.show();
        ASSERT_TRUE(test::pumpUntil([&] { return m_window.windowHandle() && m_window.windowHandle()->isExposed(); }));
        m_window.windowHandle()->installEventFilter(&m_log);
        // Placed by the window manager where it was asked to be.
        ASSERT_TRUE(test::pumpUntil([&] { return m_window.geometry() == kStart; }, 5000))
            << m_window.geometry().x() << "," << m_window.geometry().y();
        m_pointer.moveTo(QPoint(700, 500));
        waitForMoves();
        // Another button in between: the first left click here never pairs with the last test's into a double one.
        const int presses = m_log.presses;
        m_pointer.rightClick();
        ASSERT_TRUE(test::pumpUntil([&] { return m_log.presses > presses; }));
    }

    QPoint onScreen(QPoint inWindow) const { return m_window.geometry().topLeft() + inWindow; }
    void waitForMoves() {
        const int seen = m_log.moves;
        test::pumpUntil([&] { return m_log.moves > seen; }, 2000);
    }
    // Press, one pixel that starts the window manager's resize or move, then the rest of the way in steps.
    void dragBy(QPoint from, QPoint delta, QPoint startStep) {
        m_pointer.moveTo(from);
        waitForMoves();
        const int presses = m_log.presses;
        m_pointer.press();
        ASSERT_TRUE(test::pumpUntil([&] { return m_log.presses > presses; }));
        m_pointer.watchGrabsFrom(xcb_window_t(m_window.winId()));
        m_pointer.moveTo(from + startStep);
        waitForMoves();
        // The rest only once the window manager holds the pointer, or it would miss it.
        ASSERT_TRUE(test::pumpUntil([&] { return m_pointer.pointerGrabbed(); }, 5000));
        for (int step = 1; step <= 4; ++step) {
            m_pointer.moveTo(from + startStep + (delta - startStep) * step / 4);
            QApplication::processEvents();
        }
    }

    static constexpr QRect kStart{300, 200, 600, 400};
    MainWindow m_window;
    WindowTitleBar* m_titleBar = nullptr;
    PointerEventLog m_log;
    FramePointer m_pointer;
};

struct X11EdgeCase {
    QPoint from;  // in the window
    QPoint step;  // the first pixel, which starts the resize
    QPoint delta; // from the press to the release
    QRect expected;
};

class X11WindowEdges : public X11WindowFrame, public ::testing::WithParamInterface<X11EdgeCase> {};

// The window manager resizes from where the resize started: the first pixel is not part of it.
TEST_P(X11WindowEdges, ResizeFromEachSideAndCornerThroughTheWindowManager) {
    const X11EdgeCase& c = GetParam();
    dragBy(onScreen(c.from), c.delta, c.step);
    // The window manager tells the window where it is once the drag ends.
    m_pointer.release();
    const bool resized = test::pumpUntil([&] { return m_window.geometry() == c.expected; }, 5000);
    EXPECT_TRUE(resized) << m_window.geometry().x() << "," << m_window.geometry().y() << " "
                         << m_window.geometry().width() << "x" << m_window.geometry().height();
}

INSTANTIATE_TEST_SUITE_P(SidesAndCorners, X11WindowEdges,
                         ::testing::Values(X11EdgeCase{{1, 200}, {-1, 0}, {-41, 0}, {260, 200, 640, 400}},
                                           X11EdgeCase{{598, 200}, {1, 0}, {61, 0}, {300, 200, 660, 400}},
                                           X11EdgeCase{{300, 1}, {0, -1}, {0, -31}, {300, 170, 600, 430}},
                                           X11EdgeCase{{300, 398}, {0, 1}, {0, 51}, {300, 200, 600, 450}},
                                           X11EdgeCase{{2, 2}, {-1, -1}, {-21, -31}, {280, 170, 620, 430}},
                                           X11EdgeCase{{597, 2}, {1, -1}, {21, -31}, {300, 170, 620, 430}},
                                           X11EdgeCase{{2, 397}, {-1, 1}, {-21, 31}, {280, 200, 620, 430}},
                                           X11EdgeCase{{597, 397}, {1, 1}, {41, 51}, {300, 200, 640, 450}}),
                         [](const ::testing::TestParamInfo<X11EdgeCase>& info) { return std::to_string(info.index); });

TEST_F(X11WindowFrame, DoubleClickOnTheTitleBarMaximisesAndRestores) {
    const QPoint onBar = onScreen(QPoint(200, 16));
    m_pointer.moveTo(onBar);
    waitForMoves();
    const int releases = m_log.releases;
    m_pointer.doubleClick();
    ASSERT_TRUE(test::pumpUntil([&] { return m_log.releases >= releases + 2; }));
    EXPECT_TRUE(test::pumpUntil([&] { return m_window.isMaximized(); }, 5000));
    EXPECT_TRUE(test::pumpUntil([&] { return m_window.geometry() == m_window.screen()->availableGeometry(); }, 5000));

    m_pointer.moveTo(onScreen(QPoint(200, 16)));
    waitForMoves();
    m_pointer.doubleClick();
    EXPECT_TRUE(test::pumpUntil([&] { return !m_window.isMaximized() && m_window.geometry() == kStart; }, 5000))
        << "restored to where it was: " << m_window.isMaximized() << " " << m_window.geometry().x() << ","
        << m_window.geometry().y() << " " << m_window.geometry().width() << "x" << m_window.geometry().height();
}

TEST_F(X11WindowFrame, AClickOnTheTitleBarLeavesTheFirstMaximiseClickToTheButton) {
    m_pointer.moveTo(onScreen(QPoint(200, 16)));
    waitForMoves();
    const int releases = m_log.releases;
    m_pointer.press();
    m_pointer.release();
    ASSERT_TRUE(test::pumpUntil([&] { return m_log.releases > releases; }));
    const QPoint maximise = onScreen(m_titleBar->mapTo(&m_window, QPoint(m_titleBar->width() - 46 - 23, 16)));
    m_pointer.moveTo(maximise);
    ASSERT_TRUE(
        test::pumpUntil([&] { return QApplication::widgetAt(maximise) == m_titleBar->findChild<CaptionButtons*>(); }));
    const int presses = m_log.presses;
    m_pointer.press();
    m_pointer.release();
    ASSERT_TRUE(test::pumpUntil([&] { return m_log.releases > releases + 1; }));
    EXPECT_EQ(m_log.presses, presses + 1) << "the press reached the window";
    EXPECT_TRUE(test::pumpUntil([&] { return m_window.isMaximized(); }, 5000));
}

TEST_F(X11WindowFrame, DraggingTheTitleBarMovesTheWindowAndLetsGoOnRelease) {
    const int distance = QApplication::startDragDistance();
    dragBy(onScreen(QPoint(200, 16)), QPoint(150, 80), QPoint(distance, 0));
    const QPoint expected = kStart.topLeft() + QPoint(150 - distance, 80);
    m_pointer.release();
    const bool moved = test::pumpUntil([&] { return m_window.pos() == expected; }, 5000);
    EXPECT_TRUE(moved) << m_window.pos().x() << "," << m_window.pos().y();
    // Released: moving the pointer no longer moves the window.
    m_pointer.moveTo(onScreen(QPoint(260, 100)));
    waitForMoves();
    EXPECT_EQ(m_window.pos(), expected);
}

} // namespace
} // namespace korvella
