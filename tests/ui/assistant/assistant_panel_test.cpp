/*
 * Drives the assistant panel through a real main window under a hand-moved clock, and checks the
 * width rules and entry button rules as plain functions. The fixture builds a container around
 * fake services, opens a window of a chosen width and reads the widgets back, so a test sets the
 * fixture's fields first, then calls make(), then frameAt(). Two clocks are kept apart: settle()
 * moves animation frames, while the manual timers move the delayed saving of the width. Chat
 * traffic comes either from a repository that refuses to create a session or from one that replays
 * events queued by the test. Dock, sheet and entry button all follow the one open/closed provider,
 * which the tests both set and read.
 */
#include "app/app_router.h"
#include "app/shell/detail_panel.h"
#include "app/shell/main_frame.h"
#include "core/async/wait_list.h"
#include "core/network/api_error.h"
#include "core/storage/preferences_store.h"
#include "data/repositories/chat_repository.h"
#include "features/assistant/cards/tool_call_card.h"
#include "features/assistant/chat_providers.h"
#include "features/assistant/panel/ai_chat_width.h"
#include "features/assistant/panel/assistant_entry_button.h"
#include "features/assistant/panel/assistant_panel.h"
#include "features/assistant/panel/chat_composer.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/mentions/mention_text_field.h"
#include "features/settings/synced_toggles.h"
#include "shared/components/detail_panel/resizable_panel.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/search/icon_button.h"
#include "shared/utils/ai_panel_state.h"
#include "support/manual_frame_time.h"
#include "support/manual_timers.h"
#include "support/qt_message_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace korvella {
namespace {

// ---- the width rules

TEST(AiChatWidthRules, TheLargestWidthIsHalfTheWindowWithin360And720) {
    // Pairs a window width with a dragged width and the width that must result. In the 600 row,
    // half is 300, which is raised to 360, so both bounds meet and 700 becomes 360.
    struct Case {
        double window;
        double proposed;
        double expected;
    };
    const Case cases[] = {
        {1000, 900, 500}, // half the window
        {600, 700, 360},  // a 600 window allows no more than 360
        {2000, 900, 720}, // never beyond 720
        {1000, 300, 360}, // never below 360
        {1000, 420, 420},
    };
    for (const Case& c : cases) {
        // The largest width must not fall below minWidth, because std::clamp has undefined
        // behaviour when its lower bound is above its upper one.
        const double largest = aiChatMaxWidth(c.window);
        EXPECT_EQ(std::clamp(c.proposed, AiChatWidthNotifier::minWidth, largest), c.expected) << c.window;
    }
    // A stored width is held within the window when the dock is laid out.
    EXPECT_EQ(aiChatDockWidth(700, 900), 450);
    // Half of 1600 is 800, capped at 720, so a stored 700 still fits and passes unchanged.
    EXPECT_EQ(aiChatDockWidth(700, 1600), 700);
    // Half of 640 is 320, below the minimum, so the limit becomes 360 and the stored 720 is cut
    // down to that.
    EXPECT_EQ(aiChatDockWidth(720, 640), 360);
}

// A server on which no session can be created.
class ChatNoSessionRepository final : public ChatRepository {
public:
    // The base class gets null for its three arguments, so a test using this fake should stay with
    // the methods overridden here; an inherited one would run with those nulls.
    ChatNoSessionRepository()
        : ChatRepository(nullptr, nullptr, nullptr) {}
    QCoro::Task<QList<ChatSession>> getSessions(std::shared_ptr<CancelToken>) override { co_return {}; }
    QCoro::Task<ChatSession> createSession(std::shared_ptr<CancelToken>) override {
        ++creations;
        // The co_return after the throw never runs, but it makes this function a coroutine. The
        // error is therefore kept in the task and rethrown where the caller awaits it, not thrown
        // out of the call itself.
        throw ApiError(QStringLiteral("Service unavailable"), 503);
        co_return ChatSession(ChatSession::Fields{});
    }
    int creations = 0;
};

// The events of one reply, handed out as the test adds them; an empty slot ends the reply.
struct PanelScriptedReply {
    // Events wait here in order until they are read, so a test may add them before the panel has
    // begun to listen. An empty optional is an entry of its own and differs from an empty queue,
    // which means "nothing yet".
    std::deque<std::optional<ChatStreamEvent>> events;
    WaitList arrived;
    // The event is queued before the wake, so a reader resumed by it finds the queue filled.
    void add(std::optional<ChatStreamEvent> event) {
        events.push_back(std::move(event));
        arrived.wake();
    }
};

class PanelScriptedStream final : public ChatReplyStream {
public:
    explicit PanelScriptedStream(std::shared_ptr<PanelScriptedReply> reply)
        : m_reply(std::move(reply)) {}
    QCoro::Task<std::optional<ChatStreamEvent>> next() override {
        // The coroutine holds its own reference to the reply. After a suspension it works on that
        // copy and not on the stream object, which may have been destroyed in the meantime.
        auto reply = m_reply;
        // The queue is looked at again after a wake, since being woken is not by itself proof that
        // an event is there to take.
        while (reply->events.empty())
            co_await reply->arrived.wait();
        // The event is copied out before pop_front destroys the slot. An empty slot is passed on
        // like an event, and tells the caller that the reply is over.
        std::optional<ChatStreamEvent> event = reply->events.front();
        reply->events.pop_front();
        co_return event;
    }

private:
    std::shared_ptr<PanelScriptedReply> m_reply;
};

// A server with no sessions yet, which makes one on the first message and answers it with the test's events.
class ChatScriptedRepository final : public ChatRepository {
public:
    ChatScriptedRepository()
        : ChatRepository(nullptr, nullptr, nullptr) {}
    QCoro::Task<QList<ChatSession>> getSessions(std::shared_ptr<CancelToken>) override { co_return {}; }
    QCoro::Task<QList<ChatMessage>> getMessages(QString, std::shared_ptr<CancelToken>) override { co_return {}; }
    QCoro::Task<ChatSession> createSession(std::shared_ptr<CancelToken>) override {
        co_return ChatSession({.id = QStringLiteral("s1"),
                               .userId = QStringLiteral("u1"),
                               .createdAt = DateTime::utc(2026, 3, 1),
                               .updatedAt = DateTime::utc(2026, 3, 1)});
    }
    std::unique_ptr<ChatReplyStream> streamMessage(QString, QString, QList<MentionToken>,
                                                   std::shared_ptr<CancelToken>) override {
        // Each stream made here draws from the same queue, so a second message in one test would
        // go on with whatever the first left unread.
        return std::make_unique<PanelScriptedStream>(reply);
    }
    // Shared with the streams, so the test can go on adding events while one of them is being
    // read.
    std::shared_ptr<PanelScriptedReply> reply = std::make_shared<PanelScriptedReply>();
};

// Holds the fakes and the container for one test. A frame refers to the container and the router,
// so it has to be destroyed first; the tests ensure this by keeping it in a local variable, which
// goes before the fixture's members do.
class AssistantShell : public testing::ManualFrameTime {
protected:
    // Declared ahead of the container, and so destroyed after it, because the container is given a
    // raw pointer to these timers.
    ManualTimers timers;
    std::unique_ptr<test::ShellContainer> s;
    // Number of pending reviews reported to the panel. make() copies it into an override, so a
    // later change has no effect until make() runs again.
    qint64 pending = 0;
    bool aiEnabled = true;
    // Kept under its concrete type so that a test can read the creation count. The container
    // receives chatRepository, which points to the same object unless a test replaces it before
    // make().
    std::shared_ptr<ChatNoSessionRepository> chats = std::make_shared<ChatNoSessionRepository>();
    std::shared_ptr<ChatRepository> chatRepository = chats;

