/*
 * Drives the chat reply stream, the messages and the session list through a ProviderContainer
 * whose repositories, timers and clock are under the test's control. A send makes the fake
 * repository create a ScriptedReply; the test queues events there and wakes the reader, the
 * notifier takes them through ScriptedReplyStream::next(), and the outcome is read back from
 * chatStreamProvider and chatMessagesProvider. The fixture's start() has to come before push() or
 * end(), since both work on the reply that the send creates. ChatSessionsState reuses the fixture
 * for creating, deleting and replacing sessions and for message edits.
 */
#include "core/async/cancelled_error.h"
#include "core/async/wait_list.h"
#include "core/json/json.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/assistant/chat_providers.h"
#include "features/assistant/chat_stream_notifier.h"
#include "features/knowledge/knowledge_providers.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// A reply the test writes event by event; an empty slot ends it.
struct ScriptedReply {
    std::deque<std::optional<ChatStreamEvent>> events;
    // Woken for new events and for a cancel alike, so a woken reader has to check for both.
    WaitList arrived;
    // The token the sender passed in, kept so that a test can see whether the reply was cancelled.
    std::shared_ptr<CancelToken> cancel;
    bool wasCancelled() const { return cancel && cancel->isCancelled(); }
};

// Hands the scripted events to the notifier one by one. The reply is shared with the test, which
// goes on filling it while a read is suspended.
class ScriptedReplyStream final : public ChatReplyStream {
public:
    explicit ScriptedReplyStream(std::shared_ptr<ScriptedReply> reply)
        : m_reply(std::move(reply)) {
        // A cancel has to wake a reader that waits on an empty queue, or it would stay suspended.
        // The handler holds the reply and the reply holds the token; tying the connection to
        // m_context breaks that ring when the stream is destroyed.
        QObject::connect(m_reply->cancel.get(), &CancelToken::cancelled, &m_context,
                         [reply = m_reply] { reply->arrived.wake(); });
    }
    QCoro::Task<std::optional<ChatStreamEvent>> next() override {
        // A copy in the coroutine's own frame keeps the reply alive across the wait, even if the
        // stream object is destroyed meanwhile.
        auto reply = m_reply;
        // A wake does not promise an event, so the queue is looked at again after each one; a
        // cancel ends the loop by throwing.
        while (reply->events.empty()) {
            if (reply->wasCancelled())
                throw CancelledError(reply->cancel->reason().toStdString());
            co_await reply->arrived.wait();
        }
        // A cancel also beats events that are already queued: they are left unread and the caller
        // gets CancelledError.
        if (reply->wasCancelled())
            throw CancelledError(reply->cancel->reason().toStdString());
        std::optional<ChatStreamEvent> event = reply->events.front();
        reply->events.pop_front();
        co_return event;
    }

private:
    std::shared_ptr<ScriptedReply> m_reply;
    // Declared after m_reply and so destroyed first, which drops the connection before this stream
    // lets go of the reply.
    QObject m_context;
};

// Answers from the public fields and logs deletes, sends and approval answers in calls. Creating a
// session is not logged, so an empty log can still follow a failed create.
class FakeChatRepository final : public ChatRepository {
public:
    FakeChatRepository()
        : ChatRepository(nullptr, nullptr, nullptr) {}

