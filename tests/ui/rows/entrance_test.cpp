/*
 * Plays row entrances against a clock the tests move by hand. A wrapped label starts transparent
 * and shifted down, waits for its delay, then fades and slides into place. The tests stop just
 * before and after a delay, and also cover reduced motion and a row deleted while waiting.
 */
#include "shared/components/rows/fade_slide_in.h"
#include "shared/components/rows/staggered_entrance.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;

class Entrances : public testing::ManualFrameTime {
protected:
    // The motion settings are one shared instance, so they are reset here; otherwise reduced
    // motion would leak into the next test.
    void TearDown() override {
        MotionSettings::instance().setDisableAnimations(false);
        MotionSettings::instance().setAccessibleNavigation(false);
        ManualFrameTime::TearDown();
    }
    // The caller owns the row, which in turn holds the label. Further arguments go to the
    // constructor: an index or a delay.
    template <typename W, typename... A> std::unique_ptr<W> shown(A... args) {
        auto w = std::make_unique<W>(new QLabel(QStringLiteral("row")), args...);
        w->resize(200, 40);
        w->show();
        return w;
    }
};

TEST_F(Entrances, StaggerDelaysTheFirstTenRowsByTheirIndex) {
    // The delay is 25 ms per index, so row 3 waits 75 ms and row 9 waits 225.
    const struct {
        int index;
        int delayMs;
    } cases[] = {{0, 0}, {3, 75}, {9, 225}};
    for (const auto& c : cases) {
        auto row = shown<StaggeredEntrance>(c.index);
        if (c.delayMs > 0) {
            advance(c.delayMs - 1);
            EXPECT_EQ(row->progress(), 0.0) << c.index;
            EXPECT_EQ(row->childOpacity(), 0.0) << c.index;
            EXPECT_EQ(row->childOffset(), QPointF(0, 10)) << c.index;
            advance(1);
        }
        advance(32);
        EXPECT_GT(row->progress(), 0.0) << c.index;
        advance(250);
        EXPECT_EQ(row->childOpacity(), 1.0) << c.index;
        EXPECT_EQ(row->childOffset(), QPointF(0, 0)) << c.index;
    }
}

TEST_F(Entrances, TenthRowAndReducedMotionShowAtOnce) {
    // By the same sum index 10 would wait 250 ms, but from there on a row starts finished.
    auto tenth = shown<StaggeredEntrance>(10);
    EXPECT_TRUE(tenth->started());
    EXPECT_EQ(tenth->childOpacity(), 1.0);
    EXPECT_EQ(tenth->childOffset(), QPointF(0, 0));

    MotionSettings::instance().setAccessibleNavigation(true);
    auto first = shown<StaggeredEntrance>(0);
    auto fade = shown<FadeSlideIn>(50ms);
    EXPECT_EQ(first->childOpacity(), 1.0);
    EXPECT_EQ(fade->childOpacity(), 1.0);
    advance(400);
    EXPECT_EQ(fade->progress(), 1.0);
}

TEST_F(Entrances, RowRemovedBeforeItsDelayNeverPlays) {
    auto row = shown<StaggeredEntrance>(5);
    // Watches the label, which has to be deleted along with its row.
    QPointer<QWidget> child = row->child();
    row.reset();
    advance(400); // the pending start went with the row
    EXPECT_TRUE(child.isNull());
}

TEST_F(Entrances, FadeSlideInWaitsThenRisesATenthOfItsHeight) {
    auto row = shown<FadeSlideIn>(100ms);
    // The row is 40 high, so a tenth is 4.
    EXPECT_EQ(row->childOffset(), QPointF(0, 4));
    advance(100);
    EXPECT_EQ(row->progress(), 0.0);
    advance(150);
    EXPECT_GT(row->childOpacity(), 0.5);
    // Asking for reduced motion midway jumps to the end.
    MotionSettings::instance().setDisableAnimations(true);
    EXPECT_EQ(row->progress(), 1.0);
    EXPECT_EQ(row->childOffset(), QPointF(0, 0));
}

} // namespace
} // namespace korvella