    // Builds a fresh container from the fixture's current fields. An earlier frame must be gone by
    // then, because the container it refers to is replaced.
    void make(std::optional<double> storedWidth = std::nullopt) {
        s = std::make_unique<test::ShellContainer>(
            QStringLiteral("u1"), std::vector<ProviderOverride>{
                                      assistantTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
                                      chatRepositoryProvider.overrideWithValue(chatRepository),
                                      patchStatsProvider.overrideWithValue(AsyncValue<PatchStatsResponse>::data(
                                          PatchStatsResponse({.pendingCount = pending})))});
        // The assistant is switched on (or off) on the server and here.
        s->repository->stored = Json{{"ai_enabled", aiEnabled}};
        runSync(c().read(aiEnabledProvider.notifier()).set(aiEnabled));
        // The width is put into the store before frameAt() builds a window, so the dock's first
        // layout can already take it into account.
        if (storedWidth)
            s->store->setDouble(QStringLiteral("ai_chat_width"), *storedWidth);
    }
    ProviderContainer& c() { return *s->container; }
    AppRouter& router() { return *c().read(appRouterProvider); }
    // The size is set before show(), so the first layout happens at the width under test and the
    // choice between dock and sheet is made for that width.
    std::unique_ptr<MainFrame> frameAt(int width) {
        auto frame = std::make_unique<MainFrame>(c(), router());
        frame->resize(width, 800);
        frame->setPage(new PlaceholderPage(QStringLiteral("Today")), QStringLiteral("/tasks/today"));
        frame->show();
        settle();
        return frame;
    }
    // Events can change providers and a flush can post new events, so the two alternate for four
    // rounds. Frame time moves after them, which lets animations started in those rounds take
    // part, and a last pass delivers what the advance posted. The manual timers are not touched.
    void settle(int ms = 0) {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            c().flush();
        }
        if (ms > 0)
            advance(ms);
        QApplication::processEvents();
    }
    // Sets the provider directly, as a change from outside the panel would, then allows 350 ms of
    // frame time for the panel to finish moving.
    void open(bool on) {
        if (on)
            c().read(aiPanelProvider.notifier()).setTrue();
        else
            c().read(aiPanelProvider.notifier()).setFalse();
        settle(350);
    }
};

