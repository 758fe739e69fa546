/*
 * Drives the small widgets of a memory card with mouse clicks and checks what they show and call.
 * The feedback tests share one rig, whose set and clear callbacks write down the call and then
 * wait on a single pending result, so a test can look at the control while an action runs and then
 * resolve or fail it. A new negative rating goes through a reason sheet first and is sent after a
 * choice there. The source row and menu tests build their widgets directly and record the effects
 * in lists.
 */
#include "core/state/provider_container.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_feedback_control.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "support/memory_fixtures.h"
#include "support/pending_result.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// A window holding one feedback control whose callbacks wait until the test lets them end.
struct FeedbackControlRig {
    struct SetCall {
        MemoryFeedbackValue value;
        std::optional<MemoryFeedbackReason> reason;
    };

    // Both callbacks wait on the same pending result, so one resolve() or fail() ends whichever
    // action is running.
    explicit FeedbackControlRig(std::optional<MemoryFeedback> feedback = std::nullopt) {
        window.resize(480, 480);
        control = new MemoryFeedbackControl(
            std::move(feedback),
            [this](MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason) {
                // The call is written down before the wait starts, so tests can count it while the
                // action is still pending.
                sets.push_back({value, reason});
                return pending.wait();
            },
            [this] {
                ++clears;
                return pending.wait();
            },
            &window);
        window.show();
    }
    void tap(FeedbackToggleButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // True only when both buttons are on, so an EXPECT_FALSE on it passes if just one of them is
    // off.
    bool buttonsEnabled() const {
        return control->helpfulButton()->isEnabled() && control->notHelpfulButton()->isEnabled();
    }
    // Null when no overlay is open; otherwise the sheet is looked up among the children of the
    // overlay's content.
    FeedbackReasonSheet* openSheet() const {
        Overlay* sheet = control->reasonSheet();
        return sheet ? sheet->content()->findChild<FeedbackReasonSheet*>() : nullptr;
    }

    QWidget window;
    // Owned by the window through Qt's parent link. A test may still delete it early, as Qt then
    // takes it out of the window's children.
    MemoryFeedbackControl* control = nullptr;
    test::PendingResult<void> pending;
    std::vector<SetCall> sets;
    int clears = 0;
};

const MemoryFeedback kHelpfulFeedback({.value = MemoryFeedbackValue::positive});
const MemoryFeedback kNotHelpfulFeedback({.value = MemoryFeedbackValue::negative,
                                          .reason = MemoryFeedbackReason::notMeaningful});

TEST(MemoryFeedbackControl, ShowsTheCurrentRatingOnItsButtons) {
    struct Case {
        std::optional<MemoryFeedback> feedback;
        bool helpful;
        bool notHelpful;
    };
    const Case cases[] = {
        {std::nullopt, false, false}, {kHelpfulFeedback, true, false}, {kNotHelpfulFeedback, false, true}};
    for (const Case& c : cases) {
        FeedbackControlRig rig(c.feedback);
        EXPECT_EQ(rig.control->helpfulButton()->isSelected(), c.helpful);
        EXPECT_EQ(rig.control->notHelpfulButton()->isSelected(), c.notHelpful);
        // The accessible name says what a tap would do, so it changes with the selected state.
        EXPECT_EQ(rig.control->helpfulButton()->accessibleName(),
                  c.helpful ? QStringLiteral("Helpful — tap to remove this rating")
                            : QStringLiteral("Mark this reflection as helpful"));
        EXPECT_EQ(rig.control->notHelpfulButton()->shownIcon(), c.notHelpful ? char32_t(983599) : char32_t(62525));
    }
}

// The first tap makes the control busy until the pending result ends. The second tap and the tap
// on the other button fall into that time and must add neither a set call nor a reason sheet.
TEST(MemoryFeedbackControl, TwoQuickHelpfulTapsSetPositiveOnceAndTheButtonsComeBackAfterwards) {
    FeedbackControlRig rig;
    rig.tap(rig.control->helpfulButton());
    rig.tap(rig.control->helpfulButton());
    rig.tap(rig.control->notHelpfulButton());
    ASSERT_EQ(rig.sets.size(), 1u);
    EXPECT_EQ(rig.sets[0].value, MemoryFeedbackValue::positive);
    EXPECT_FALSE(rig.sets[0].reason) << "a positive rating carries no reason";
    EXPECT_TRUE(rig.control->busy());
    EXPECT_FALSE(rig.buttonsEnabled());
    EXPECT_EQ(rig.control->reasonSheet(), nullptr);

    // The control is expected to be idle again as soon as the wait ends, without pumping events.
    rig.pending.resolve();
    EXPECT_FALSE(rig.control->busy());
    EXPECT_TRUE(rig.buttonsEnabled());
}

TEST(MemoryFeedbackControl, TappingTheSelectedButtonClearsWithoutAsking) {
    for (const MemoryFeedback& feedback : {kHelpfulFeedback, kNotHelpfulFeedback}) {
        FeedbackControlRig rig(feedback);
        // Picks the button that is already selected for this rating, since a tap on the other one
        // would change the rating instead of clearing it.
        rig.tap(feedback.value() == MemoryFeedbackValue::positive ? rig.control->helpfulButton()
                                                                  : rig.control->notHelpfulButton());
        EXPECT_EQ(rig.clears, 1);
        EXPECT_TRUE(rig.sets.empty());
        EXPECT_EQ(rig.control->reasonSheet(), nullptr) << "clearing never opens the reason sheet";
        rig.pending.resolve();
        EXPECT_TRUE(rig.buttonsEnabled());
    }
}

// Starts from a positive rating, so the tap changes the rating and does not clear it. Nothing may
// be sent before the choice.
TEST(MemoryFeedbackControl, NotHelpfulAsksForAReasonAndSendsIt) {
    FeedbackControlRig rig(kHelpfulFeedback);
    rig.tap(rig.control->notHelpfulButton());
    FeedbackReasonSheet* sheet = rig.openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->labels(), (QStringList{QStringLiteral("Too repetitive"), QStringLiteral("Not meaningful to me"),
                                            QStringLiteral("Don't show this topic")}));
    EXPECT_FALSE(rig.buttonsEnabled()) << "the buttons stay off while the sheet is open";
    EXPECT_TRUE(rig.sets.empty());