    QCoro::Task<QList<ChatSession>> getSessions(std::shared_ptr<CancelToken>) override {
        ++sessionLoads;
        QList<ChatSession> answer = sessions;
        co_return answer;
    }
    QCoro::Task<QList<ChatMessage>> getMessages(QString, std::shared_ptr<CancelToken>) override {
        QList<ChatMessage> answer = messages;
        co_return answer;
    }
    QCoro::Task<ChatSession> createSession(std::shared_ptr<CancelToken>) override {
        // Thrown before the counter moves, so a failed create uses up no number and the first
        // session that succeeds is new1.
        if (createFailure)
            throw *createFailure;
        ChatSession session({.id = QStringLiteral("new%1").arg(++created),
                             .userId = QStringLiteral("u1"),
                             .createdAt = DateTime::utc(2026, 3, 1),
                             .updatedAt = DateTime::utc(2026, 3, 1)});
        co_return session;
    }
    QCoro::Task<> deleteSession(QString sessionId, std::shared_ptr<CancelToken>) override {
        // Logged ahead of the failure check; a refused delete leaves its entry too. The sessions
        // field is not edited, so a reload would bring the deleted row back.
        calls << QStringLiteral("delete ") + sessionId;
        if (deleteFailure)
            throw *deleteFailure;
        co_return;
    }
    std::unique_ptr<ChatReplyStream> streamMessage(QString sessionId, QString text, QList<MentionToken>,
                                                   std::shared_ptr<CancelToken> cancel) override {
        calls << QStringLiteral("send ") + sessionId + QStringLiteral(": ") + text;
        // Each send gets a reply of its own and replaces the one the test sees; an earlier reply
        // lives on as long as its stream holds it.
        reply = std::make_shared<ScriptedReply>();
        // Must be set before the stream is built, because the stream's constructor connects to
        // this token.
        reply->cancel = cancel;
        return std::make_unique<ScriptedReplyStream>(reply);
    }
    QCoro::Task<> respondToToolApproval(QString, QString toolCallId, bool approved, std::optional<QString> remember,
                                        std::shared_ptr<CancelToken>) override {
        // One line per answer, such as "answer tc1 yes always_allow", with a dash as the last word
        // when nothing is to be remembered. A failed answer is logged as well.
        calls << QStringLiteral("answer %1 %2 %3")
                     .arg(toolCallId, approved ? QStringLiteral("yes") : QStringLiteral("no"),
                          remember.value_or(QStringLiteral("-")));
        if (answerFailure)
            throw *answerFailure;
        co_return;
    }

    QList<ChatSession> sessions;
    QList<ChatMessage> messages;
    std::optional<ApiError> createFailure;
    std::optional<ApiError> deleteFailure;
    std::optional<ApiError> answerFailure;
    // Null until a request goes out. Tests wait on exactly that, so it has to be reset before a
    // second start().
    std::shared_ptr<ScriptedReply> reply;
    QStringList calls;
    int sessionLoads = 0;
    int created = 0;
};

// Knowledge whose entries load only when the test lets them.
class HeldKnowledgeRepository final : public KnowledgeRepository {
public:
    HeldKnowledgeRepository()
        : KnowledgeRepository(nullptr) {}
    QCoro::Task<QList<KnowledgeEntity>> getEntities(std::shared_ptr<CancelToken>) override {
        // Counted before the wait, so a test can tell that a load has begun while it is still
        // held.
        ++loads;
        if (hold) {
            auto waiting = held.wait();
            co_await waiting;
        }
        co_return QList<KnowledgeEntity>();
    }
    QCoro::Task<PatchStatsResponse> getPatchStats(std::shared_ptr<CancelToken>) override {
        ++statsLoads;
        co_return PatchStatsResponse();
    }
    // Read at the start of each load; setting it affects later loads, while one already waiting
    // needs held to be resolved.
    bool hold = false;
    test::PendingResult<void> held;
    int loads = 0;
    int statsLoads = 0;
};

ChatStreamEvent chatEvent(const char* json) {
    return ChatStreamEvent::fromJsonText(json);
}

// Fixture with one container and one set of fakes for each test. Session s1 is the one that
// start() and messages() use.
class ChatStream : public ::testing::Test {
protected:
    // Nine o'clock UTC on 1 March 2026 is 1772355600000 in milliseconds, the number that shows up
    // in the temporary and incomplete message ids.
    ChatStream() { clock.set(DateTime::utc(2026, 3, 1, 9)); }

    ChatStreamNotifier& stream() { return container.read(chatStreamProvider.notifier()); }
    const ChatStreamState& state() { return container.read(chatStreamProvider); }
    QList<ChatMessage> messages() {
        return container.read(chatMessagesProvider(QStringLiteral("s1")).notifier()).currentList();
    }
    // Starts a reply and waits until its request went out.
    void start(const char* text = "Hello") {
        // The task is kept in a member because the send outlives this helper: it goes on while the
        // test pushes events.
        sending.emplace(stream().send(QStringLiteral("s1"), QString::fromUtf8(text)));
        // With a reply left over from an earlier send this would be true at once, and the events
        // would go to the old reply.
        ASSERT_TRUE(test::pumpUntil([&] { return repository->reply != nullptr; }, 5000));
    }
    // Queues the whole batch before the single wake, then runs the event loop so the notifier can
    // work through it before the test looks at the state.
    void push(std::initializer_list<const char*> events) {
        for (const char* json : events)
            repository->reply->events.push_back(chatEvent(json));
        repository->reply->arrived.wake();
        QCoreApplication::processEvents();
    }
    // Closes the stream from the server's side. Without a message_complete before it, the notifier
    // takes this for a lost connection.
    void end() {
        repository->reply->events.push_back(std::nullopt);
        repository->reply->arrived.wake();
        QCoreApplication::processEvents();
    }
    // Puts each message on one line as role, id and content, followed by its tool calls and a mark
    // if it is incomplete, for example "ChatRole.assistant a1  [tc1 create_task]" with empty
    // content.
    QStringList messageSummary() {
        QStringList out;
        for (const ChatMessage& m : messages()) {
            QString line = toString(m.role()) + QLatin1Char(' ') + m.id() + QLatin1Char(' ') + m.content();
            if (m.toolCalls())
                for (auto it = m.toolCalls()->begin(); it != m.toolCalls()->end(); ++it)
                    line += QStringLiteral(" [%1 %2]")
                                .arg(QString::fromStdString(it.key()),
                                     QString::fromStdString((*it)["name"].get<std::string>()));
            if (m.isIncomplete())
                line += QStringLiteral(" (incomplete)");
            out << line;
        }
        return out;
    }

