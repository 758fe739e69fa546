// The quit as the user starts it from the tray's own menu: the real tray (its QMenu, clicked through the window
// system on the offscreen platform), the tray and quick-capture services and the quit sequence, with what a quit
// meets: a draft and a delete still waiting to be sent, a pop-out window that answers on a later turn, a second
// click on Quit. The menu must outlive its own click (deleted under it, its event code wrote to freed memory and
// glibc aborted the quit); every save runs before the window closes. Run under the address sanitizer.
#include "app/app_quit.h"
#include "app/desktop/qt_tray_backend.h"
#include "core/async/detached.h"
#include "core/async/shared_completion.h"
#include "core/services/hotkey_service.h"
#include "core/services/quick_capture_service.h"
#include "core/services/tray_service.h"
#include "shared/utils/quit_saves.h"
#include "support/manual_timers.h"
#include "support/pump_until.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Completes on a later turn of the event loop, as an answer from another process or the server does.
QCoro::Task<> trayQuitLaterTurn() {
    auto done = SharedCompletion::create();
    QTimer::singleShot(0, [done] { done->complete(); });
    co_await SharedCompletion::wait(done);
}

QCoro::Task<> trayQuitRecordLater(QStringList* order, QString what) {
    co_await trayQuitLaterTurn();
    *order << what;
}

struct TrayQuitCase {
    const char* name;
    bool popOutOpen;
    bool savesWaiting;
    int quitClicks;
    QStringList expected;
};

// The desktop side of a running app, wired as AppDesktop wires it: the tray's Quit runs the quit sequence.
class TrayQuitRig {
public:
    explicit TrayQuitRig(const TrayQuitCase& c)
        : m_case(c) {
        AppQuitSteps steps;
        steps.hideScratchPad = [this] { order << QStringLiteral("hide scratch pad"); };
        steps.saveBeforeQuitting = [this] { return saves.flushAll(std::chrono::seconds(5)); };
        steps.closeSecondaryWindows = [this]() -> QCoro::Task<> {
            if (!m_case.popOutOpen)
                return []() -> QCoro::Task<> { co_return; }();
            return trayQuitRecordLater(&order, QStringLiteral("pop-out closed"));
        };
        steps.disposeQuickCapture = [service = quickCapture] { return service->dispose(); };
        steps.closeMainWindow = [this] { order << QStringLiteral("window closed"); };
        quit = std::make_shared<AppQuit>(std::move(steps));
        if (c.savesWaiting) {
            m_draft = saves.add([this] { return trayQuitRecordLater(&order, QStringLiteral("draft saved")); });
            m_delete = saves.add([this] { return trayQuitRecordLater(&order, QStringLiteral("delete sent")); });
        }
        // The start readies the tray first; the root view then gives it its actions.
        const HotkeyPreset preset;
        detach(quickCapture->initialize(preset, true, preset), QStringLiteral("[QuickCaptureService]"));
        quickCapture->setActions({.onQuit = [quit = std::weak_ptr<AppQuit>(quit)] {
            if (const auto running = quit.lock())
                detach(running->run(), QStringLiteral("[Quit]"));
        }});
    }

    // Opens the tray's menu and clicks its Quit, through the window system as a pointer would.
    void clickQuit() {
        backend->popUpContextMenu();
        QMenu* menu = backend->icon() ? backend->icon()->contextMenu() : nullptr;
        ASSERT_NE(menu, nullptr);
        QAction* quitItem = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("quit"))
                quitItem = action;
        }
        ASSERT_NE(quitItem, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QPoint at = menu->actionGeometry(quitItem).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }

    std::shared_ptr<QtTrayBackend> backend = std::make_shared<QtTrayBackend>();
    std::shared_ptr<QuickCaptureService> quickCapture = std::make_shared<QuickCaptureService>(
        std::make_shared<HotkeyService>(nullptr), std::make_shared<TrayService>(backend));
    ManualTimers timers;
    QuitSaves saves{timers};
    std::shared_ptr<AppQuit> quit;
    QStringList order;

private:
    TrayQuitCase m_case;
    QuitSaves::Registration m_draft;
    QuitSaves::Registration m_delete;
};

class TrayQuit : public ::testing::TestWithParam<TrayQuitCase> {};

TEST_P(TrayQuit, TheMenuOutlivesItsClickAndEverySaveRunsBeforeTheWindowCloses) {
    const TrayQuitCase& c = GetParam();
    TrayQuitRig rig(c);
    ASSERT_TRUE(rig.quickCapture->tray()->initialized());
    ASSERT_NE(rig.backend->icon(), nullptr);
    const QPointer<QMenu> menu = rig.backend->icon()->contextMenu();
    const QPointer<QSystemTrayIcon> icon = rig.backend->icon();
    rig.clickQuit();
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(menu) << "the menu is not deleted under its own click";
    EXPECT_TRUE(rig.quit->quitting());
    for (int click = 1; click < c.quitClicks; ++click) {
        // Again while the first quit still waits for its saves: nothing more starts.
        ASSERT_FALSE(rig.order.contains(QStringLiteral("window closed")));
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("quit"))
                action->activate(QAction::Trigger);
        }
    }
    ASSERT_TRUE(test::pumpUntil([&] { return rig.order.contains(QStringLiteral("window closed")); }, 10000))
        << rig.order.join(QStringLiteral(", ")).toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rig.order, c.expected);
    EXPECT_FALSE(rig.quickCapture->initialized());
    EXPECT_FALSE(rig.quickCapture->tray()->initialized());
    EXPECT_FALSE(menu) << "the menu goes once its click has returned";
    EXPECT_FALSE(icon) << "and so does the icon";
    EXPECT_EQ(rig.backend->icon(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    FromTheTray, TrayQuit,
    ::testing::Values(
        TrayQuitCase{"NothingWaiting", false, false, 1, {"hide scratch pad", "window closed"}},
        TrayQuitCase{
            "SavesWaiting", false, true, 1, {"hide scratch pad", "draft saved", "delete sent", "window closed"}},
        TrayQuitCase{"PopOutOpen", true, false, 1, {"hide scratch pad", "pop-out closed", "window closed"}},
        TrayQuitCase{"EverythingOpenAndQuitClickedTwice",
                     true,
                     true,
                     2,
                     {"hide scratch pad", "draft saved", "delete sent", "pop-out closed", "window closed"}}),
    [](const ::testing::TestParamInfo<TrayQuitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