    // Choosing may close the overlay and may also delete it. QPointer turns null on deletion, so
    // the check below can accept either state without touching a dead object.
    QPointer<Overlay> overlay = rig.control->reasonSheet();
    sheet->choose(MemoryFeedbackReason::dontShowTopic);
    EXPECT_TRUE(!overlay || !overlay->isOpen());
    // The set call may come on a later turn of the event loop, so events are pumped until it
    // arrives.
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.sets.empty(); }));
    ASSERT_EQ(rig.sets.size(), 1u);
    EXPECT_EQ(rig.sets[0].value, MemoryFeedbackValue::negative);
    EXPECT_EQ(rig.sets[0].reason, MemoryFeedbackReason::dontShowTopic);
    EXPECT_FALSE(rig.buttonsEnabled());
    rig.pending.resolve();
    EXPECT_TRUE(rig.buttonsEnabled());
}

// Begins with a positive rating so that an unwanted change would show at the end.
TEST(MemoryFeedbackControl, ADismissedReasonSheetSetsNothing) {
    FeedbackControlRig rig(kHelpfulFeedback);
    rig.tap(rig.control->notHelpfulButton());
    ASSERT_NE(rig.control->reasonSheet(), nullptr);
    rig.control->reasonSheet()->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.control->busy(); }));
    EXPECT_TRUE(rig.sets.empty());
    EXPECT_EQ(rig.clears, 0);
    EXPECT_FALSE(rig.control->busy());
    EXPECT_TRUE(rig.buttonsEnabled());
    EXPECT_TRUE(rig.control->helpfulButton()->isSelected()) << "the rating stays as it was";
}

TEST(MemoryFeedbackControl, AFailedActionEnablesTheButtonsAgain) {
    FeedbackControlRig rig;
    rig.tap(rig.control->helpfulButton());
    // The exception ends the wait in place of a result; the control must leave its busy state on
    // this path as it does on success.
    rig.pending.fail(std::runtime_error("refused"));
    EXPECT_FALSE(rig.control->busy());
    EXPECT_TRUE(rig.buttonsEnabled());
}

// The sheet must outlive the control here: its pointer is taken first, the control is deleted, and
// the choice is then made on the sheet. That choice must not reach the set callback.
TEST(MemoryFeedbackControl, AControlRemovedWhileTheSheetIsOpenSetsNothingOnAChoice) {
    FeedbackControlRig rig;
    rig.tap(rig.control->notHelpfulButton());
    FeedbackReasonSheet* sheet = rig.openSheet();
    ASSERT_NE(sheet, nullptr);
    QPointer<Overlay> overlay = rig.control->reasonSheet();
    delete rig.control;
    sheet->choose(MemoryFeedbackReason::tooRepetitive);
    // The result is not checked: pumping gives late work the chance to run before the list is
    // read, whether or not the overlay goes away in time.
    test::pumpUntil([&] { return !overlay; }, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.sets.empty());
}

