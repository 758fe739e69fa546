/*
 * Checks how a task's priority is picked and shown: the picker's rows, the same picker inside an
 * overlay menu, the typed "!" menu, and the chips and colours. The picker is tested alone first,
 * then through a fixture that opens it from an anchor widget and reads it back from the window's
 * topmost overlay. The typed menu takes its query directly and its key moves through a shared
 * controller, which may be replaced or outlive the menu.
 */
#include "features/tasks/priority_views.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvella {
namespace {

// The fourth row depends on the priority passed in: with none there is nothing to clear. The empty
// callback is enough because no row is chosen here.
TEST(PriorityPickers, OfferClearOnlyWhileAPriorityIsSet) {
    const PriorityPicker none(TaskPriority::none, {});
    EXPECT_EQ(none.rowLabels(), (QStringList{"High", "Medium", "Low"}));
    const PriorityPicker medium(TaskPriority::medium, {});
    EXPECT_EQ(medium.rowLabels(), (QStringList{"High", "Medium", "Low", "Clear priority"}));
}

TEST(PriorityPickers, ReportTheTappedRowAndLeaveClosingToTheOpener) {
    std::optional<TaskPriority> chosen;
    PriorityPicker picker(TaskPriority::high, [&chosen](TaskPriority p) { chosen = p; });
    // choose() finds a row by its label and returns whether there was one. The picker stays usable
    // after the first choice, so the second call reports too, while "None" is no row's label and
    // is refused.
    ASSERT_TRUE(picker.choose(QStringLiteral("Low")));
    EXPECT_EQ(chosen, TaskPriority::low);
    ASSERT_TRUE(picker.choose(QStringLiteral("Clear priority")));
    EXPECT_EQ(chosen, TaskPriority::none);
    EXPECT_FALSE(picker.choose(QStringLiteral("None")));
}

class PriorityMenus : public ::testing::Test {
protected:
    PriorityMenus() {
        window.resize(600, 400);
        anchor = new QWidget(&window);
        anchor->setGeometry(100, 100, 40, 20);
        window.show();
    }
    PriorityPicker* openPicker() {
        // Looked up anew on each call, so null means that no overlay is open or that the top one
        // holds something else.
        Overlay* top = OverlayHost::of(&window)->topOverlay();
        return top ? qobject_cast<PriorityPicker*>(top->content()) : nullptr;
    }
    QWidget window;
    // Owned by window as its child; a test may still delete it early, since a destroyed child
    // leaves its parent's list.
    QWidget* anchor;
};

TEST_F(PriorityMenus, AnswerTheChoiceOrNothingWhenDismissed) {
    // Optionals in a vector keep two outcomes apart: no call leaves it empty, a dismissal adds a
    // nullopt entry.
    std::vector<std::optional<TaskPriority>> answers;
    showPriorityMenu(anchor, TaskPriority::none, [&answers](std::optional<TaskPriority> p) { answers.push_back(p); });
    ASSERT_NE(openPicker(), nullptr);
    openPicker()->choose(QStringLiteral("Medium"));
    Overlay* dismissed = showPriorityMenu(anchor, TaskPriority::medium,
                                          [&answers](std::optional<TaskPriority> p) { answers.push_back(p); });
    dismissed->dismiss();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], TaskPriority::medium);
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(OverlayHost::of(&window)->openOverlays().size(), 0);
}

TEST_F(PriorityMenus, ClearingIsAChoiceOfNoPriorityNotADismissal) {
    std::vector<std::optional<TaskPriority>> answers;
    showPriorityMenu(anchor, TaskPriority::high, [&answers](std::optional<TaskPriority> p) { answers.push_back(p); });
    openPicker()->choose(QStringLiteral("Clear priority"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], TaskPriority::none);
}

TEST_F(PriorityMenus, NeverAnswerOnceTheAnchorIsGone) {
    int answers = 0;
    Overlay* overlay = showPriorityMenu(anchor, TaskPriority::none, [&answers](auto) { ++answers; });
    delete anchor;
    // A real priority is passed as the result, so the silence comes from the missing anchor and
    // not from an empty answer.
    overlay->close(QVariant::fromValue(int(TaskPriority::high)));
    EXPECT_EQ(answers, 0);
}