// Checks both sides of the breakpoint, one pixel apart. The close button belongs to the docked
// panel; the panel embedded in the sheet has none.
TEST_F(AssistantShell, SixHundredDocksAndFiveNinetyNineUsesTheSheet) {
    make();
    auto wide = frameAt(600);
    open(true);
    ASSERT_NE(wide->wideFrame(), nullptr);
    AssistantPanelDock* dock = wide->wideFrame()->assistantDock();
    EXPECT_EQ(dock->boxWidth(), 360) << "420 is held to half of a 600 window";
    EXPECT_EQ(wide->assistantSheet(), nullptr);
    EXPECT_NE(dock->panel()->closeButton(), nullptr);

    // The provider is still on from the first window, so this one starts with its panel open.
    // frameAt() moves no frame time, hence the extra 350 ms before the sheet is measured.
    auto narrow = frameAt(599);
    settle(350);
    ASSERT_NE(narrow->assistantSheet(), nullptr);
    EXPECT_TRUE(narrow->assistantSheet()->isVisible());
    EXPECT_EQ(narrow->assistantSheet()->extent(), 1.0);
    EXPECT_TRUE(narrow->assistantSheet()->panel()->embedded());
    EXPECT_EQ(narrow->assistantSheet()->panel()->closeButton(), nullptr);
    // The int cast drops the fraction of the nine tenths, so the sheet has to round down in the
    // same way for the heights to match.
    EXPECT_EQ(narrow->assistantSheet()->sheetRect().height(), int(narrow->assistantSheet()->height() * 0.9));
}