TEST(MemorySourceRow, ShowsTheSnippetOnlyWhenEmphasizedAndNotBlank) {
    ProviderContainer container;
    struct Case {
        const char* snippet;
        bool emphasized;
        bool showsSnippet;
    };
    // A snippet needs both conditions: the first row meets them, the next two have only blanks or
    // no text, and the last has text but no emphasis.
    const Case cases[] = {
        {"Woke up early", true, true},
        {"  \n\t ", true, false},
        {"", true, false},
        {"Woke up early", false, false},
    };
    for (const Case& c : cases) {
        MemorySourceRow row(container, nullptr,
                            test::memorySource(QStringLiteral("note"), QStringLiteral("n1"), QStringLiteral("Pages"),
                                               QString::fromLatin1(c.snippet)),
                            {.emphasized = c.emphasized}, {});
        EXPECT_EQ(row.snippetText() != nullptr, c.showsSnippet) << c.snippet << " " << c.emphasized;
        // The title's line limit follows emphasis alone; a blank snippet does not change it.
        EXPECT_EQ(row.titleText()->maxLines(), c.emphasized ? 2 : 1);
        EXPECT_EQ(row.dateText(), nullptr);
    }
    MemorySourceRow dated(container, nullptr, test::memorySource(QStringLiteral("task"), QStringLiteral("t1"), "Pay"),
                          {.showDate = true}, {});
    ASSERT_NE(dated.dateText(), nullptr);
    // Just the end of the text is compared, which leaves the format of day and month free.
    EXPECT_TRUE(dated.dateText()->text().endsWith(QStringLiteral(", 2025"))) << dated.dateText()->text().toStdString();
}

TEST(MemorySourceRow, ATapReportsTheItemThenOpensItsPageOrHome) {
    ProviderContainer container;
    struct Case {
        const char* kind;
        const char* went;
    };
    // Notes and tasks lead to a page of their own, addressed by the item's id; meeting stands for
    // a kind without one and leads home.
    const Case cases[] = {{"note", "push /notes/x1"}, {"task", "push /tasks/x1"}, {"meeting", "push /"}};
    for (const Case& c : cases) {
        test::RecordingNavigator navigator;
        QStringList opened;
        MemorySourceRow row(container, &navigator,
                            test::memorySource(QString::fromLatin1(c.kind), QStringLiteral("x1"), QStringLiteral("It")),
                            {.emphasized = true}, [&](const MemorySourceItem& item) {
                                opened << item.entityType();
                                // Checked inside the callback, because after the click both
                                // effects have happened and their order can no longer be seen.
                                EXPECT_TRUE(navigator.went.isEmpty()) << "the callback runs before the push";
                            });
        row.resize(300, 60);
        row.show();
        QTest::mouseClick(&row, Qt::LeftButton);
        EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.kind)});
        EXPECT_EQ(navigator.went, QStringList{QString::fromLatin1(c.went)});
    }
}

TEST(MemoryMenuButton, RunsTheChosenItemOnly) {
    QWidget window;
    window.resize(400, 300);
    QStringList ran;
    auto* button =
        new MemoryMenuButton({{0xF4A0, QStringLiteral("Hide this"), [&] { ran << QStringLiteral("item"); }},
                              {0xF02D, QStringLiteral("Hide this date"), [&] { ran << QStringLiteral("date"); }}},
                             &window);
    window.show();
    EXPECT_EQ(button->toolTip(), QStringLiteral("More"));
    EXPECT_EQ(button->labels(), (QStringList{QStringLiteral("Hide this"), QStringLiteral("Hide this date")}));
    QTest::mouseClick(button, Qt::LeftButton);
    // The menu is an overlay in the window's host, so the test reaches it there and not through
    // the button.
    Overlay* menu = OverlayHost::of(&window)->topOverlay();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(ran.isEmpty()) << "opening runs nothing";
    // The menu's result is the zero-based index of the item as text: "1" is the second item, so
    // "date" is recorded and "item" is not.
    menu->close(QStringLiteral("1"));
    EXPECT_EQ(ran, QStringList{QStringLiteral("date")});
}

} // namespace
} // namespace korvella