    // The order of these members matters. The container is given raw pointers to timers and clock,
    // so both are declared ahead of it and destroyed after it; sending comes last and is the first
    // to go.
    std::shared_ptr<FakeChatRepository> repository = std::make_shared<FakeChatRepository>();
    std::shared_ptr<HeldKnowledgeRepository> knowledge = std::make_shared<HeldKnowledgeRepository>();
    ManualTimers timers;
    ManualClock clock;
    ProviderContainer container{
        chatRepositoryProvider.overrideWithValue(repository), knowledgeRepositoryProvider.overrideWithValue(knowledge),
        chatStreamTimersProvider.overrideWithValue(&timers), chatClockProvider.overrideWithValue(&clock)};
    // Keeps a listener on the stream for the whole test, so the state has a subscriber between the
    // separate reads.
    Subscription keepStream = container.listen(chatStreamProvider, [](const ChatStreamState&) {});
    std::optional<QCoro::Task<>> sending;
};

// The user's message as it looks until message_saved brings the server's id; cases without that
// event still end with this line.
const QString tempUser = QStringLiteral("ChatRole.user temp_user_1772355600000 Hello");

// Each case sends "Hello", plays its events and compares what is left in the stream state and in
// the messages. An id from message_saved replaces the temporary one, and the assistant's message
// is added when the reply stops, if anything arrived.
TEST_F(ChatStream, EventSequencesEndInTheirStateAndMessages) {
    struct Case {
        const char* name;
        std::vector<const char*> events;
        bool ends; // the server closes the stream after the events
        // Empty means the reply ended without an error; otherwise the exact text the state must
        // carry.
        std::optional<QString> error;
        QStringList messages;
    };
    // Only message_complete makes a reply whole: "Hi " and "there" then become one message under
    // id a1. A stream that closes without it leaves an incomplete message, or none if nothing
    // came. In the last case tc1 failed and is kept, tc2 never got a result and is dropped, and
    // the result for the unknown id nobody adds nothing.
    const Case cases[] = {
        {"a completed reply",
         {R"({"type":"message_saved","id":"u9"})", R"({"type":"content_delta","content":"Hi "})",
          R"({"type":"content_delta","content":"there"})", R"({"type":"message_complete","id":"a1"})"},
         true,
         std::nullopt,
         {QStringLiteral("ChatRole.user u9 Hello"), QStringLiteral("ChatRole.assistant a1 Hi there")}},
        {"a second saved id changes nothing",
         {R"({"type":"message_saved","id":"u9"})", R"({"type":"message_saved","id":"u10"})",
          R"({"type":"message_complete","id":"a1"})"},
         true,
         std::nullopt,
         {QStringLiteral("ChatRole.user u9 Hello"), QStringLiteral("ChatRole.assistant a1 ")}},
        {"the server's error keeps what arrived",
         {R"({"type":"content_delta","content":"Par"})", R"({"type":"error","message":"Quota exceeded"})"},
         true,
         QStringLiteral("Quota exceeded"),
         {tempUser, QStringLiteral("ChatRole.assistant incomplete_1772355600000 Par (incomplete)")}},
        {"a cut stream keeps what arrived, marked",
         {R"({"type":"content_delta","content":"Half"})"},
         true,
         QStringLiteral("Connection lost. The response may be incomplete."),
         {tempUser, QStringLiteral("ChatRole.assistant incomplete_1772355600000 Half (incomplete)")}},
        {"a cut before anything arrived adds nothing",
         {},
         true,
         QStringLiteral("Connection lost. The response may be incomplete."),
         {tempUser}},
        {"a call that only asked for approval is added under the approval's name",
         {R"({"type":"tool_approval_required","id":"tc1","name":"create_task","arguments":{"title":"x"}})",
          R"({"type":"tool_call_result","id":"tc1","result":{"success":true,"result_type":"weather"}})",
          R"({"type":"message_complete","id":"a1"})"},
         true,
         std::nullopt,
         {tempUser, QStringLiteral("ChatRole.assistant a1  [tc1 create_task]")}},
        {"failed and unfinished calls: failed ones stay, unfinished ones go",
         {R"({"type":"tool_call_start","id":"tc1","name":"get_tasks"})",
          R"({"type":"tool_call_result","id":"tc1","result":null,"error":"boom"})",
          R"({"type":"tool_call_start","id":"tc2","name":"get_notes"})",
          R"({"type":"tool_call_result","id":"nobody","result":{"success":true}})",
          R"({"type":"message_complete","id":"a1"})"},
         true,
         std::nullopt,
         {tempUser, QStringLiteral("ChatRole.assistant a1  [tc1 get_tasks]")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake starts with a null reply, which the wait below relies on. The fixture's
        // container still holds the first fake, so each case builds a container around the new
        // one.
        repository = std::make_shared<FakeChatRepository>();
        ProviderContainer local{chatRepositoryProvider.overrideWithValue(repository),
                                knowledgeRepositoryProvider.overrideWithValue(knowledge),
                                chatStreamTimersProvider.overrideWithValue(&timers),
                                chatClockProvider.overrideWithValue(&clock)};
        auto& notifier = local.read(chatStreamProvider.notifier());
        auto sendingHere = notifier.send(QStringLiteral("s1"), QStringLiteral("Hello"));
        ASSERT_TRUE(test::pumpUntil([&] { return repository->reply != nullptr; }, 5000));
        for (const char* json : c.events)
            repository->reply->events.push_back(chatEvent(json));
        if (c.ends)
            repository->reply->events.push_back(std::nullopt);
        repository->reply->arrived.wake();
        ASSERT_TRUE(test::pumpUntil([&] { return !local.read(chatStreamProvider).isStreaming(); }, 5000));
        const ChatStreamState& after = local.read(chatStreamProvider);
        EXPECT_EQ(after.error(), c.error);
        // After a stop, what arrived lives in the messages only.
        EXPECT_TRUE(after.content().isEmpty());
        EXPECT_TRUE(after.toolCalls().isEmpty());
        EXPECT_FALSE(after.pendingApproval().has_value());
        // Built here again because messageSummary() reads the fixture's container, while this
        // case's messages are in the local one.
        QStringList summary;
        for (const ChatMessage& m : local.read(chatMessagesProvider(QStringLiteral("s1")).notifier()).currentList()) {
            QString line = toString(m.role()) + QLatin1Char(' ') + m.id() + QLatin1Char(' ') + m.content();
            if (m.toolCalls())
                for (auto it = m.toolCalls()->begin(); it != m.toolCalls()->end(); ++it)
                    line += QStringLiteral(" [%1 %2]")
                                .arg(QString::fromStdString(it.key()),
                                     QString::fromStdString((*it)["name"].get<std::string>()));
            if (m.isIncomplete())
                line += QStringLiteral(" (incomplete)");
            summary << line;
        }
        EXPECT_EQ(summary, c.messages);
    }
}

// A reply cut after two events: the list holds what arrived, marked; reopening the session reads what the server
// kept of that reply, and a session without a cut reply is left as it is.
TEST_F(ChatStream, ReopeningACutSessionShowsWhatTheServerKept) {
    Subscription shown = container.listen(chatMessagesProvider(QStringLiteral("s1")), [](const auto&) {});
    start();
    // The reply gets its user message saved and a piece of text, but no message_complete, so the
    // end that follows counts as a cut.
    push({R"({"type":"message_saved","id":"u9"})", R"({"type":"content_delta","content":"Here is"})"});
    end();
    ASSERT_TRUE(test::pumpUntil([&] { return !state().isStreaming(); }, 5000));
    EXPECT_EQ(messageSummary(), QStringList({QStringLiteral("ChatRole.user u9 Hello"),
                                             QStringLiteral("ChatRole.assistant incomplete_1772355600000 Here is "
                                                            "(incomplete)")}));
    const auto stored = [](const char* id, ChatRole role, const char* content) {
        return ChatMessage({.id = QString::fromLatin1(id),
                            .sessionId = QStringLiteral("s1"),
                            .userId = QStringLiteral("u1"),
                            .role = role,
                            .content = QString::fromLatin1(content),
                            .createdAt = DateTime::utc(2026, 3, 1, 9)});
    };
    // The fake's history was empty up to now; this is what the server has by the time the session
    // is opened again.
    repository->messages = {stored("u9", ChatRole::user, "Hello"),
                            stored("a1", ChatRole::assistant, "Here is the whole plan.")};
    refreshCutSession(container, QStringLiteral("s1"));
    // The list has two messages before and after the refresh, so the size alone proves nothing;
    // the missing incomplete mark shows that the new list has arrived.
    ASSERT_TRUE(test::pumpUntil([&] { return messages().size() == 2 && !messages().last().isIncomplete(); }, 5000));
    EXPECT_EQ(messageSummary(), QStringList({QStringLiteral("ChatRole.user u9 Hello"),
                                             QStringLiteral("ChatRole.assistant a1 Here is the whole plan.")}));

    // A bait: if the second refresh read the history again, this third message would appear in the
    // list. The first refresh has already settled the cut.
    repository->messages.append(stored("a2", ChatRole::assistant, "Not asked for"));
    refreshCutSession(container, QStringLiteral("s1"));
    // There is no event to wait for when nothing should happen, so the loop gets a few rounds in
    // which a wrong reload could show itself.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(messages().size(), 2) << "nothing was cut: nothing is read again";
}

TEST_F(ChatStream, TheReplyShowsAsItArrivesAndOnlyOneStreams) {
    start();
    EXPECT_TRUE(state().isStreaming());
    EXPECT_EQ(messageSummary(), QStringList{tempUser});
    push({R"({"type":"tool_call_start","id":"tc1","name":"get_tasks"})", R"({"type":"content_delta","content":"ab"})"});
    ASSERT_EQ(state().toolCalls().size(), 1);
    EXPECT_EQ(toolCallStatus(state().toolCalls().first()), ToolCallStatus::running);
    EXPECT_EQ(state().content(), QStringLiteral("ab"));

    // A second send and a retry while this one streams send nothing.
    auto second = stream().send(QStringLiteral("s1"), QStringLiteral("Again"));
    auto retry = stream().retryFailedTool(QStringLiteral("s1"), QStringLiteral("get_tasks"));
    // Both calls ran up to their first wait when they were made, so a request from either would be
    // in the log by now.
    EXPECT_EQ(repository->calls, QStringList{QStringLiteral("send s1: Hello")});

    // No end() follows: message_complete is enough to stop the streaming, even while the server's
    // side is still open.
    push({R"({"type":"message_complete","id":"a1"})"});
    EXPECT_FALSE(state().isStreaming());
    EXPECT_FALSE(state().error().has_value());
    // The session list follows the server after a reply.
    EXPECT_TRUE(test::pumpUntil([&] { return repository->sessionLoads >= 1; }, 5000));
}

TEST_F(ChatStream, TheTimeOutCountsOnlyTheWaitForTheServer) {
    (void)container.read(knowledgeEntitiesProvider);
    // The first load has to run before hold is set, so that the load counted next is the refresh
    // caused by the tool and is the one that waits.
    ASSERT_TRUE(test::pumpUntil([&] { return knowledge->loads == 1; }, 5000));
    knowledge->hold = true;
    start();
    // One second short of the limit. The event that follows ends this wait, so these 179 seconds
    // are not carried over.
    timers.advance(179s);
    push({R"({"type":"tool_call_result","id":"tc1","result":{"success":true,"result_type":"memory_saved"}})"});
    ASSERT_EQ(knowledge->loads, 2);
    // The refresh after the tool holds the next event back; that wait is not the server's.
    timers.advance(400s);
    EXPECT_TRUE(state().isStreaming());
    // Lets the refresh finish; the notifier then asks for the next event and a new wait of 180
    // seconds begins.
    knowledge->held.resolve();
    QCoreApplication::processEvents();
    // 179 seconds into the new wait the reply still streams, and the one second after that reaches
    // the limit. Had the 400 seconds counted, it would have ended long before.
    timers.advance(179s);
    EXPECT_TRUE(state().isStreaming());
    timers.advance(1s);
    ASSERT_TRUE(test::pumpUntil([&] { return !state().isStreaming(); }, 5000));
    EXPECT_EQ(state().error(), QStringLiteral("Response timed out. Please try again."));
    // Running out of time also cancels the request and does not merely change the state.
    EXPECT_TRUE(repository->reply->wasCancelled());
}

TEST_F(ChatStream, MemoryToolsLoadTheReviewCountAgain) {
    (void)container.read(patchStatsProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return knowledge->statsLoads == 1; }, 5000));
    // Nothing below reads the stats provider again, so the further loads come from its refreshes
    // while this listener is attached.
    Subscription keepStats = container.listen(patchStatsProvider, [](const auto&) {});
    start();
    push({R"({"type":"tool_call_result","id":"tc1","result":{"success":true,"result_type":"memory_saved"}})"});
    EXPECT_TRUE(test::pumpUntil([&] { return knowledge->statsLoads == 2; }, 5000));
    push({R"({"type":"message_complete","id":"a1"})"});
    // A reply may have proposed a patch of its own.
    EXPECT_TRUE(test::pumpUntil([&] { return knowledge->statsLoads == 3; }, 5000));
}

