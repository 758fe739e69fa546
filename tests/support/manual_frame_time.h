#pragma once

// Switches the frame scheduler to manual time for one test, so animations and timers move only when the
// test advances them. Header-only: only test executables that link the shared layer include it.
#include "shared/components/animation/frame_scheduler.h"

#include <gtest/gtest.h>

namespace korvella::testing {

class ManualFrameTime : public ::testing::Test {
protected:
    void SetUp() override { FrameScheduler::instance().setManualTime(true); }
    void TearDown() override { FrameScheduler::instance().setManualTime(false); }
    static void advance(int ms) { FrameScheduler::instance().advance(std::chrono::milliseconds(ms)); }
};

} // namespace korvella::testing