// The typed "!" menu: each step is a query typed or a key, and the highlight after it.
struct TriggerStep {
    const char* query; // nullptr: a key instead
    char key;          // 'u' previous, 'd' next
    int highlighted;
};

TEST(PriorityTriggerMenus, FollowTheTypedLettersAndTheKeys) {
    // The steps build on each other, each starting from the highlight the last one left, so their
    // order matters. High is 0, Medium 1 and Low 2; the last step leaves 1, which is why choose()
    // reports medium.
    const std::vector<TriggerStep> steps = {
        {"", 0, 0},                    // "!" alone: High
        {"l", 0, 2},                   // "!l": Low
        {"me", 0, 1},                  // "!me": Medium
        {"x", 0, 1},                   // no match keeps the highlight
        {"n", 0, 1},                   // "none" is not listed
        {"HI", 0, 0},                  // case does not matter
        {nullptr, 'u', 2},             // Up on the first entry wraps to Low
        {nullptr, 'd', 0},             // Down on Low wraps to High
        {nullptr, 'd', 1}, {"", 0, 1}, // an empty query leaves the highlight alone
    };
    std::vector<TaskPriority> chosen;
    auto controller = std::make_shared<PriorityMenuController>();
    PriorityTriggerMenu menu(
        QString(), [&chosen](TaskPriority p) { chosen.push_back(p); }, controller);
    for (const TriggerStep& step : steps) {
        if (step.query)
            menu.setQuery(QString::fromLatin1(step.query));
        else if (step.key == 'u')
            controller->previous();
        else
            controller->next();
        EXPECT_EQ(menu.highlighted(), step.highlighted) << (step.query ? step.query : "key");
    }
    controller->choose();
    EXPECT_EQ(chosen, std::vector<TaskPriority>{TaskPriority::medium});
}

TEST(PriorityTriggerMenus, FillInANewControllerAndStartOnTheQuery) {
    std::vector<TaskPriority> chosen;
    auto first = std::make_shared<PriorityMenuController>();
    PriorityTriggerMenu menu(
        QStringLiteral("low"), [&chosen](TaskPriority p) { chosen.push_back(p); }, first);
    EXPECT_EQ(menu.highlightedPriority(), TaskPriority::low);
    auto second = std::make_shared<PriorityMenuController>();
    menu.setController(second);
    // The highlight stays with the menu when the controller is replaced: "low" put it at 2, so
    // next() wraps to 0 and choose() reports high.
    second->next();
    second->choose();
    EXPECT_EQ(chosen, std::vector<TaskPriority>{TaskPriority::high});
}

TEST(PriorityTriggerMenus, ControllerCallsAfterTheMenuWentDoNothing) {
    auto controller = std::make_shared<PriorityMenuController>();
    int chosen = 0;
    {
        // The inner scope destroys the menu while the shared pointer keeps the controller alive
        // for the calls below.
        PriorityTriggerMenu menu(
            QString(), [&chosen](TaskPriority) { ++chosen; }, controller);
    }
    controller->next();
    controller->choose();
    EXPECT_EQ(chosen, 0);
}

TEST(PriorityChips, TakeNoSpaceWithoutPriorityAndNameThePriority) {
    // Without a priority both chips have an empty size hint, so they reserve no room in a row; the
    // plain chip for high is an 8 by 8 dot.
    const std::pair<TaskPriority, QSize> dots[] = {{TaskPriority::none, {0, 0}}, {TaskPriority::high, {8, 8}}};
    for (const auto& [priority, size] : dots) {
        const PriorityChip chip(priority);
        EXPECT_EQ(chip.sizeHint(), size);
        const PriorityChipCompact compact(priority);
        EXPECT_EQ(compact.sizeHint().isEmpty(), priority == TaskPriority::none);
    }
    const PriorityChipCompact low(TaskPriority::low);
    EXPECT_EQ(low.accessibleName(), QStringLiteral("Priority: Low"));
    EXPECT_EQ(priorityColor(TaskPriority::high), QColor(0xE2, 0x72, 0x5B));
    EXPECT_EQ(priorityTriggerColor(TaskPriority::high), QColor(0xB0, 0x43, 0x2A));
    EXPECT_FALSE(priorityColor(TaskPriority::none).has_value());
}

} // namespace
} // namespace korvella
