/*
 * Puts a ChatMessageList through message, failure and stream states and checks which view it
 * shows, what its rows contain and how tall they are. The fixture builds the list on a container
 * whose timers and clock are moved by hand, and the list's callbacks record into fields that the
 * tests read back. A test calls make() first, then feeds whole states through setMessages and
 * setStream, and looks up rows afterwards, since a new state can change which row is last. Row 0
 * and the last row are spacers, so the first message is row 1. The closing test checks the phases
 * of the thinking dots without a list.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/assistant/assistant_providers.h"
#include "features/assistant/cards/agent_steps_summary.h"
#include "features/assistant/cards/tool_call_card.h"
#include "features/assistant/panel/ai_chat_width.h"
#include "features/assistant/panel/chat_message_bubble.h"
#include "features/assistant/panel/chat_message_list.h"
#include "features/assistant/panel/thinking_indicator.h"
#include "shared/components/list/virtual_list_view.h"
#include "support/manual_frame_time.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Messages made here share their session, user and creation time, so a test tells them apart by
// id, role and content alone. Leaving out the calls gives a message with no tool calls at all,
// which is not the same as an empty JSON object.
ChatMessage chatListMessage(const char* id, ChatRole role, const char* content, std::optional<Json> calls = {}) {
    return ChatMessage({.id = QString::fromLatin1(id),
                        .sessionId = QStringLiteral("s1"),
                        .userId = QStringLiteral("u1"),
                        .role = role,
                        .content = QString::fromUtf8(content),
                        .toolCalls = std::move(calls),
                        .createdAt = DateTime::utc(2026, 3, 2, 9)});
}

// The text is "Not found" whatever the status, so a 404 and a 503 differ in nothing but the
// number. A list that chose its view by the text would fail one of the two tests.
AsyncValue<QList<ChatMessage>> chatListFailure(std::optional<int> status) {
    return AsyncValue<QList<ChatMessage>>::error(
        std::make_exception_ptr(ApiError(QStringLiteral("Not found"), status)));
}

// Members are destroyed in reverse order, and this order relies on it: the list goes first, while
// the container and the recorders its callbacks write to still exist, and the container goes
// before the timers and clock it has pointers to.
class ChatMessageListTest : public testing::ManualFrameTime {
protected:
    ManualTimers timers;
    ManualClock clock{DateTime::local(2026, 3, 2, 9, 30)};
    ProviderContainer container{{assistantTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
                                 previewClockProvider.overrideWithValue(static_cast<const Clock*>(&clock))}};
    // Gets one entry for each request to replace a session, so a repeated request would show up as
    // a second id.
    QStringList replaced;
    int retries = 0;
    QStringList sent;
    QList<std::pair<QString, QString>> toolRetries;
    std::unique_ptr<ChatMessageList> list;

    // The reference is good until the list is reset or make() is called again. Assigning a new
    // list destroys the old one only after the new one has been built.
    ChatMessageList& make() {
        ChatMessageListActions actions;
        actions.retry = [this] { ++retries; };
        actions.replaceMissingSession = [this](const QString& id) { replaced << id; };
        actions.send = [this](const QString& prompt) { sent << prompt; };
        actions.retryTool = [this](const QString& name, const QString& failure) {
            toolRetries.append({name, failure});
        };
        list =
            std::make_unique<ChatMessageList>(container, QStringLiteral("s1"), QStringLiteral("/tasks/today"), actions);
        list->resize(420, 700);
        list->show();
        // Lets the show and layout events run, so that the caller gets a list that has been laid
        // out at 420 by 700.
        QApplication::processEvents();
        return *list;
    }
    // The second pass gives work that was queued during the first one its chance to run.
    void turn() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // With one message the list has three rows (spacer, message, spacer), so this returns row 1.
    // While a reply streams, its row comes after the saved messages and is the one returned.
    ChatMessageRow* lastRow() {
        // The last row is the bottom spacer: the one before it.
        return list->rowWidget(list->rowCount() - 2);
    }
};

TEST_F(ChatMessageListTest, AMissingSessionIsReplacedOnceAndAFailedReplacementOffersRetry) {
    ChatMessageList& l = make();
    EXPECT_EQ(l.shown(), ChatMessageList::Shown::loading);
    l.setMessages(chatListFailure(404));
    // The same failure arrives again before events have run, and must not lead to a second request
    // for "s1". The count is read after turn(), so a request made from the event loop would be
    // counted too.
    l.setMessages(chatListFailure(404));
    turn();
    EXPECT_EQ(replaced, QStringList{"s1"}) << "asked once for the same id";
    EXPECT_EQ(l.shown(), ChatMessageList::Shown::loading);

    // The recorder does nothing with the id it is given, so the test itself reports how the
    // replacement ended. Until it does, the list goes on showing that it loads.
    l.setReplacementFailed(true);
    EXPECT_EQ(l.shown(), ChatMessageList::Shown::connectionIssue) << "no spinner for ever";
    QTest::mouseClick(l.retryButton(), Qt::LeftButton, {}, l.retryButton()->rect().center());
    EXPECT_EQ(retries, 1);
}

// The spinner is made only when a list that still loads is shown; a list given its messages first never has one.
TEST_F(ChatMessageListTest, TheSpinnerShowsOnlyWhileAShownListLoads) {
    ChatMessageList& l = make();
    // The label tells the loading spinner from the dots of a streaming row, which are the same
    // class but show no label. The cast in the last return gives both returns one type, without
    // which the lambda's return type could not be deduced.
    const auto spinner = [&l] {
        for (ThinkingIndicator* dots : l.findChildren<ThinkingIndicator*>())
            if (dots->showsLabel())
                return dots;
        return static_cast<ThinkingIndicator*>(nullptr);
    };
    ASSERT_NE(spinner(), nullptr);
    EXPECT_TRUE(spinner()->isVisible());
    l.setMessages(AsyncValue<QList<ChatMessage>>::data({chatListMessage("m1", ChatRole::user, "Hello")}));
    // The indicator is hidden when messages arrive, not deleted, so the lookup still has to find
    // it here.
    EXPECT_FALSE(spinner()->isVisible());

    // Built by hand because make() shows the list before it has messages, which is the very case
    // that creates the spinner.
    ChatMessageList ready(container, QStringLiteral("s1"), QStringLiteral("/tasks/today"), {});
    ready.setMessages(AsyncValue<QList<ChatMessage>>::data({chatListMessage("m1", ChatRole::user, "Hello")}));
    ready.resize(420, 700);
    ready.show();
    QApplication::processEvents();
    EXPECT_EQ(ready.shown(), ChatMessageList::Shown::messages);
    EXPECT_TRUE(ready.findChildren<ThinkingIndicator*>().isEmpty());
}

TEST_F(ChatMessageListTest, OtherFailuresShowConnectionIssueWithRetry) {
    ChatMessageList& l = make();
    l.setMessages(chatListFailure(503));
    turn();
    EXPECT_EQ(l.shown(), ChatMessageList::Shown::connectionIssue);
    EXPECT_TRUE(replaced.isEmpty());
    QTest::mouseClick(l.retryButton(), Qt::LeftButton, {}, l.retryButton()->rect().center());
    EXPECT_EQ(retries, 1);
}

TEST_F(ChatMessageListTest, AnEmptySessionShowsTheEmptyStateUntilAReplyStreams) {
    ChatMessageList& l = make();
    // A loaded value with no messages in it, as opposed to the loading state a new list starts in.
    l.setMessages(AsyncValue<QList<ChatMessage>>::data({}));
    EXPECT_EQ(l.shown(), ChatMessageList::Shown::empty);
    // The stream alone makes the list show rows. There is no message, so the streaming row stands
    // between the two spacers and lastRow() finds it at row 1.
    l.setStream(ChatStreamState({.isStreaming = true}));
    EXPECT_EQ(l.shown(), ChatMessageList::Shown::messages);
    ChatMessageRow* row = lastRow();
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->thinking(), nullptr) << "nothing arrived yet: the dots";
    EXPECT_FALSE(row->thinking()->showsLabel());
    EXPECT_EQ(row->bubble(), nullptr);
}

TEST_F(ChatMessageListTest, TheStreamingRowShowsStepsWithoutDotsThenTheStreamingBubble) {
    ChatMessageList& l = make();
    l.setMessages(AsyncValue<QList<ChatMessage>>::data({chatListMessage("m1", ChatRole::user, "Make a task")}));
    const ToolCallState call({.id = QStringLiteral("tc1"), .name = QStringLiteral("create_task")});
    // A tool call is enough to take the place of the dots, even before the reply has any text.
    l.setStream(ChatStreamState({.isStreaming = true, .toolCalls = {call}}));
    ChatMessageRow* row = lastRow();
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->steps(), nullptr);
    EXPECT_EQ(row->thinking(), nullptr);
    // A stream state replaces the one before rather than adding to it, so the tool call is passed
    // again along with the text.
    l.setStream(ChatStreamState({.isStreaming = true, .content = QStringLiteral("Done"), .toolCalls = {call}}));
    row = lastRow();
    ASSERT_NE(row->bubble(), nullptr);
    EXPECT_TRUE(row->bubble()->isStreaming());
    EXPECT_EQ(row->bubble()->copyButton(), nullptr);
    // A default state means that nothing streams. The three rows left are the top spacer, "m1" and
    // the bottom spacer.
    l.setStream(ChatStreamState());
    EXPECT_EQ(l.rowCount(), 3) << "the streaming row goes with the reply";
}

TEST_F(ChatMessageListTest, ASavedReplyWithToolCallsAndNoTextShowsOnlyItsSteps) {
    ChatMessageList& l = make();
    Json calls = Json::object();
    // "tc2" goes in before "tc1" on purpose: the result has to follow the order of insertion, and
    // a map sorted by key would give "tc1" first. "tc1" also lacks a name, which is read as
    // "unknown", and its failed result still counts as complete.
    calls["tc2"] = {{"name", "list_tasks"}, {"result", {{"success", true}}}};
    calls["tc1"] = {{"result", {{"success", false}}}, {"error", "Offline"}};
    l.setMessages(AsyncValue<QList<ChatMessage>>::data({chatListMessage("m2", ChatRole::assistant, "", calls)}));
    ChatMessageRow* row = lastRow();
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->steps(), nullptr);
    EXPECT_EQ(row->bubble(), nullptr);

    const QList<ToolCallState> saved = savedToolCalls(chatListMessage("m2", ChatRole::assistant, "", calls));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].id(), QStringLiteral("tc2")) << "in the map's order";
    EXPECT_EQ(saved[1].name(), QStringLiteral("unknown"));
    EXPECT_TRUE(saved[1].isComplete());
}

TEST_F(ChatMessageListTest, AFailedSavedCallOffersARetryOnlyWhileNothingStreams) {
    ChatMessageList& l = make();
    Json calls = Json::object();
    calls["tc1"] = {{"name", "create_task"}, {"result", {{"success", false}}}, {"error", "Offline"}};
    const auto messages =
        AsyncValue<QList<ChatMessage>>::data({chatListMessage("m3", ChatRole::assistant, "Could not", calls)});
    l.setMessages(messages);
    ASSERT_EQ(lastRow()->steps()->cards().size(), 1);
    // Clicking the card's retry must hand over the name of the tool and the text of its "error"
    // entry, here "create_task" and "Offline".
    QWidget* retry = lastRow()->steps()->cards()[0]->retryButton();
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->isVisibleTo(lastRow()));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    ASSERT_EQ(toolRetries.size(), 1);
    EXPECT_EQ(toolRetries[0], std::make_pair(QStringLiteral("create_task"), QStringLiteral("Offline")));

    l.setStream(ChatStreamState({.isStreaming = true}));
    // The streaming row is the last one now, so the saved reply is looked up by its own position,
    // row 1. Its card may either have no retry button or keep a hidden one.
    ChatMessageRow* saved = list->rowWidget(1);
    ASSERT_NE(saved, nullptr);
    QWidget* none = saved->steps()->cards()[0]->retryButton();
    EXPECT_TRUE(none == nullptr || !none->isVisibleTo(saved)) << "no retry while a reply streams";
}

TEST_F(ChatMessageListTest, EveryRowIsAsTallAsWhatItDrawsWhereverItScrolls) {
    ChatMessageList& l = make();
    Json failed = Json::object();
    failed["tc1"] = {{"name", "create_task"}, {"result", {{"success", false}}}, {"error", "Offline"}};
    Json done = Json::object();
    done["tc2"] = {{"name", "list_tasks"}, {"result", {{"success", true}, {"result_type", "task_list"}}}};
    QList<ChatMessage> messages;
    // Twelve turns give 24 messages, with three kinds of reply in rotation: turns 0, 3, 6 and 9
    // have a failed step, turns 1, 4, 7 and 10 have Markdown with a finished step, and the others
    // have a long wrapping text.
    for (int i = 0; i < 12; ++i) {
        const QByteArray id = QByteArray::number(i);
        messages << chatListMessage(("u" + id).constData(), ChatRole::user, "Plan my week, please");
        if (i % 3 == 0)
            messages << chatListMessage(("a" + id).constData(), ChatRole::assistant, "That did not work.", failed);
        else if (i % 3 == 1)
            messages << chatListMessage(("a" + id).constData(), ChatRole::assistant,
                                        "## Week\n\nThree **tasks** are due.\n\n- One\n- Two\n\n```\ncode\n```", done);
        else
            messages << chatListMessage(("a" + id).constData(), ChatRole::assistant,
                                        "A longer answer that wraps over a few lines of the bubble, so its height "
                                        "depends on the width it is laid out at, as every reply's does.");
    }
    l.setMessages(AsyncValue<QList<ChatMessage>>::data(messages));
    VirtualListView* view = l.list();
    int checked = 0;
    auto checkShown = [&](const char* where) {
        // 400 frames of 16 ms make 6.4 seconds of manual time at each position, so the heights are
        // compared when the animations are over and not halfway through a fold.
        for (int i = 0; i < 400; ++i)
            advance(16); // the steps' folds and fades end
        turn();
        for (int row = 0; row < l.rowCount(); ++row) {
            QWidget* w = l.rowWidget(row); // messages' rows, not the spacers
            if (!w || !w->isVisible())
                continue;
            ++checked;
            // Three heights have to agree: what the row asks for at its present width, the slot
            // the list gives it and the widget's real height. If they differ, rows overlap or
            // leave gaps.
            EXPECT_EQ(view->rowRect(row).height(), w->heightForWidth(w->width())) << where << ", row " << row;
            EXPECT_EQ(w->height(), view->rowRect(row).height()) << where << ", row " << row;
            for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisible()) {
                    // QRect::bottom() is the last pixel inside the rectangle, so a child that
                    // fills a row of 100 ends at 99.
                    EXPECT_LE(child->geometry().bottom(), w->height()) << where << ", row " << row;
                }
            }
        }
    };
    checkShown("at the end");
    const int total = view->rowRect(l.rowCount() - 1).bottom() - view->rowRect(0).top();
    // Steps of 250 are well below the window's height of 700, so neighbouring positions overlap
    // and a row cut off at the edge in one can be seen in full in another.
    for (double offset = 0; offset < total; offset += 250) {
        view->scrollTo(offset);
        checkShown("scrolled");
    }
    // 24 is the number of messages, and a row seen at several positions is counted at each of
    // them.
    EXPECT_GT(checked, 24) << "every message was on screen at some point";
}

// The stream cut after two events (the user's message saved, then the reply's first words or the start of a tool
// call): the list goes through the states the stream gives it, and the incomplete reply's bubble shows that reply
// (nothing when no words came), drawn as the assistant's, also when its row reuses one that showed the user's text.
TEST_F(ChatMessageListTest, ACutReplyShowsItsOwnTextInTheIncompleteBubble) {
    const ToolCallState running({.id = QStringLiteral("tc1"), .name = QStringLiteral("get_tasks")});
    struct Case {
        int earlierTurns;
        const char* arrived; // the reply's text when the stream was cut
    };
    // The conversations differ in length, so the cut reply's row is either new or may take over
    // one that showed other text. An empty text stands for a cut that came after a tool call had
    // started.
    const Case cases[] = {{0, "Here is"}, {1, "Here is"}, {12, "Here is"}, {1, ""}, {12, ""}};
    for (const Case& c : cases) {
        const int earlierTurns = c.earlierTurns;
        const QString arrived = QString::fromUtf8(c.arrived);
        SCOPED_TRACE(std::to_string(earlierTurns) + " earlier turns, arrived \"" + c.arrived + "\"");
        ChatMessageList& l = make();
        QList<ChatMessage> messages;
        for (int i = 0; i < earlierTurns; ++i) {
            const QByteArray id = QByteArray::number(i);
            messages << chatListMessage(("u" + id).constData(), ChatRole::user, "An earlier question of mine")
                     << chatListMessage(("a" + id).constData(), ChatRole::assistant, "An earlier answer.");
        }
        l.setMessages(AsyncValue<QList<ChatMessage>>::data(messages));
        turn();
        messages << chatListMessage("temp_user_1", ChatRole::user, "Plan my day");
        l.setMessages(AsyncValue<QList<ChatMessage>>::data(messages));
        l.setStream(ChatStreamState({.isStreaming = true}));
        turn();
        // The saved message takes the place of the temporary one: same text and position, new id,
        // and no extra row.
        messages.last() = chatListMessage("u-saved", ChatRole::user, "Plan my day");
        l.setMessages(AsyncValue<QList<ChatMessage>>::data(messages));
        if (arrived.isEmpty())
            l.setStream(ChatStreamState({.isStreaming = true, .toolCalls = {running}}));
        else
            l.setStream(ChatStreamState({.isStreaming = true, .content = arrived}));
        advance(16);
        turn();
        // The cut: the part that arrived joins the messages first, then the stream stops with its error.
        ChatMessage partial = chatListMessage("incomplete_2", ChatRole::assistant, c.arrived);
        // The helper has no parameter for an incomplete message, so the message is rebuilt from
        // its own fields with that mark set.
        partial = ChatMessage({.id = partial.id(),
                               .sessionId = partial.sessionId(),
                               .userId = partial.userId(),
                               .role = partial.role(),
                               .content = partial.content(),
                               .createdAt = partial.createdAt(),
                               .isIncomplete = true});
        messages << partial;
        // The stream is still on at this point, so for a moment the list has both the partial
        // message and the streaming state of the same reply.
        l.setMessages(AsyncValue<QList<ChatMessage>>::data(messages));
        l.setStream(ChatStreamState({.isStreaming = false, .error = QStringLiteral("Connection lost.")}));
        for (int i = 0; i < 30; ++i)
            advance(16);
        turn();
        // The content height may change as rows near the end are laid out, so scrolling to the end
        // is repeated to let the position settle there.
        for (int i = 0; i < 4; ++i) {
            l.list()->scrollTo(double(l.list()->contentHeight()));
            turn();
        }
        ChatMessageRow* row = lastRow();
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->bubble(), nullptr);
        EXPECT_FALSE(row->bubble()->message().fromUser);
        EXPECT_TRUE(row->bubble()->message().incomplete);
        EXPECT_FALSE(row->bubble()->isStreaming());
        EXPECT_EQ(row->bubble()->body()->document()->toPlainText(), arrived);
        // Counting from the end: the spacer, the partial reply, then the question. With no earlier
        // turns there are 4 rows and the question is row 1.
        ChatMessageRow* asked = list->rowWidget(list->rowCount() - 3);
        ASSERT_NE(asked, nullptr);
        EXPECT_TRUE(asked->bubble()->message().fromUser);
        EXPECT_EQ(asked->bubble()->body()->document()->toPlainText(), QStringLiteral("Plan my day"));
        // Destroys this case's list so that the next one starts without its rows. The reference
        // `l` must not be used after this.
        list.reset();
    }
}

TEST_F(ChatMessageListTest, EveryRoleButTheUsersIsDrawnAsTheAssistants) {
    ChatMessageList& l = make();
    l.setMessages(AsyncValue<QList<ChatMessage>>::data({chatListMessage("a", ChatRole::user, "hi"),
                                                        chatListMessage("b", ChatRole::system, "note"),
                                                        chatListMessage("c", ChatRole::tool, "out")}));
    ASSERT_NE(list->rowWidget(1), nullptr);
    EXPECT_TRUE(list->rowWidget(1)->bubble()->message().fromUser);
    EXPECT_FALSE(list->rowWidget(2)->bubble()->message().fromUser);
    EXPECT_FALSE(list->rowWidget(3)->bubble()->message().fromUser);
}

TEST(ThinkingDots, RiseOneAfterAnother) {
    // Each dot peaks 0.2 away from its neighbour: dot 0 at 0.5, dot 1 at 0.3 and dot 2 at 0.1. The
    // peaks are compared with a small tolerance because they come from floating-point steps.
    EXPECT_DOUBLE_EQ(ThinkingIndicator::dotPhase(0, 0), 0);
    EXPECT_NEAR(ThinkingIndicator::dotPhase(0.5, 0), 1, 1e-9);
    EXPECT_NEAR(ThinkingIndicator::dotPhase(0.3, 1), 1, 1e-9);
    EXPECT_NEAR(ThinkingIndicator::dotPhase(0.1, 2), 1, 1e-9);
}

} // namespace
} // namespace korvella