TEST_F(AssistantShell, TheDockTakesItsWidthFromTheScreenAndDragsWithinHalfTheWindow) {
    make();
    auto frame = frameAt(1000);
    open(true);
    WideFrame* wide = frame->wideFrame();
    AssistantPanelDock* dock = wide->assistantDock();
    EXPECT_EQ(dock->boxWidth(), 420);
    // QRect::right() is the last column inside the rectangle, so one is added to get the column
    // where the dock must begin.
    EXPECT_EQ(wide->host()->geometry().right() + 1, dock->geometry().left()) << "right of the detail-panel host";
    EXPECT_EQ(dock->geometry().right(), wide->width() - 1);

    PanelResizeHandle* handle = dock->resizable()->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 100));
    // Steps 50 ms apart up to the largest width, then on to a proposal of 900, which changes nothing more.
    for (int dx = 10; dx <= 80; dx += 10) {
        // Eight steps of 10 take the width from 420 to 500 over 400 ms. Had the first step's 300
        // ms wait not been restarted by later ones, it would have run out during the drag and
        // stored a value.
        timers.advance(50ms);
        QTest::mouseMove(handle, QPoint(4 - dx, 100));
    }
    // 480 beyond the press point proposes 420 + 480 = 900, which is held to 500. That is already
    // the width, so the saving delay is not started again.
    QTest::mouseMove(handle, QPoint(4 - 480, 100));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(4 - 480, 100));
    // Moves frame time and leaves the timers alone, so the whole 300 ms is still to run when the
    // store is checked.
    settle(250);
    EXPECT_EQ(c().read(aiChatWidthProvider), 500) << "a proposal of 900 in a 1000 window gives half";
    EXPECT_FALSE(s->store->getDouble(QStringLiteral("ai_chat_width")).has_value()) << "nothing stored mid-drag";
    timers.advance(299ms);
    EXPECT_FALSE(s->store->getDouble(QStringLiteral("ai_chat_width")).has_value());
    timers.advance(1ms);
    EXPECT_EQ(s->store->getDouble(QStringLiteral("ai_chat_width")), 500.0) << "stored once, 300 ms after the last step";
    EXPECT_EQ(dock->boxWidth(), 500);
}

// A resize that ends at the present width must not arm the save timer. The first call proposes the
// default 420; the second proposes 300, which is raised to 360 and is a real change, so one timer
// runs.
TEST_F(AssistantShell, AProposalOfTheCurrentWidthStartsNoSave) {
    make();
    auto frame = frameAt(1200);
    settle();
    c().read(aiChatWidthProvider.notifier()).resize(420, 1200);
    EXPECT_EQ(timers.activeCount(), 0u);
    c().read(aiChatWidthProvider.notifier()).resize(300, 1200);
    EXPECT_EQ(c().read(aiChatWidthProvider), 360);
    EXPECT_EQ(timers.activeCount(), 1u);
}

// The limit is applied at layout and the provider keeps 700, so a wider window can use the user's
// choice again. Here half of 900 gives 450.
TEST_F(AssistantShell, AStoredWidthWiderThanTheWindowAllowsIsHeldAtLayout) {
    make(700);
    auto frame = frameAt(900);
    open(true);
    EXPECT_EQ(c().read(aiChatWidthProvider), 700) << "the stored width is kept";
    WideFrame* wide = frame->wideFrame();
    EXPECT_EQ(wide->assistantDock()->boxWidth(), 450) << "but the dock never takes more than half the window";
    EXPECT_GT(wide->host()->width(), 0);
}

// Escape undoes one level at a time, so the first press must leave the panel open.
TEST_F(AssistantShell, EscapeLeavesTheHistoryThenClosesTheDock) {
    make();
    auto frame = frameAt(1200);
    open(true);
    AssistantPanel* panel = frame->wideFrame()->assistantDock()->panel();
    panel->toggleHistory();
    EXPECT_EQ(panel->title(), QStringLiteral("Chat History"));
    // isVisibleTo() asks whether the bar is hidden relative to the panel, which keeps the answer
    // independent of the state of the window around it.
    EXPECT_FALSE(panel->composerBar()->isVisibleTo(panel));
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->showHistory());
    EXPECT_TRUE(c().read(aiPanelProvider));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(c().read(aiPanelProvider));
}

TEST_F(AssistantShell, ClosingFromInsideForgetsTheHistoryViewAToggleFromOutsideKeepsIt) {
    make();
    auto frame = frameAt(1200);
    open(true);
    AssistantPanel* panel = frame->wideFrame()->assistantDock()->panel();
    panel->toggleHistory();
    // Space on the focused button takes the keyboard route to closing, which counts as closing
    // from inside the panel.
    panel->closeButton()->setFocus();
    QTest::keyClick(panel->closeButton(), Qt::Key_Space);
    EXPECT_FALSE(c().read(aiPanelProvider));
    // The same panel pointer is used after closing and reopening: the dock keeps its panel, so the
    // history flag has to be reset explicitly and does not vanish with the widget.
    open(true);
    EXPECT_FALSE(panel->showHistory());

    panel->toggleHistory();
    c().read(aiPanelProvider.notifier()).toggle(); // the sidebar's destination
    settle(250);
    open(true);
    EXPECT_TRUE(panel->showHistory());
}

