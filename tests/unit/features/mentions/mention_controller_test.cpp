/*
 * Checks how text and caret position become an active trigger, and how the controller turns an @
 * trigger into a debounced search whose answer fills the result list. Time moves only through
 * manual timers and answers come from a fake search, so a test decides the order of keystrokes,
 * requests and answers. A trigger that ends, a reset or a newer search must keep late answers out
 * of the list.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/mentions/mention_controller.h"
#include "support/fake_mention_search.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korvella {
namespace {

using test::FakeMentionSearch;
using test::mentionHit;

// ---- trigger detection ------------------------------------------------------------------------------------------

struct DetectCase {
    const char* name;
    QString text;
    // A position in UTF-16 units. Only text before it is searched, so "@ann" with caret 2 gives
    // the query "a".
    int caret;
    MentionTriggerFlags flags;
    std::optional<ActiveTrigger> expected;
};

// The flags stand for #, ! and / in this order, as the cases that switch single ones off show. @
// works without a flag.
constexpr MentionTriggerFlags kAll{true, true, true};

class DetectTrigger : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTrigger, FindsTheNearestTriggerAfterABoundary) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(detectMentionTrigger(c.text, c.caret, c.flags), c.expected) << c.name;
}

// With # off, "@abc#d" is one @ query "abc#d" from 0. With # on, the # is the nearest trigger but
// follows a letter, so there is no match and the earlier @ is not tried. In the last case the
// emoji takes two units and the blank one, which puts the @ at 3 and the caret at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectTrigger,
    ::testing::Values(
        DetectCase{"@ alone at the start", "@", 1, {}, ActiveTrigger{MentionTriggerKind::at, "", 0}},
        DetectCase{"@ after a blank", "hi @", 4, {}, ActiveTrigger{MentionTriggerKind::at, "", 3}},
        DetectCase{"@ with a query", "hi @ann", 7, {}, ActiveTrigger{MentionTriggerKind::at, "ann", 3}},
        DetectCase{"the query ends at the caret", "@ann", 2, {}, ActiveTrigger{MentionTriggerKind::at, "a", 0}},
        DetectCase{"after a line feed", "a\n@b", 4, {}, ActiveTrigger{MentionTriggerKind::at, "b", 2}},
        DetectCase{"after a tab", "\t@b", 3, {}, ActiveTrigger{MentionTriggerKind::at, "b", 1}},
        DetectCase{"a mail address", "mail a@b.c", 10, {}, std::nullopt},
        DetectCase{"a blank ends the query", "@ab cd", 6, {}, std::nullopt},
        DetectCase{"the nearest trigger decides", "@x @y", 5, {}, ActiveTrigger{MentionTriggerKind::at, "y", 3}},
        DetectCase{
            "# off is an ordinary character", "@abc#d", 6, {}, ActiveTrigger{MentionTriggerKind::at, "abc#d", 0}},
        DetectCase{"# on but after a letter", "@abc#d", 6, {true, false, false}, std::nullopt},
        DetectCase{"# on", "buy #wo", 7, {true, false, false}, ActiveTrigger{MentionTriggerKind::hash, "wo", 4}},
        DetectCase{"# off alone", "#wo", 3, {}, std::nullopt},
        DetectCase{"! on", "x !hi", 5, kAll, ActiveTrigger{MentionTriggerKind::priority, "hi", 2}},
        DetectCase{"! off", "x !hi", 5, {true, false, true}, std::nullopt},
        DetectCase{"/ on", "go /work", 8, kAll, ActiveTrigger{MentionTriggerKind::location, "work", 3}},
        DetectCase{"/ off inside a path-like word", "a/b", 3, {}, std::nullopt},
        DetectCase{"caret 0", "@ab", 0, {}, std::nullopt},
        DetectCase{"caret beyond the text", "@ab", 4, {}, std::nullopt},
        DetectCase{"after text outside the BMP",
                   QString::fromUtf8("\xF0\x9F\x98\x80 @a"),
                   5,
                   {},
                   ActiveTrigger{MentionTriggerKind::at, "a", 3}}));

// ---- suggestion state -------------------------------------------------------------------------------------------

class MentionControllerState : public ::testing::Test {
protected:
    std::shared_ptr<FakeMentionSearch> search = std::make_shared<FakeMentionSearch>();
    ManualTimers timers;
    // The container receives the address of `timers`, so the timers are declared before it, and
    // the controller that works on the container after it.
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(search), mentionTimersProvider.overrideWithValue(&timers)}};
    MentionController controller{container};
    int changes = 0;

    void SetUp() override {
        controller.setOnChanged([this] { ++changes; });
    }
};

TEST_F(MentionControllerState, AnAtTriggerSearchesAfterTheDebounce) {
    ASSERT_TRUE(controller.updateTrigger(QStringLiteral("@"), 1));
    // Loading begins with the trigger, not with the request, so it already shows during the
    // debounce.
    EXPECT_TRUE(controller.isLoading());
    EXPECT_EQ(changes, 1);
    // The debounce is 150 ms: nothing is sent at 149, and one more millisecond sends the request.
    timers.advance(149ms);
    EXPECT_TRUE(search->calls.isEmpty());
    timers.advance(1ms);
    ASSERT_EQ(search->calls.size(), 1);
    EXPECT_EQ(search->calls[0].query, QString());
    search->calls[0].answer->resolve(QList<SearchResult>{mentionHit("p1", "person", "Ann")});
    EXPECT_FALSE(controller.isLoading());
    ASSERT_EQ(controller.results().size(), 1);
    // One change for the trigger and one for the answer; sending the request in between notifies
    // nobody.
    EXPECT_EQ(changes, 2);
}

TEST_F(MentionControllerState, KeystrokesWithinTheDebounceSendOneRequest) {
    controller.updateTrigger(QStringLiteral("@a"), 2);
    timers.advance(100ms);
    // Restarts the debounce at 100 ms. The search for "a" would have been due 50 ms later, but
    // only "an" is sent, at 250 ms.
    controller.updateTrigger(QStringLiteral("@an"), 3);
    timers.advance(150ms);
    ASSERT_EQ(search->calls.size(), 1);
    EXPECT_EQ(search->calls[0].query, QStringLiteral("an"));
}

TEST_F(MentionControllerState, ALaterSearchCancelsTheOneStillRunning) {
    controller.updateTrigger(QStringLiteral("@a"), 2);
    // Longer than the debounce, so the first request is really under way when the next keystroke
    // comes.
    timers.advance(200ms);
    controller.updateTrigger(QStringLiteral("@an"), 3);
    timers.advance(200ms);
    ASSERT_EQ(search->calls.size(), 2);
    EXPECT_TRUE(search->calls[0].token->isCancelled());
    EXPECT_FALSE(search->calls[1].token->isCancelled());
    // The superseded answer changes nothing; the latest one lands.
    search->calls[0].answer->resolve(QList<SearchResult>{mentionHit("t1", "task", "old")});
    EXPECT_TRUE(controller.results().isEmpty());
    // Still loading, because the answer that counts has not arrived.
    EXPECT_TRUE(controller.isLoading());
    search->calls[1].answer->resolve(QList<SearchResult>{mentionHit("p1", "person", "Ann")});
    ASSERT_EQ(controller.results().size(), 1);
    EXPECT_EQ(controller.results()[0].id(), QStringLiteral("p1"));
}

TEST_F(MentionControllerState, ABlankEndsTheTriggerAndStopsThePendingSearch) {
    controller.updateTrigger(QStringLiteral("@ab"), 3);
    // The count is taken after the trigger began, so that exactly one change is seen for its end.
    const int before = changes;
    EXPECT_FALSE(controller.updateTrigger(QStringLiteral("@ab "), 4));
    EXPECT_EQ(changes, before + 1);
    EXPECT_FALSE(controller.activeTrigger());
    EXPECT_FALSE(controller.isLoading());
    timers.advance(500ms);
    EXPECT_TRUE(search->calls.isEmpty());
}

TEST_F(MentionControllerState, AResetDropsTheAnswerInFlight) {
    controller.updateTrigger(QStringLiteral("@a"), 2);
    timers.advance(150ms);
    controller.reset();
    EXPECT_TRUE(search->calls[0].token->isCancelled());
    // Answers although the token is cancelled, since a late answer must be ignored even when the
    // cancelled request still delivers.
    search->calls[0].answer->resolve(QList<SearchResult>{mentionHit("p1", "person", "Ann")});
    EXPECT_TRUE(controller.results().isEmpty());
}

TEST_F(MentionControllerState, AFailedSearchShowsAnEmptyList) {
    controller.updateTrigger(QStringLiteral("@a"), 2);
    timers.advance(150ms);
    search->calls[0].answer->fail(ApiError(QStringLiteral("boom")));
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(controller.results().isEmpty());
    // The trigger stays active, which sets a failed search apart from a reset.
    EXPECT_TRUE(controller.activeTrigger());
}

TEST_F(MentionControllerState, OtherTriggersBecomeActiveWithoutASearch) {
    // Shares the fixture's container, and with it the fake search and the timers, so the checks
    // below cover this controller too.
    MentionController withHash{container, {.enableHash = true}};
    const auto trigger = withHash.updateTrigger(QStringLiteral("#wo"), 3);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->kind, MentionTriggerKind::hash);
    EXPECT_FALSE(withHash.isLoading());
    timers.advance(500ms);
    EXPECT_TRUE(search->calls.isEmpty());
}

TEST_F(MentionControllerState, TheHighlightMovesWithinTheListWithoutWrapping) {
    controller.selectNext(); // no results: nothing
    EXPECT_EQ(controller.selectedIndex(), 0);
    search->answerAtOnce = QList<SearchResult>{mentionHit("a", "task", "A"), mentionHit("b", "task", "B")};
    controller.updateTrigger(QStringLiteral("@"), 1);
    timers.advance(150ms);
    controller.selectPrevious();
    EXPECT_EQ(controller.selectedIndex(), 0);
    controller.selectNext();
    // Two steps down in a list of two: the first goes from 0 to 1, the second stays at 1.
    controller.selectNext();
    EXPECT_EQ(controller.selectedIndex(), 1);
    // A new keystroke starts at the top again.
    controller.updateTrigger(QStringLiteral("@x"), 2);
    EXPECT_EQ(controller.selectedIndex(), 0);
}

TEST_F(MentionControllerState, ACaretOutsideTheTextResets) {
    controller.updateTrigger(QStringLiteral("@a"), 2);
    EXPECT_FALSE(controller.updateTrigger(QStringLiteral("@a"), 0));
    EXPECT_FALSE(controller.activeTrigger());
    // The trigger is made active again first, so that the caret beyond the text is what ends it
    // and not the step before.
    controller.updateTrigger(QStringLiteral("@a"), 2);
    EXPECT_FALSE(controller.updateTrigger(QStringLiteral("@a"), 7));
    EXPECT_FALSE(controller.activeTrigger());
}

TEST_F(MentionControllerState, DisposeStopsTheTimerAndTheRequest) {
    controller.updateTrigger(QStringLiteral("@a"), 2);
    timers.advance(150ms);
    controller.updateTrigger(QStringLiteral("@ab"), 3);
    // At this point the request for "a" has been sent and the debounce for "ab" is running.
    // Disposing must leave the first cancelled and keep the second from being sent, so one call
    // remains after 500 ms.
    controller.dispose();
    timers.advance(500ms);
    ASSERT_EQ(search->calls.size(), 1);
    EXPECT_TRUE(search->calls[0].token->isCancelled());
}

TEST(MentionReferenceJson, NamesTheAliasWhenOneMatched) {
    const auto ref = MentionReference::fromResult(mentionHit("o1", "organization", "Acme", QStringLiteral("ACME")));
    // The name is the matched alias "ACME" and not the title "Acme". Comparing the dumped text
    // also fixes the order of the keys.
    EXPECT_EQ(ref.toJson().dump(), R"({"type":"organization","id":"o1","name":"ACME","triggerType":"at"})");
}

} // namespace
} // namespace korvella
