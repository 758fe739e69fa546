/*
 * Checks the chat's tool call widgets one at a time: the card of a single call, the body that
 * lists its result, the approval prompt, the summary that folds several steps, and the data access
 * rows. Small builders turn literals into call states, and a rig places each view in a shown
 * window with a fixed clock. A test then feeds new states into the same widget, as a streaming
 * reply would, and clicks it like a user. The recurring question is who decides whether something
 * is open: the widget by itself, or the user, whose tap has the last word.
 */
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/cards/agent_steps_summary.h"
#include "features/assistant/cards/tool_approval_prompt.h"
#include "features/assistant/cards/tool_call_card.h"
#include "features/assistant/cards/tool_result_body.h"
#include "features/assistant/permissions/ai_data_access_rows.h"
#include "features/scheduling/schedule_controls.h"
#include "features/tasks/task_providers.h"
#include "shared/components/layout/fold_box.h"
#include "support/manual_frame_time.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A null result or error leaves that field unset, so a call can be complete with neither, and a
// test names just the parts it is about.
ToolCallState cardCall(const char* id, const char* name, bool complete, const char* result = nullptr,
                       const char* error = nullptr) {
    ToolCallState::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    f.isComplete = complete;
    if (result)
        f.result = Json::parse(result);
    if (error)
        f.error = QString::fromUtf8(error);
    return ToolCallState(std::move(f));
}

// Builds a successful task list whose "count" agrees with its length. Ids and titles are numbered
// from 0, so a count of 2 gives t0 and t1.
Json cardTaskList(int count) {
    Json result = Json::parse(R"({"success":true,"result_type":"task_list"})");
    result["count"] = count;
    // Set to an array up front, so that a count of 0 yields an empty list and not a missing key.
    result["tasks"] = Json::array();
    for (int i = 0; i < count; ++i)
        result["tasks"].push_back(Json{{"id", "t" + std::to_string(i)},
                                       {"title", "Task " + std::to_string(i)},
                                       {"created_at", "2026-01-01T09:00:00Z"},
                                       {"updated_at", "2026-01-01T09:00:00Z"}});
    return result;
}

ToolCallState cardListCall(const char* id, int count) {
    ToolCallState::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QStringLiteral("get_tasks");
    f.isComplete = true;
    f.result = cardTaskList(count);
    return ToolCallState(std::move(f));
}

// A shown window with a column the views go into, and the container the item cards use.
struct ChatCardsRig {
    // Member order matters here. The container takes the clock's address, so the clock comes
    // first; the window comes last of the objects, so it and the views inside it are destroyed
    // before the container and navigator they were given.
    ChatCardsRig()
        : container{taskClockProvider.overrideWithValue(&clock), previewClockProvider.overrideWithValue(&clock)} {
        window.resize(600, 900);
        column->addStretch(1);
        window.show();
    }
    // Hands out pointers into this rig, so a view made with the context must not outlive it.
    PreviewContext context() { return {&container, &navigator}; }
    // Inserting gives the view to the window, which will delete it, so tests keep plain pointers.
    // The index count() - 1 is just before the stretch, which therefore stays last and keeps the
    // views packed at the top.
    template <class View> View* add(View* view) {
        column->insertWidget(column->count() - 1, view);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        view->show();
        // Runs the layout now, so sizes and click positions are valid without a turn of the event
        // loop.
        column->activate();
        return view;
    }
    // Both clock providers read this one fixed time, so nothing that depends on dates changes with
    // the day the test is run.
    ManualClock clock{DateTime::utc(2026, 3, 9, 12)};
    ProviderContainer container;
    test::RecordingNavigator navigator;
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
};

// Adds nothing of its own; the base supplies advance(), which moves the fold animation by hand.
class ToolCallCardView : public testing::ManualFrameTime {};