TEST_F(AssistantShell, TheSheetIgnoresEscapeAndClosesOnAFastSwipeOrTheBackdrop) {
    make();
    auto frame = frameAt(500);
    open(true);
    AssistantPanelSheet* sheet = frame->assistantSheet();
    ASSERT_NE(sheet, nullptr);
    AssistantPanel* panel = sheet->panel();
    panel->toggleHistory();
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(panel->showHistory()) << "Escape does nothing in the sheet";
    EXPECT_TRUE(c().read(aiPanelProvider));

    // The two calls bracket the speed limit: 250 leaves the sheet open and 350 closes it.
    sheet->endDrag(250);
    EXPECT_TRUE(c().read(aiPanelProvider));
    sheet->endDrag(350);
    EXPECT_FALSE(c().read(aiPanelProvider));
    // The provider turns false at once, but the sheet stays visible until its way back has been
    // animated, so visibility is checked after this.
    settle(350);
    EXPECT_FALSE(sheet->isVisible()) << "fully back, the sheet takes no input";

    open(true);
    EXPECT_FALSE(panel->showHistory());
    // The sheet's body takes nine tenths of the height, so a point 10 pixels from the top falls in
    // the strip above it, on the backdrop.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 10));
    EXPECT_FALSE(c().read(aiPanelProvider)) << "a tap on the backdrop closes";
}

TEST_F(AssistantShell, TheLearnedChipCountsPendingReviews) {
    struct Case {
        qint64 pending;
        bool shown;
        const char* text;
    };
    const Case cases[] = {{0, false, ""}, {1, true, "I learned 1 thing"}, {2, true, "I learned 2 things"}};
    for (const Case& k : cases) {
        // The count has to be set before make(). The frame of the previous round was local to the
        // loop body, so it is already gone when the container is replaced.
        pending = k.pending;
        make();
        auto frame = frameAt(1200);
        open(true);
        AssistantPanel* panel = frame->wideFrame()->assistantDock()->panel();
        EXPECT_EQ(panel->learnedChip()->isVisibleTo(panel), k.shown) << k.pending;
        if (k.shown) {
            EXPECT_EQ(panel->learnedChip()->text(), QString::fromUtf8(k.text));
        }
        panel->toggleHistory();
        EXPECT_FALSE(panel->learnedChip()->isVisibleTo(panel)) << "never in the history view";
    }
}

// The repository answers session creation with an error. The composer must then hold the message
// again, after a single attempt and with no session id left behind.
TEST_F(AssistantShell, AMessageThatFindsNoSessionComesBackIntoTheComposer) {
    make();
    auto frame = frameAt(1200);
    open(true);
    AssistantPanel* panel = frame->wideFrame()->assistantDock()->panel();
    ChatComposer* composer = panel->composerBar()->composer();
    composer->restore(QStringLiteral("Call the plumber"), {});
    composer->send();
    // The failure takes several event rounds to travel back, so the loop waits for the text to
    // return, but for 20 rounds at most; a lost text then fails the checks below and does not hang
    // the test.
    for (int i = 0; i < 20 && composer->text().isEmpty(); ++i)
        settle();
    EXPECT_EQ(chats->creations, 1);
    EXPECT_EQ(composer->text(), QStringLiteral("Call the plumber")) << "the text is not lost";
    EXPECT_FALSE(c().read(aiPanelSessionIdProvider).has_value());
}

