// The assistant's reply stream, approvals and sessions through the client's repository and state against a live
// stand-in server.
#include "core/json/json.h"
#include "core/network/network_transport.h"
#include "core/state/provider_container.h"
#include "data/repositories/chat_repository.h"
#include "features/assistant/chat_providers.h"
#include "features/assistant/chat_registration.h"
#include "features/assistant/chat_stream_notifier.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Runs chat replies end to end: the notifier sends a message through the repository, the server
// streams its answer, and the tests read the stream state, the message list and the tasks on the
// server. send returns once the reply is streaming, and waitForPrompt or waitForEnd then pump the
// loop to the next point of interest. An approval is answered in the middle of a reply, so a test
// with a tool call goes send, waitForPrompt, respondToApproval, waitForEnd. SetUp creates the chat
// session that the helpers use.
class AssistantFlows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        repository = std::make_shared<ChatRepository>(test::liveClientFor(server, account.accessToken, transport),
                                                      nullptr, nullptr);
        // The override puts the notifiers on the same repository that the tests query directly.
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{chatRepositoryProvider.overrideWithValue(repository)});
        // Counts state changes seen with an approval pending, not separate prompts: one prompt may
        // add more than 1, so only a before-and-after comparison means anything.
        keepStream = container->listen(chatStreamProvider, [this](const ChatStreamState& state) {
            if (state.pendingApproval())
                ++prompts;
        });
        session = runSync(container->read(chatMutationsProvider.notifier()).createSession()).id();
        // Shown, as the panel shows it.
        keepMessages = container->listen(chatMessagesProvider(session), [](const AsyncValue<QList<ChatMessage>>&) {});
    }

    ChatStreamNotifier& stream() { return container->read(chatStreamProvider.notifier()); }
    const ChatStreamState& state() { return container->read(chatStreamProvider); }
    void send(const QString& text) {
        // The task is stored, not awaited, because the reply may stop for an approval that the
        // test has yet to give.
        sending.emplace(stream().send(session, text));
        // Without this wait, waitForEnd could see the idle state from before the send and return
        // at once.
        ASSERT_TRUE(test::pumpUntil([&] { return state().isStreaming(); }, 5000));
    }
    bool waitForPrompt() {
        // Also stops when the reply ends without asking; the second condition turns that case into
        // false instead of waiting on.
        return test::pumpUntil([&] { return state().pendingApproval() || !state().isStreaming(); }) &&
               state().pendingApproval().has_value();
    }
    bool waitForEnd() {
        return test::pumpUntil([&] { return !state().isStreaming(); });
    }
    QList<ChatMessage> messages() { return container->read(chatMessagesProvider(session).notifier()).currentList(); }
    QStringList taskTitles() {
        const auto reply = server.request("GET", QStringLiteral("/tasks"), {}, account.accessToken);
        QStringList titles;
        const Json body = Json::parse(reply.body.toStdString());
        // Takes either an object with a tasks list or the bare list.
        const Json& list = body.is_object() && body.contains("tasks") ? body["tasks"] : body;
        for (const Json& task : list)
            titles << QString::fromStdString(task.value("title", std::string()));
        return titles;
    }
    int openReplies() {
        const auto reply = server.request("GET", QStringLiteral("/__test/streams?user_id=") + account.id);
        // A reply without the field gives -1, which matches neither the 0 nor the 1 that the tests
        // wait for.
        return Json::parse(reply.body.toStdString()).value("replies", -1);
    }

    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ChatRepository> repository;
    std::unique_ptr<ProviderContainer> container;
    Subscription keepStream;
    QString session;
    Subscription keepMessages;
    int prompts = 0;
    // Empty until the first send. Declared last, so it is destroyed before the container and the
    // repository that the reply runs on.
    std::optional<QCoro::Task<>> sending;
};

