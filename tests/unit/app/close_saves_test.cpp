/*
 * Closes a real widget under a MainWindowListener whose before-close step is QuitSaves::flushAll,
 * with gates that hold each save open and timers moved by hand. The quit must wait for the save to
 * end or for the bound of five seconds.
 */
#include "app/shell/main_window.h"
#include "core/async/wait_list.h"
#include "shared/utils/quit_saves.h"
#include "support/manual_timers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The gate comes in by value, so the coroutine frame shares its ownership while it waits.
QCoro::Task<> closeSavesHeld(std::shared_ptr<WaitList> gate) {
    co_await gate->wait();
}

TEST(CloseSaves, AClosingWindowQuitsOnlyOnceTheSavesEndedOrTheBoundPassed) {
    ManualTimers timers;
    QuitSaves saves(timers);
    QWidget window;
    MainWindowListener listener(&window, nullptr);
    int quits = 0;
    listener.setQuitAction([&quits] { ++quits; });
    listener.setBeforeClose([&saves] { return saves.flushAll(std::chrono::seconds(5)); });
    listener.attach(false);
    window.show();

    auto gate = std::make_shared<WaitList>();
    auto save = saves.add([gate] { return closeSavesHeld(gate); });
    window.close();
    window.close(); // a second request joins the first
    EXPECT_EQ(quits, 0) << "the save is still running";
    gate->open();
    EXPECT_EQ(quits, 1);

    auto hanging = std::make_shared<WaitList>();
    save = saves.add([hanging] { return closeSavesHeld(hanging); });
    window.close();
    // 4999 ms leaves one of the 5000 to go, so the count stays at 1.
    timers.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(quits, 1);
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(quits, 2) << "a save that hangs costs at most the bound; its draft keeps the text";
    hanging->open();
}

} // namespace
} // namespace korvella