// The first reply of a chat that runs a tool, sent as soon as the panel opened (its suggestions still entering, the
// new session's list cross-fading in): every paint, from the running card through its opened result and the reply's
// text, has one painter at a time on its device (a second one is a paint Qt skips with a warning).
TEST_F(AssistantShell, TheFirstReplyWithAToolCardPaintsWithOnePainterAtATime) {
    // Must replace the default repository before make(), which hands it to the container. The
    // concrete pointer stays here to reach the reply queue.
    auto scripted = std::make_shared<ChatScriptedRepository>();
    chatRepository = scripted;
    make();
    // Capturing starts before the window exists, so warnings from its first paint are counted too.
    test::ScopedQtMessageCapture messages;
    auto frame = frameAt(1280);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // open() is avoided on purpose here: it would let 350 ms pass and the entry animations would
    // be over. A single 16 ms frame leaves them running while the message is sent.
    c().read(aiPanelProvider.notifier()).setTrue();
    settle(16);
    ChatComposer* composer = frame->wideFrame()->assistantDock()->panel()->composerBar()->composer();
    composer->restore(QStringLiteral("What is due today?"), {});
    composer->send();
    // A graphics effect inside another is what has Qt begin a second painter: none may sit inside another.
    QStringList nested;
    // Notes each visible widget with an effect together with every visible ancestor that has one,
    // written as "inner in outer". Hidden widgets are passed over because they are not painted.
    const auto noteNestedEffects = [&] {
        for (QWidget* w : frame->findChildren<QWidget*>()) {
            if (!w->graphicsEffect() || !w->isVisible())
                continue;
            for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
                if (up->graphicsEffect() && up->isVisible())
                    nested << QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ") +
                                  QString::fromLatin1(up->metaObject()->className());
        }
    };
    // Each frame: the updates the views asked for, then the whole window painted once more.
    const auto paintFrames = [&](int frames) {
        // Nesting is noted after time has moved and before the repaint, so it describes the state
        // about to be painted. repaint() paints immediately, where update() would merely schedule
        // it. Thirty frames cover 480 ms.
        for (int i = 0; i < frames; ++i) {
            settle(16);
            noteNestedEffects();
            frame->repaint();
        }
    };
    PanelScriptedReply& reply = *scripted->reply;
    reply.add(ChatStreamEvent(ChatMessageSavedEvent({.id = QStringLiteral("m1")})));
    reply.add(
        ChatStreamEvent(ChatToolCallStartEvent({.id = QStringLiteral("tc1"), .name = QStringLiteral("get_tasks")})));
    paintFrames(30);
    auto* card = frame->findChild<ToolCallCard*>();
    ASSERT_NE(card, nullptr) << "the running call shows its card";
    const Json tasks =
        Json::array({test::makeTask(QStringLiteral("t1")).toJson(), test::makeTask(QStringLiteral("t2")).toJson()});
    // Carries the id tc1 of the running call, which is how the result finds its card.
    reply.add(ChatStreamEvent(
        ChatToolCallResultEvent({.id = QStringLiteral("tc1"),
                                 .result = Json{{"success", true}, {"result_type", "task_list"}, {"tasks", tasks}}})));
    paintFrames(10);
    // The card is looked up again because the result may have rebuilt the list, and the earlier
    // pointer could then refer to a deleted widget.
    card = frame->findChild<ToolCallCard*>();
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->header(), Qt::LeftButton, {}, card->header()->rect().center());
    paintFrames(20);
    reply.add(ChatStreamEvent(ChatContentDeltaEvent({.content = QStringLiteral("You have two tasks due today.")})));
    paintFrames(20);
    reply.add(ChatStreamEvent(ChatMessageCompleteEvent({.id = QStringLiteral("m2")})));
    // The empty slot ends the stream; without it the reader would go on waiting for another event.
    reply.add(std::nullopt);
    paintFrames(20);
    EXPECT_EQ(messages.containing(QStringLiteral("QPainter::begin")), QStringList());
    EXPECT_EQ(messages.containing(QStringLiteral("one painter at a time")), QStringList());
    // The same pair is noted again in every frame it lasts, so duplicates are dropped to keep a
    // failure readable.
    nested.removeDuplicates();
    EXPECT_EQ(nested, QStringList());
}

TEST_F(AssistantShell, TheDraftCarriesOverFromTheDockToTheSheet) {
    make();
    auto frame = frameAt(1200);
    open(true);
    // Half of the draft is restored and half is typed, so both ways of changing the text must
    // reach the draft that the sheet's own composer later shows.
    frame->wideFrame()->assistantDock()->panel()->composerBar()->composer()->restore(QStringLiteral("half typed"), {});
    QTest::keyClicks(
        static_cast<QWidget*>(frame->wideFrame()->assistantDock()->panel()->composerBar()->composer()->input()),
        QStringLiteral(" more"));
    // 500 is below the 600 breakpoint, so the open panel moves from the dock to the sheet, which
    // has a panel and composer of its own.
    frame->resize(500, 800);
    settle(350);
    ASSERT_NE(frame->assistantSheet(), nullptr);
    EXPECT_EQ(frame->assistantSheet()->panel()->composerBar()->composer()->text(), QStringLiteral("half typed more"));
}

