#include "features/task_detail/section_entrance.h"
#include "features/task_detail/task_detail_main_section.h"
#include "features/task_detail/task_detail_screen.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(SectionEntranceStagger, EachSectionMovesInItsOwnPartOfTheRun) {
    const struct {
        int index;
        double start;
        double end;
    } cases[] = {{0, 0.0, 0.6}, {1, 0.18, 0.78}, {2, 0.36, 0.96}, {5, 0.9, 1.0}, {6, 1.0, 1.0}, {-1, 0.0, 0.6}};
    for (const auto& c : cases) {
        const auto interval = sectionStaggerInterval(c.index);
        EXPECT_NEAR(interval.start, c.start, 1e-9) << c.index;
        EXPECT_NEAR(interval.end, c.end, 1e-9) << c.index;
    }
}

TEST(SectionEntranceStagger, ProgressFollowsTheEaseOutCubicInsideTheInterval) {
    const struct {
        int index;
        double t;
        double progress;
    } cases[] = {
        {0, 0.0, 0.0},  {0, 0.6, 1.0},  {0, 1.0, 1.0},  {1, 0.18, 0.0}, {1, 0.1, 0.0},
        {1, 0.78, 1.0}, {2, 0.36, 0.0}, {2, 0.96, 1.0}, {6, 1.0, 1.0}, // an empty interval is done at the end
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sectionEntranceProgress(c.index, c.t), c.progress, 1e-9) << c.index << " at " << c.t;
    // Halfway through its interval an ease-out is past half, and it only ever grows.
    EXPECT_GT(sectionEntranceProgress(1, 0.48), 0.5);
    double last = 0;
    for (int step = 0; step <= 100; ++step) {
        const double p = sectionEntranceProgress(2, step / 100.0);
        EXPECT_GE(p, last);
        last = p;
    }
}

TEST(TaskDetailMenuPoint, CompactOpensNearTheTopLeftWhereverTheButtonIs) {
    const struct {
        bool compact;
        QRect button;
        QSize window;
        QPoint expected;
    } cases[] = {
        {true, QRect(540, 8, 40, 40), QSize(590, 1000), QPoint(16, 300)},
        {true, QRect(10, 900, 40, 40), QSize(400, 801), QPoint(16, 240)},
        {false, QRect(1100, 8, 40, 40), QSize(1200, 800), QPoint(980, 52)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(taskDetailMenuPoint(c.compact, c.button, c.window), c.expected);
}

TEST(TaskDetailSubtasksShown, ASubtaskShowsItsParentAndARecurringTaskItsSubtasksWhenItHasAny) {
    const Task plain = test::makeTask(QStringLiteral("t"));
    const Task subtask = plain.copyWith({.parentId = QStringLiteral("p")});
    const Task recurring = plain.copyWith({.isRecurring = true});
    EXPECT_TRUE(showsSubtasksSection(plain, false)) << "room to add the first one";
    EXPECT_FALSE(showsSubtasksSection(subtask, false));
    EXPECT_FALSE(showsSubtasksSection(subtask, true));
    EXPECT_FALSE(showsSubtasksSection(recurring, false));
    EXPECT_TRUE(showsSubtasksSection(recurring, true)) << "existing subtasks never go unseen";
}

} // namespace
} // namespace korvella