TEST_F(ToolCallCardView, ACallThatSucceedsOnScreenClosesAsItCompletesAndOpensOnATap) {
    ChatCardsRig rig;
    auto* card = rig.add(new ToolCallCard(rig.context(), cardCall("c1", "get_tasks", false)));
    EXPECT_TRUE(card->isPulsing());
    EXPECT_FALSE(card->hasBody());
    EXPECT_EQ(card->lineText(), QStringLiteral("Fetching your tasks…"));

    // Replaces the state on the existing card under the same id, which is how a running call
    // becomes a finished one on screen.
    card->setCall(cardListCall("c1", 2));
    EXPECT_FALSE(card->isPulsing());
    EXPECT_TRUE(card->hasBody());
    EXPECT_FALSE(card->expanded()) << "the body never flashes open";
    EXPECT_EQ(card->lineText(), QStringLiteral("2 tasks found"));
    // Longer than the fold needs, so a body that had begun to open would be visible by now.
    advance(300);
    EXPECT_FALSE(card->body()->isVisible());

    QTest::mouseClick(card->header(), Qt::LeftButton);
    EXPECT_TRUE(card->expanded());
    EXPECT_TRUE(card->userToggled());
    // The fold is caught partway at 100 ms and must be complete at 300 ms in total.
    advance(100);
    EXPECT_GT(card->bodyBox()->openFraction(), 0.0);
    EXPECT_LT(card->bodyBox()->openFraction(), 1.0);
    advance(200);
    EXPECT_EQ(card->bodyBox()->openFraction(), 1.0);
    EXPECT_TRUE(card->body()->isVisible());
    // The cast relies on the body of a successful list call being a ToolResultBody.
    EXPECT_EQ(static_cast<ToolResultBody*>(card->body())->cards().size(), 2);
}

TEST_F(ToolCallCardView, OnceToggledTheCardNeverMovesByItself) {
    ChatCardsRig rig;
    auto* card = rig.add(new ToolCallCard(rig.context(), cardListCall("c1", 1)));
    EXPECT_FALSE(card->expanded()) << "a call restored complete and successful starts closed";
    // Two toggles bring the card back to closed but mark it as moved by the user. New results must
    // then leave it alone, first while closed and later while open.
    card->toggleByUser();
    card->toggleByUser();
    EXPECT_FALSE(card->expanded());
    card->setCall(cardListCall("c1", 3));
    EXPECT_FALSE(card->expanded());
    card->toggleByUser();
    card->setCall(cardListCall("c1", 4));
    EXPECT_TRUE(card->expanded());
}