// An approval counts as answered when the server accepts it or no longer knows it. After another
// failure it is open again, so the user can press once more.
TEST_F(ChatStream, ApprovalAnswersAreSentOnceAndPutBackWhenTheyFailOtherwise) {
    struct Case {
        const char* name;
        std::optional<ApiError> failure;
        bool respondedAfter;
    };
    const Case cases[] = {
        {"accepted", std::nullopt, true},
        {"no longer waited for", ApiError(QStringLiteral("Not found"), 404), true},
        {"the server fails", ApiError(QStringLiteral("Server error"), 500), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one container, so the previous reply's state is cleared first; the reply
        // is reset so that start() waits for the new request.
        stream().dismiss();
        repository->reply.reset();
        repository->calls.clear();
        repository->answerFailure = c.failure;
        start();
        push({R"({"type":"tool_approval_required","id":"tc1","name":"create_task","arguments":null})"});
        ASSERT_TRUE(state().pendingApproval().has_value());
        runSync(stream().respondToApproval(QStringLiteral("s1"), true, QStringLiteral("always_allow")));
        ASSERT_TRUE(state().pendingApproval().has_value());
        // The 500 does not come out of runSync as an exception; the only trace in the state is
        // that the approval is unanswered again.
        EXPECT_EQ(state().pendingApproval()->responded(), c.respondedAfter);
        // Answered already: a second press sends nothing.
        runSync(stream().respondToApproval(QStringLiteral("s1"), false));
        EXPECT_EQ(repository->calls.count(QStringLiteral("answer tc1 yes always_allow")), 1);
        // The log holds the send and the first answer, which makes 2. After the 500 the second
        // press is sent too, as "answer tc1 no -", which makes 3.
        EXPECT_EQ(repository->calls.size(), c.respondedAfter ? 2 : 3);
        // The start of the approved call clears the pending approval, whether or not the answer
        // was accepted.
        push({R"({"type":"tool_call_start","id":"tc1","name":"create_task"})"});
        EXPECT_FALSE(state().pendingApproval().has_value());
        end();
    }
}

TEST_F(ChatStream, AnAbortDropsWhatArrivesLater) {
    start();
    push({R"({"type":"content_delta","content":"ab"})"});
    stream().abort();
    EXPECT_TRUE(repository->reply->wasCancelled());
    EXPECT_FALSE(state().isStreaming());
    EXPECT_TRUE(state().content().isEmpty());
    // Unlike a cut, an abort does not keep the partial text: "ab" is gone and only the user's
    // message remains.
    EXPECT_EQ(messageSummary(), QStringList{tempUser});
    // A new reply may start at once.
    repository->reply.reset();
    start();
    EXPECT_TRUE(state().isStreaming());
}

TEST_F(ChatStream, SignOutEndsTheReply) {
    start();
    // Invalidating the provider and reading it again builds a fresh state. The reply that was
    // under way must be cancelled, not left running behind the new state.
    container.invalidate(chatStreamProvider);
    (void)container.read(chatStreamProvider);
    EXPECT_TRUE(repository->reply->wasCancelled());
    EXPECT_FALSE(state().isStreaming());
}

TEST(ChatRetryText, NamesTheToolAndTheError) {
    EXPECT_EQ(ChatStreamNotifier::retryMessage(QStringLiteral("create_task"), QStringLiteral("Missing title")),
              QStringLiteral("The \"create_task\" tool call just failed with: \"Missing title\". Please analyze what "
                             "went wrong and try again with corrected arguments."));
    EXPECT_TRUE(ChatStreamNotifier::retryMessage(QStringLiteral("x"), std::nullopt)
                    .contains(QStringLiteral("with: \"unknown error\".")));
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// The age is counted back from now, so a negative value is a time in the future.
struct DateLabelCase {
    std::int64_t secondsAgo;
    const char* label;
};

// Now is noon on 10 November 2026. Whole spans of 24 hours count, not midnights: 23 hours ago is
// the 9th and still "Today", while 25 hours make one day. From 7 days on the label is the date,
// day first and without leading zeros. Future times stay at "Today".
TEST(ChatSessionDateLabels, CountWholeDaysAndNeverGoNegative) {
    constexpr std::int64_t hour = 3600;
    const DateTime now = DateTime::utc(2026, 11, 10, 12);
    const DateLabelCase cases[] = {
        {0, "Today"},
        {23 * hour, "Today"},
        {25 * hour, "Yesterday"},
        {48 * hour, "2 days ago"},
        {6 * 24 * hour + 23 * hour, "6 days ago"},
        {7 * 24 * hour, "3/11/2026"},
        {-5 * hour, "Today"},
        {-30 * 24 * hour, "Today"},
    };
    for (const DateLabelCase& c : cases)
        EXPECT_EQ(chatSessionDateLabel(now.addSeconds(-c.secondsAgo), now), QString::fromLatin1(c.label))
            << c.secondsAgo;
    // The day of the received zone: 23:30 UTC is still the 2nd, whatever this machine's zone.
    EXPECT_EQ(chatSessionDateLabel(DateTime::parse(std::string_view("2026-11-02T23:30:00Z")), now),
              QStringLiteral("2/11/2026"));
}

class ChatSessionsState : public ChatStream {
protected:
    ChatMutations& mutations() { return container.read(chatMutationsProvider.notifier()); }
    std::optional<QString> panelSession() { return container.read(aiPanelSessionIdProvider); }
    // Gives an empty list while the sessions have no value yet, so waiting tests can poll it.
    QStringList sessionIds() {
        QStringList ids;
        for (const ChatSession& s : container.read(chatSessionsProvider).valueOr({}))
            ids << s.id();
        return ids;
    }
    Subscription keepSessions = container.listen(chatSessionsProvider, [](const auto&) {});
};

// With no session selected, a send has to create one first. If that fails, the text and its
// mentions go back into the draft, and the error comes in the outcome, not as an exception.
TEST_F(ChatSessionsState, AFailedFirstSendGivesTheTextBackAndSaysWhy) {
    repository->createFailure = ApiError(QStringLiteral("Service unavailable"), 503);
    MentionToken ana{.id = QStringLiteral("p1"), .type = QStringLiteral("person"), .name = QStringLiteral("Ana")};
    const ChatSendOutcome outcome = runSync(sendChatMessage(container, QStringLiteral("Call @Ana"), {ana}));
    EXPECT_FALSE(outcome.sent);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_FALSE(panelSession().has_value());
    EXPECT_EQ(container.read(chatInputDraftProvider), (ChatInputDraft{QStringLiteral("Call @Ana"), {ana}}));
    EXPECT_FALSE(repository->calls.contains(QStringLiteral("send")));
    // Creating a session is not logged, so an empty log means that no message was sent.
    EXPECT_TRUE(repository->calls.isEmpty());

    repository->createFailure.reset();
    const ChatSendOutcome second = runSync(sendChatMessage(container, QStringLiteral("Call @Ana"), {ana}));
    // The fake reply gets no events here, so the outcome is reported without waiting for the reply
    // to finish.
    EXPECT_TRUE(second.sent);
    EXPECT_EQ(panelSession(), QStringLiteral("new1"));
    // The new session goes to the top of the list; value(0) gives an empty string if the list has
    // no rows, so a failure shows as a plain mismatch.
    EXPECT_EQ(sessionIds().value(0), QStringLiteral("new1"));
}

TEST_F(ChatSessionsState, DeletingTheSelectedSessionStartsANewOneNextTime) {
    repository->sessions = {ChatSession({.id = QStringLiteral("a"), .userId = QStringLiteral("u1")}),
                            ChatSession({.id = QStringLiteral("b"), .userId = QStringLiteral("u1")})};
    (void)runSync(container.future(chatSessionsProvider));
    container.read(aiPanelSessionIdProvider.notifier()).setState(QStringLiteral("a"));
    runSync(mutations().deleteSessionFromRow(QStringLiteral("b"), false, nullptr));
    // Deleting another row leaves the panel's session selected; only deleting the selected one
    // clears it.
    EXPECT_EQ(panelSession(), QStringLiteral("a"));
    runSync(mutations().deleteSessionFromRow(QStringLiteral("a"), true, nullptr));
    EXPECT_FALSE(panelSession().has_value());
    // The fake still has a and b in its sessions, so an empty list means that the rows were taken
    // out locally.
    EXPECT_TRUE(sessionIds().isEmpty());

    // A refused delete brings the server's list back and reaches the caller.
    repository->sessions = {ChatSession({.id = QStringLiteral("c"), .userId = QStringLiteral("u1")})};
    (void)runSync(container.future(chatSessionsProvider));
    // The loaded list is empty at this point, so c is put in by hand to give the delete a row to
    // remove.
    container.read(chatSessionsProvider.notifier()).addSession(repository->sessions.first());
    repository->deleteFailure = ApiError(QStringLiteral("Server error"), 500);
    EXPECT_THROW(runSync(mutations().deleteSession(QStringLiteral("c"))), ApiError);
    EXPECT_TRUE(test::pumpUntil([&] { return sessionIds() == QStringList{QStringLiteral("c")}; }, 5000));
}

// Replacing happens only for the session the panel shows. A failed create leaves the old id in
// place and sets the status to failed, which the retry starts from.
TEST_F(ChatSessionsState, AMissingPanelSessionIsReplacedOrReportsItsFailure) {
    container.read(aiPanelSessionIdProvider.notifier()).setState(QStringLiteral("gone"));
    repository->createFailure = ApiError(QStringLiteral("Service unavailable"), 503);
    runSync(mutations().replaceMissingPanelSession(QStringLiteral("gone")));
    EXPECT_EQ(container.read(panelSessionReplacementProvider).status, PanelSessionReplacement::Status::failed);
    EXPECT_EQ(panelSession(), QStringLiteral("gone"));

    repository->createFailure.reset();
    // The retry is given no id; it has to work from what the failed attempt left behind.
    runSync(mutations().retryPanelSessionReplacement());
    EXPECT_EQ(container.read(panelSessionReplacementProvider).status, PanelSessionReplacement::Status::idle);
    EXPECT_EQ(panelSession(), QStringLiteral("new1"));

    // Another session than the panel's is left alone; a list handles one id once.
    runSync(mutations().replaceMissingPanelSession(QStringLiteral("other")));
    EXPECT_EQ(panelSession(), QStringLiteral("new1"));
    // Holds only the last id that was taken, updated by the call: x is taken once and then
    // refused, and y is taken because it differs.
    QString last;
    EXPECT_TRUE(takeMissingSessionOnce(last, QStringLiteral("x")));
    EXPECT_FALSE(takeMissingSessionOnce(last, QStringLiteral("x")));
    EXPECT_TRUE(takeMissingSessionOnce(last, QStringLiteral("y")));
}

// Edits work before the history of s2 has been waited for: the first add starts the list.
TEST_F(ChatSessionsState, MessageEditsStartFromAnUnloadedListAndReplaceInPlace) {
    auto& messages = container.read(chatMessagesProvider(QStringLiteral("s2")).notifier());
    Subscription keep = container.listen(chatMessagesProvider(QStringLiteral("s2")), [](const auto&) {});
    const ChatMessage one({.id = QStringLiteral("m1"), .sessionId = QStringLiteral("s2")});
    messages.addMessage(one);
    // No message has the id zz, so nothing is replaced and m2 is not appended; the size stays at
    // 1.
    messages.replaceMessage(QStringLiteral("zz"), one.copyWith({.id = QStringLiteral("m2")}));
    ASSERT_EQ(messages.currentList().size(), 1);
    messages.replaceMessage(QStringLiteral("m1"), one.copyWith({.content = QStringLiteral("edited")}));
    EXPECT_EQ(messages.currentList().first().content(), QStringLiteral("edited"));
}

} // namespace
} // namespace korvella