TEST_F(AssistantFlows, AllowRunsTheToolAndAlwaysAllowSkipsTheNextPrompt) {
    send(QStringLiteral("Create a task to call the plumber tomorrow"));
    ASSERT_TRUE(waitForPrompt());
    EXPECT_EQ(state().pendingApproval()->name(), QStringLiteral("create_task"));
    runSync(stream().respondToApproval(session, true, QStringLiteral("always_allow")));
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(state().error().has_value()) << state().error().value_or(QString()).toStdString();
    ASSERT_FALSE(messages().isEmpty());
    const ChatMessage reply = messages().last();
    EXPECT_EQ(reply.role(), ChatRole::assistant);
    ASSERT_TRUE(reply.toolCalls().has_value());
    // The wording of the title is left to the server, so one word is looked for in any case.
    // Exactly 1 match also rules out a tool that ran twice.
    EXPECT_EQ(taskTitles().filter(QStringLiteral("plumber"), Qt::CaseInsensitive).size(), 1);
    // The user's message took its server id.
    EXPECT_FALSE(messages().first().id().startsWith(QStringLiteral("temp_user_")));

    // The count need not be 1 by now, so an unchanged number is what shows that the second request
    // asked for nothing.
    const int promptsBefore = prompts;
    send(QStringLiteral("Create a task to water the plants"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(prompts, promptsBefore);
    EXPECT_EQ(taskTitles().filter(QStringLiteral("water the plants"), Qt::CaseInsensitive).size(), 1);
}

TEST_F(AssistantFlows, DenyWritesNothing) {
    send(QStringLiteral("Create a task to call the plumber tomorrow"));
    ASSERT_TRUE(waitForPrompt());
    runSync(stream().respondToApproval(session, false));
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(taskTitles().filter(QStringLiteral("plumber"), Qt::CaseInsensitive).isEmpty());
    ASSERT_FALSE(messages().isEmpty());
    const ChatMessage reply = messages().last();
    ASSERT_TRUE(reply.toolCalls().has_value());
    const Json& call = reply.toolCalls()->begin().value();
    // The message keeps the call as raw JSON, so it is rebuilt as a ToolCallState to be judged by
    // toolCallStatus. The result is taken only from an object and the error only from a string;
    // otherwise they stay unset.
    const ToolCallState state(
        {.id = QStringLiteral("c"),
         .name = QStringLiteral("create_task"),
         .isComplete = true,
         .result = call["result"].is_object() ? std::optional<Json>(call["result"]) : std::nullopt,
         .error =
             call["error"].is_string() ? std::optional<QString>(QString::fromStdString(call["error"])) : std::nullopt});
    EXPECT_EQ(toolCallStatus(state), ToolCallStatus::failed);
}

TEST_F(AssistantFlows, ACutReplyKeepsWhatArrivedMarked) {
    // The prefix holds this session's id, so the fault is limited to its messages. The connection
    // drops after 3 events, which cuts the reply partway.
    const QString fault =
        QStringLiteral(R"({"path_prefix":"/chat/sessions/%1/messages","action":"drop","after_events":3})").arg(session);
    ASSERT_TRUE(server.injectFault(fault.toUtf8()));
    send(QStringLiteral("Hello there"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(state().error(), QStringLiteral("Connection lost. The response may be incomplete."));
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages().last().isIncomplete());
    const QString arrived = messages().last().content();
    EXPECT_FALSE(arrived.isEmpty());

    // The server stored the whole reply before streaming it: the session opened again shows that.
    refreshCutSession(*container, session);
    // The list has 2 messages before and after the refresh, so only the cleared mark shows that
    // the full reply has replaced the cut one.
    ASSERT_TRUE(test::pumpUntil([&] { return messages().size() == 2 && !messages().last().isIncomplete(); }));
    EXPECT_EQ(messages().last().role(), ChatRole::assistant);
    EXPECT_TRUE(messages().last().content().startsWith(arrived.trimmed()));
    // Beginning with the same text is not enough: an unchanged cut reply would pass that, so the
    // stored one must also be longer.
    EXPECT_GT(messages().last().content().size(), arrived.size());
}

TEST_F(AssistantFlows, ARefusedReplyShowsTheServersTextAndNothingIsQueued) {
    // Only 1 request is refused, so a repeated send would get through and leave a message that the
    // last check would find.
    const QString fault =
        QStringLiteral(R"({"path_prefix":"/chat/sessions/%1/messages","action":"status","status":503,"count":1})")
            .arg(session);
    ASSERT_TRUE(server.injectFault(fault.toUtf8()));
    send(QStringLiteral("Hello there"));
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(state().error().has_value());
    EXPECT_NE(*state().error(), QStringLiteral("OFFLINE_QUEUED"));
    // Sent once: the server holds no message of this session.
    EXPECT_TRUE(runSync(repository->getMessages(session)).isEmpty());
}

TEST_F(AssistantFlows, AMissingPanelSessionIsReplaced) {
    container->read(aiPanelSessionIdProvider.notifier()).setState(QStringLiteral("no-such-session"));
    const auto missing = chatMessagesProvider(QStringLiteral("no-such-session"));
    // Held until the test ends, so the missing session stays on show while it is loaded and
    // replaced.
    Subscription shown = container->listen(missing, [](const AsyncValue<QList<ChatMessage>>&) {});
    try {
        runSync(container->future(missing));
        // Reached only when the load did not throw, which would mean that the unknown id was
        // accepted.
        ADD_FAILURE() << "a session the server does not have loaded";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
    runSync(container->read(chatMutationsProvider.notifier())
                .replaceMissingPanelSession(QStringLiteral("no-such-session")));
    const auto replaced = container->read(aiPanelSessionIdProvider);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(*replaced, QStringLiteral("no-such-session"));
    // An empty list instead of the 404 from above shows that the server knows the new session.
    EXPECT_TRUE(runSync(repository->getMessages(*replaced)).isEmpty());
}

TEST_F(AssistantFlows, EndingTheReplyMidwayEndsTheServersStream) {
    send(QStringLiteral("Create a task to call the plumber tomorrow"));
    // A reply waiting for its approval stays open, so the abort meets a running stream and not one
    // that has just ended.
    ASSERT_TRUE(waitForPrompt());
    EXPECT_EQ(openReplies(), 1);
    abortChatReply(*container);
    // Polled, because the server notices the closed connection only some time after the client has
    // let go.
    EXPECT_TRUE(test::pumpUntil([&] { return openReplies() == 0; }));
    EXPECT_FALSE(state().isStreaming());
    // The approval was never given, so the tool must not have run.
    EXPECT_TRUE(taskTitles().isEmpty());
}

} // namespace
} // namespace korvella