TEST_F(ToolCallCardView, AFailedCallShowsItsFailureAndRetryButNeverABody) {
    ChatCardsRig rig;
    int retries = 0;
    ToolCallState::Fields f;
    f.id = QStringLiteral("c1");
    f.name = QStringLiteral("get_tasks");
    f.isComplete = true;
    f.error = QStringLiteral("The server went away");
    // The call carries a usable result as well as an error, which shows that the error wins: no
    // body is offered even though there would be something to list.
    f.result = cardTaskList(2);
    auto* card = rig.add(new ToolCallCard(rig.context(), ToolCallState(f), [&retries] { ++retries; }));
    EXPECT_FALSE(card->hasBody());
    EXPECT_FALSE(card->isPulsing());
    ASSERT_NE(card->failureBox(), nullptr);
    EXPECT_TRUE(card->failureBox()->isVisible());
    EXPECT_EQ(card->lineText(), QStringLiteral("Failed: The server went away"));
    ASSERT_NE(card->retryButton(), nullptr);
    EXPECT_EQ(card->retryButton()->accessibleName(), QStringLiteral("Ask AI to retry"));
    QTest::mouseClick(card->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    // With no body to open, the tap must not be recorded either, or the card would count as set by
    // the user.
    QTest::mouseClick(card->header(), Qt::LeftButton);
    EXPECT_FALSE(card->userToggled()) << "a header without a body takes no taps";

    // While a reply streams the host gives no retry action.
    card->setCall(ToolCallState(f), {});
    // An empty retry action takes the button away, while the failure itself stays on show.
    EXPECT_EQ(card->retryButton(), nullptr);
    EXPECT_NE(card->failureBox(), nullptr);
}

TEST_F(ToolCallCardView, ACompleteCallWhoseSuccessIsNoBooleanStaysNeutralWithoutPulseOrBody) {
    ChatCardsRig rig;
    // "success" is the string "yes", not a boolean, so the call counts neither as a success, which
    // would give it a body, nor as a failure, which would give it the failure box.
    auto* card = rig.add(new ToolCallCard(
        rig.context(), cardCall("c1", "complete_task", true, R"({"success":"yes","result_type":"task_completed",
        "task":{"id":"t1"}})")));
    EXPECT_FALSE(card->isPulsing());
    EXPECT_FALSE(card->hasBody());
    EXPECT_EQ(card->failureBox(), nullptr);
    EXPECT_EQ(card->titleText(), QStringLiteral("Completing Task"));
    EXPECT_EQ(card->lineText(), QStringLiteral("Task completed"));
}

TEST_F(ToolCallCardView, AnErrorResultWithoutSuccessIsShownAsFailed) {
    ChatCardsRig rig;
    // The result type alone marks the failure here. With no error text to quote, the line falls
    // back to "Operation failed".
    auto* card = rig.add(
        new ToolCallCard(rig.context(), cardCall("c1", "create_task", true, R"({"result_type":"error"})"), [] {}));
    EXPECT_NE(card->failureBox(), nullptr);
    EXPECT_NE(card->retryButton(), nullptr);
    EXPECT_EQ(card->lineText(), QStringLiteral("Failed: Operation failed"));
}

// With 7 tasks, 5 get cards and the footer counts 7 - 5 = 2. With 6 the wording turns singular,
// and with exactly 5 there is no footer.
TEST(ToolResultBodyView, ListsStopAtFiveCardsAndCountTheRestByItems) {
    ChatCardsRig rig;
    auto* tasks = rig.add(new ToolResultBody(rig.context(), cardTaskList(7)));
    EXPECT_EQ(tasks->cards().size(), 5);
    ASSERT_NE(tasks->footer(), nullptr);
    EXPECT_EQ(tasks->footer()->text(), QStringLiteral("and 2 more tasks"));
    EXPECT_EQ(rig.add(new ToolResultBody(rig.context(), cardTaskList(6)))->footer()->text(),
              QStringLiteral("and 1 more task"));
    EXPECT_EQ(rig.add(new ToolResultBody(rig.context(), cardTaskList(5)))->footer(), nullptr);

    // The string "x" is no object and gets no card, which leaves two. The claimed count of 9 is
    // ignored: the list has three entries, fewer than five, so no footer appears.
    auto* people = rig.add(new ToolResultBody(
        rig.context(), Json::parse(R"({"result_type":"person_list","count":9,"people":[{"name":"A"},"x",{"name":"B"}]})")));
    EXPECT_EQ(people->cards().size(), 2);
    EXPECT_EQ(people->footer(), nullptr);
    auto* strings =
        rig.add(new ToolResultBody(rig.context(), Json::parse(R"({"result_type":"person_list","people":["x"]})")));
    EXPECT_TRUE(strings->isEmpty());
    // The memory has no category, which must come through as an empty string and not stop the card
    // from being built.
    auto* memory = rig.add(new ToolResultBody(
        rig.context(), Json::parse(R"({"result_type":"memory_saved","memory":{"subject":"Tea","content":"Green"}})")));
    ASSERT_EQ(memory->cards().size(), 1);
    EXPECT_EQ(static_cast<MemoryResultCard*>(memory->cards().first())->content().category, QString());
}

// Without arguments the field keeps its default, which the prompt treats as having nothing to
// summarise.
PendingToolApproval promptApproval(bool responded, const char* arguments = nullptr) {
    PendingToolApproval::Fields f;
    f.id = QStringLiteral("tc1");
    f.name = QStringLiteral("create_task");
    if (arguments)
        f.arguments = Json::parse(arguments);
    f.responded = responded;
    return PendingToolApproval(std::move(f));
}

TEST(ToolApprovalPromptView, EachAnswerSendsItsFlagAndDecisionAndAnAnsweredPromptIsDisabled) {
    ChatCardsRig rig;
    // Collects the answers in order, so the test sees both values of each one as well as how many
    // were sent.
    QList<std::pair<bool, std::optional<QString>>> answers;
    auto* prompt = rig.add(new ToolApprovalPrompt(
        promptApproval(false, R"({"title":"Call the plumber","due_date":"2026-03-10"})"),
        [&answers](bool approved, std::optional<QString> remember) { answers.append({approved, remember}); }));
    EXPECT_EQ(prompt->questionText(), QStringLiteral("Allow \"Creating Task\"?"));
    // The summary quotes the title and leaves out the due date, although the arguments contain
    // both.
    EXPECT_EQ(prompt->summaryText(), QStringLiteral("\"Call the plumber\""));
    EXPECT_FALSE(prompt->showsProgress());

    // Four clicks in a row give four answers, so the prompt does not lock itself after the first.
    // It is locked by the host, which passes in an approval marked as responded.
    QTest::mouseClick(prompt->allowButton(), Qt::LeftButton);
    QTest::mouseClick(prompt->alwaysAllowButton(), Qt::LeftButton);
    QTest::mouseClick(prompt->denyButton(), Qt::LeftButton);
    QTest::mouseClick(prompt->alwaysDenyButton(), Qt::LeftButton);
    const QList<std::pair<bool, std::optional<QString>>> expected{
        {true, std::nullopt},
        {true, QStringLiteral("always_allow")},
        {false, std::nullopt},
        {false, QStringLiteral("always_deny")}};
    EXPECT_EQ(answers, expected);

    prompt->setApproval(promptApproval(true, R"({"title":"Call the plumber"})"));
    EXPECT_TRUE(prompt->showsProgress());
    for (QWidget* button : {prompt->allowButton(), prompt->alwaysAllowButton(), prompt->denyButton(),
                            prompt->alwaysDenyButton()}) {
        EXPECT_FALSE(button->isEnabled());
        // Clicks on the disabled buttons must add nothing, so the list still holds the four
        // earlier answers.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(answers.size(), 4) << "no answer while one is on its way";

    // A failed answer is put back unanswered: the controls come back.
    prompt->setApproval(promptApproval(false));
    EXPECT_TRUE(prompt->allowButton()->isEnabled());
    EXPECT_EQ(prompt->summaryText(), QString()) << "no arguments, no summary";
    QTest::mouseClick(prompt->denyButton(), Qt::LeftButton);
    // The fifth answer proves that the restored controls work and do not merely look enabled.
    EXPECT_EQ(answers.size(), 5);
}

class AgentStepsView : public testing::ManualFrameTime {};

TEST_F(AgentStepsView, OneStepIsItsCardAlone) {
    ChatCardsRig rig;
    // The last argument is asked for a retry action per call. Here it returns one for whatever
    // call it is given, so the failed step gets its button.
    auto* summary = rig.add(new AgentStepsSummary(
        rig.context(), {cardCall("c1", "create_note", true, nullptr, "Off")},
        [](const ToolCallState&) { return std::function<void()>([] {}); }));
    EXPECT_FALSE(summary->hasHeader());
    ASSERT_EQ(summary->cards().size(), 1);
    EXPECT_NE(summary->cards().first()->retryButton(), nullptr);
}

TEST_F(AgentStepsView, AStreamingReplyOpensOnAFailureUntilTheUserTapsIt) {
    ChatCardsRig rig;
    QList<ToolCallState> steps{cardCall("c1", "get_tasks", true, R"({"success":true})"),
                               cardCall("c2", "create_task", false)};
    // No retry source is passed, which stands for a reply still streaming. The label then names
    // the running step and its position, here the second of two.
    auto* summary = rig.add(new AgentStepsSummary(rig.context(), steps));
    ASSERT_TRUE(summary->hasHeader());
    EXPECT_FALSE(summary->expanded());
    EXPECT_EQ(summary->labelText(), QStringLiteral("Creating Task… (step 2)"));

    // The running step is replaced in place by its failure. That is what opens the summary by
    // itself, since the user has not touched it yet.
    steps[1] = cardCall("c2", "create_task", true, R"({"success":false,"error":"Denied"})");
    summary->setSteps(steps);
    EXPECT_TRUE(summary->expanded());
    EXPECT_EQ(summary->labelText(), QStringLiteral("2 steps · 1 failed"));
    EXPECT_EQ(summary->cards()[1]->retryButton(), nullptr) << "no retry while a reply streams";

    QTest::mouseClick(summary->header(), Qt::LeftButton);
    EXPECT_FALSE(summary->expanded());
    // A further failure would open an untouched summary. After the tap the label still counts it,
    // 2 failed of 3, but the summary stays closed.
    steps.append(cardCall("c3", "create_task", true, nullptr, "Again"));
    summary->setSteps(steps);
    EXPECT_FALSE(summary->expanded()) << "after a tap it no longer opens by itself";
    EXPECT_EQ(summary->labelText(), QStringLiteral("3 steps · 2 failed"));
    EXPECT_EQ(summary->cards().size(), 3);
}

TEST_F(AgentStepsView, ASavedReplyOpensWithAFailedStepAndStaysClosedWithout) {
    ChatCardsRig rig;
    auto* failed = rig.add(new AgentStepsSummary(
        rig.context(),
        {cardCall("c1", "get_tasks", true, R"({"success":true})"), cardCall("c2", "create_task", true, nullptr, "x")},
        [](const ToolCallState& call) {
            // Both branches name std::function<void()> because two different types would not
            // combine in the conditional. An empty function means no retry, so the successful
            // first step has no button.
            return toolCallIsFailure(call) ? std::function<void()>([] {}) : std::function<void()>();
        }));
    EXPECT_TRUE(failed->expanded());
    EXPECT_EQ(failed->cards()[0]->retryButton(), nullptr);
    EXPECT_NE(failed->cards()[1]->retryButton(), nullptr);
    // Three successes and no failure: nothing opens the summary, and the label gives the number of
    // steps without a failure count.
    auto* fine = rig.add(new AgentStepsSummary(rig.context(), {cardCall("c1", "get_tasks", true, R"({"success":true})"),
                                                              cardCall("c2", "get_notes", true, R"({"success":true})"),
                                                              cardCall("c3", "get_goals", true, R"({"success":true})")}));
    EXPECT_FALSE(fine->expanded());
    EXPECT_EQ(fine->labelText(), QStringLiteral("Worked through 3 steps"));
}

TEST(AiDataAccessRowsView, ThePeopleSwitchReportsItsChangeAndTheNoticeNamesTheServerByDefault) {
    ChatCardsRig rig;
    QList<bool> changes;
    auto* row = rig.add(new AiPeopleAccessRow(false, [&changes](bool on) { changes.append(on); }));
    // Keeps the row at least 48 pixels high, so it stays easy to hit.
    EXPECT_GE(row->height(), 48);
    // The row starts switched off, so one click must report exactly one change, to true.
    row->toggle()->click();
    EXPECT_EQ(changes, QList<bool>{true});
    // Built without naming a provider, so the text must fall back to the server's name.
    auto* notice = rig.add(new AiProviderNotice);
    EXPECT_EQ(notice->text(), QStringLiteral("Your selected data is sent to our AI provider (the Korvella server) to "
                                             "answer. Disable any category above to exclude it. Your conversations "
                                             "are not used to train AI models."));
}

} // namespace
} // namespace korvella