// ---- the entry button

TEST(AssistantEntryRules, ShownOnlyWideWithTheAssistantOnAndThePanelClosed) {
    // One row shows the button at exactly 600. The rows that hide it each break a single
    // condition: width, the assistant switch or the closed panel.
    struct Case {
        bool enabled;
        int width;
        bool open;
        bool shown;
    };
    const Case cases[] = {{true, 600, false, true},
                          {true, 599, false, false},
                          {false, 1200, false, false},
                          {true, 1200, true, false},
                          {true, 1200, false, true}};
    for (const Case& c : cases)
        EXPECT_EQ(assistantEntryButtonShown(c.enabled, c.width, c.open), c.shown) << c.enabled << c.width << c.open;
    EXPECT_EQ(assistantEntryButtonLabel(0), QStringLiteral("Open AI assistant"));
    EXPECT_EQ(assistantEntryButtonLabel(12), QStringLiteral("Open AI assistant, 12 pending reviews"));
    EXPECT_EQ(AssistantBadgeIcon::badgeTextFor(3), QStringLiteral("3"));
    EXPECT_EQ(AssistantBadgeIcon::badgeTextFor(9), QStringLiteral("9"));
    // 9 is the last count written out in full; from 10 on the badge stays at "9+", while the
    // accessible label still gives the exact number.
    EXPECT_EQ(AssistantBadgeIcon::badgeTextFor(10), QStringLiteral("9+"));
}

TEST_F(AssistantShell, TheEntryButtonPulsesWhileReviewsWaitAndHidesWhileThePanelIsOpen) {
    pending = 12;
    make();
    auto frame = frameAt(1200);
    AssistantEntryButton* entry = frame->wideFrame()->assistantEntryButton();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->accessibleName(), QStringLiteral("Open AI assistant, 12 pending reviews"));
    EXPECT_EQ(entry->badge()->badgeText(), QStringLiteral("9+"));
    EXPECT_TRUE(entry->isPulsing());
    const QRect host = frame->wideFrame()->host()->geometry();
    // Both right edges are inclusive, so they can be compared directly and the margin is exactly
    // 24 pixels.
    EXPECT_EQ(entry->geometry().right(), host.right() - 24);
    EXPECT_EQ(entry->geometry().bottom(), host.bottom() - 24);

    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    settle(250);
    EXPECT_TRUE(c().read(aiPanelProvider));
    EXPECT_FALSE(entry->isVisible());
    EXPECT_FALSE(entry->isPulsing());
    // A pulse stopped halfway must not leave the button enlarged, so the scale has to be back at
    // 1.0.
    EXPECT_EQ(entry->scale(), 1.0);
    open(false);
    EXPECT_TRUE(entry->shouldShow()) << entry->pendingCount();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_TRUE(entry->isPulsing());
    // The host's geometry is read afresh, since opening and closing the panel lays the frame out
    // again.
    EXPECT_EQ(entry->geometry().right(), frame->wideFrame()->host()->geometry().right() - 24)
        << "left of the docked panel's place";
}

TEST_F(AssistantShell, WithTheAssistantOffTheEntryButtonNeverShows) {
    // At 1200 with the panel closed the other conditions for showing the button are met, so the
    // switch alone keeps it hidden.
    aiEnabled = false;
    make();
    auto frame = frameAt(1200);
    EXPECT_FALSE(frame->wideFrame()->assistantEntryButton()->isVisible());
}

TEST_F(AssistantShell, WithoutReviewsTheEntryButtonHasNoBadgeAndNoPulse) {
    make();
    auto frame = frameAt(1200);
    AssistantEntryButton* entry = frame->wideFrame()->assistantEntryButton();
    EXPECT_EQ(entry->badge()->badgeText(), QString());
    EXPECT_FALSE(entry->isPulsing());
    EXPECT_EQ(entry->accessibleName(), QStringLiteral("Open AI assistant"));
}

} // namespace
} // namespace korvella
