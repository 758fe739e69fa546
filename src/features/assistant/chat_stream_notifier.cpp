/*
 * Runs one assistant reply at a time, from the user's message to the finished answer, and
 * publishes its progress as state. send marks the state as streaming and hands over to
 * runExchange, which shows the message, reads events from the repository's stream and passes each
 * to handleEvent until the reply completes, fails, times out or is aborted. Finished or cut text
 * becomes a message in the session's list. The generation number ties the coroutines together:
 * whoever waits compares its own number with m_generation afterwards and stops without touching
 * the state when a newer send, an abort or a rebuild has moved it on.
 */
#include "features/assistant/chat_stream_notifier.h"

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "features/assistant/chat_providers.h"
#include "features/goals/goals_notifier.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/people/people_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/tasks_notifier.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace korvella {

namespace {

// Turns refresh tasks of different result types into one type, so they fit in a single vector for
// awaitAll. The task is taken by value and so lives in this frame until it is done.
template <class T> QCoro::Task<> chatRefreshIgnoringResult(QCoro::Task<T> task) {
    co_await task;
}

// A silent refresh of a list somebody holds; one nobody loaded loads fresh when it is first watched.
template <class P>
void addChatRefresh(std::vector<QCoro::Task<>>& refreshes, ProviderContainer& container, const P& provider) {
    if (container.exists(provider))
        refreshes.push_back(chatRefreshIgnoringResult(container.read(provider.notifier()).silentRefresh()));
}

// An exact, case-sensitive comparison; an unknown type matches no group and refreshes nothing.
bool chatResultTypeIn(const QString& type, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (type == QLatin1String(name))
            return true;
    return false;
}

} // namespace

// The source of the timer that limits each wait for the next event in runExchange.
extern const Provider<TimerFactory*> chatStreamTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); }, ProviderOptions{.name = "chatStreamTimersProvider"});

// The creation times and the millisecond ids of the messages made in this file come from this
// clock.
extern const Provider<const Clock*> chatClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); }, ProviderOptions{.name = "chatClockProvider"});

QString chatConnectionLostText() {
    return QStringLiteral("Connection lost. The response may be incomplete.");
}

// Replaces a partial reply kept by stopWithError with what the server has. Nothing happens while
// the list is not loaded, while any reply is streaming, since a reload would disturb the list it
// writes to, or when no message is marked incomplete.
void refreshCutSession(ProviderContainer& container, const QString& sessionId) {
    const auto messages = chatMessagesProvider(sessionId);
    if (!container.exists(messages) || container.read(chatStreamProvider).isStreaming())
        return;
    const QList<ChatMessage> list = container.read(messages.notifier()).currentList();
    if (std::none_of(list.cbegin(), list.cend(), [](const ChatMessage& message) { return message.isIncomplete(); }))
        return;
    detach(container.read(messages.notifier()).refresh(), QStringLiteral("[ChatStreamNotifier]"));
}

// m_generation is not reset here but keeps counting, so a coroutine from before the rebuild can
// never find its old number valid again.
ChatStreamState ChatStreamNotifier::build(Ref&) {
    // A new build (sign-out invalidates this provider) ends whatever reply was running.
    cancelReply();
    return ChatStreamState();
}

// The number moves on before the tokens are cancelled: an exchange that resumes during cancelAll
// already finds itself outdated and leaves the state alone. Forgetting the pending id keeps a
// later messageSaved from being matched to the old temporary message.
void ChatStreamNotifier::cancelReply() {
    ++m_generation;
    m_pendingUserMessageId.reset();
    m_replyScope.cancelAll();
}

// Unlike stopWithError this drops the text received so far and shows no error. The idle state is
// published only over a streaming one, so an error already on display stays.
void ChatStreamNotifier::abort() {
    cancelReply();
    if (mounted() && state().isStreaming())
        setState(ChatStreamState());
}

// Publishes the empty state, which takes away the error left by stopWithError. Generation and
// tokens stay as they are; ending a running reply is the work of abort.
void ChatStreamNotifier::dismiss() {
    if (mounted())
        setState(ChatStreamState());
}

QCoro::Task<> ChatStreamNotifier::send(QString sessionId, QString text, QList<MentionToken> mentions) {
    // Keeps the notifier alive across the wait, even if the container lets go of it meanwhile.
    auto self = shared_from_this();
    if (!mounted() || state().isStreaming())
        co_return;
    const std::uint64_t generation = ++m_generation;
    // Set before the first wait, so a second send made while the message list is still loading is
    // turned away by the check above.
    setState(ChatStreamState(ChatStreamState::Fields{.isStreaming = true}));
    auto running = runExchange(std::move(sessionId), std::move(text), std::move(mentions), generation);
    co_await running;
}

QCoro::Task<> ChatStreamNotifier::runExchange(QString sessionId, QString text, QList<MentionToken> mentions,
                                              std::uint64_t generation) {
    const auto messages = chatMessagesProvider(sessionId);
    // Keeps the session's list alive until the reply ended, shown or not.
    Subscription keepMessages = ref().container().listen(messages, [](const auto&) {});
    // The timer callback shares both objects and so does not depend on this frame. The flag tells
    // a timeout from a cancellation by abort, as both arrive as a CancelledError.
    const auto timedOut = std::make_shared<bool>(false);
    const auto timeoutToken = CancelToken::create();
    std::unique_ptr<Timer> timeout = ref().read(chatStreamTimersProvider)->createTimer([timedOut, timeoutToken] {
        *timedOut = true;
        timeoutToken->cancel(QStringLiteral("AI response timed out"));
    });
    std::optional<QString> failure;
    try {
        // The list must be loaded before the message is added: adding to a list not yet loaded
        // starts from an empty one, and the earlier messages would be missing.
        auto loading = ref().container().future(messages);
        co_await loading;
        if (!current(generation))
            co_return;
        const Clock* clock = ref().read(chatClockProvider);
        const DateTime now = clock->nowUtc();
        // A temporary id, such as temp_user_1700000000000, lets the message appear before the
        // server has saved it; the messageSaved event swaps in the server's id.
        const QString tempId = QStringLiteral("temp_user_%1").arg(now.millisecondsSinceEpoch());
        m_pendingUserMessageId = tempId;
        ref()
            .container()
            .read(messages.notifier())
            .addMessage(ChatMessage({.id = tempId,
                                     .sessionId = sessionId,
                                     .userId = QString(),
                                     .role = ChatRole::user,
                                     .content = text,
                                     .createdAt = now}));
        auto repository = ref().read(chatRepositoryProvider);
        // Both joined tokens stay in this frame: a joined token follows its sources only while they live.
        const auto owners = cancelledByEither(m_replyScope.token(), requestToken());
        // Three sources can end the request: the reply scope (abort or rebuild), the notifier's
        // own request token and the timeout.
        const auto token = cancelledByEither(owners, timeoutToken);
        std::unique_ptr<ChatReplyStream> stream = repository->streamMessage(sessionId, text, mentions, token);
        for (;;) {
            // The clock runs only while waiting for the server, never while an event is being handled.
            timeout->start(std::chrono::duration_cast<std::chrono::milliseconds>(eventTimeout));
            auto waiting = stream->next();
            std::optional<ChatStreamEvent> event = co_await waiting;
            timeout->stop();
            // The reply may have been aborted during the wait, so an event that still arrives is
            // dropped before it can change the state.
            if (!current(generation))
                co_return;
            // The stream ended. If no completion or error event came before, the state is still
            // streaming, and the code below reports a lost connection.
            if (!event)
                break;
            auto handling = handleEvent(std::move(*event), sessionId, generation);
            co_await handling;
            if (!current(generation))
                co_return;
            // handleEvent ends the streaming state on messageComplete and on error, so reading
            // stops there even if the server keeps the stream open.
            if (!state().isStreaming())
                break;
        }
    } catch (const CancelledError&) {
        // A cancellation that was not the timeout ends the exchange silently, because whoever
        // cancelled has already taken care of the state.
        if (!*timedOut || !current(generation))
            co_return;
        failure = QStringLiteral("Response timed out. Please try again.");
    } catch (const std::exception& error) {
        logError(QStringLiteral("[ChatStreamNotifier]"), QStringLiteral("reply failed"), error);
        failure = chatReplyFailedText();
    }
    // An exception leaves the wait without passing the stop in the loop, so the timer is stopped
    // here too.
    timeout->stop();
    if (!current(generation))
        co_return;
    const ChatStreamState& now = state();
    // Completed: the reply is a message and the state idle.
    if (!failure && !now.isStreaming() && !now.error())
        co_return;
    // The most specific reason wins: a failure caught here, then the text of an error event, then
    // the lost connection.
    stopWithError(failure ? *failure : now.error().value_or(chatConnectionLostText()), sessionId);
}

// Ends a reply that did not complete. The partial message is added before the state is replaced,
// because `now` refers to that state and its content is needed for the message.
void ChatStreamNotifier::stopWithError(const QString& error, const QString& sessionId) {
    const ChatStreamState& now = state();
    // What arrived of a cut reply stays readable: a message of the client's own, marked incomplete.
    if (!now.content().isEmpty() || !now.toolCalls().isEmpty()) {
        const DateTime created = ref().read(chatClockProvider)->nowUtc();
        ChatMessage partial({.id = QStringLiteral("incomplete_%1").arg(created.millisecondsSinceEpoch()),
                             .sessionId = sessionId,
                             .userId = QString(),
                             .role = ChatRole::assistant,
                             .content = now.content(),
                             .toolCalls = toolCallMap(now.toolCalls()),
                             .createdAt = created,
                             .isIncomplete = true});
        ref().container().read(chatMessagesProvider(sessionId).notifier()).addMessage(partial);
    }
    setState(ChatStreamState(ChatStreamState::Fields{.isStreaming = false, .error = error}));
}

// Builds the stored form of the tool calls, keyed by call id. Calls still running, or finished
// with neither result nor error, are left out: with `a` finished with a result and `b` running,
// the map holds only `a`. No entries at all give nullopt, not an empty object.
std::optional<Json> ChatStreamNotifier::toolCallMap(const QList<ToolCallState>& calls) {
    Json map = Json::object();
    for (const ToolCallState& call : calls) {
        if (!call.isComplete() || (!call.result() && !call.error()))
            continue;
        Json entry = Json::object();
        entry["name"] = call.name().toStdString();
        entry["result"] = call.result() ? *call.result() : Json(nullptr);
        entry["error"] = call.error() ? Json(call.error()->toStdString()) : Json(nullptr);
        map[call.id().toStdString()] = std::move(entry);
    }
    if (map.empty())
        return std::nullopt;
    return map;
}

// Applies one event to the state or the message list. The caller waits for it before reading on,
// so events take effect in the order they arrive.
QCoro::Task<> ChatStreamNotifier::handleEvent(ChatStreamEvent event, QString sessionId, std::uint64_t generation) {
    switch (event.kind()) {
    case ChatStreamEventKind::messageSaved: {
        if (!m_pendingUserMessageId)
            co_return;
        // Taking the id out clears it, so a second messageSaved event in the same reply changes
        // nothing.
        const QString tempId = *std::exchange(m_pendingUserMessageId, std::nullopt);
        auto& messages = ref().container().read(chatMessagesProvider(sessionId).notifier());
        // currentList returns a list of its own, so replacing the message while walking through it
        // is harmless to the loop. Only the id changes; text and time stay.
        for (const ChatMessage& message : messages.currentList()) {
            if (message.id() == tempId) {
                messages.replaceMessage(tempId, message.copyWith({.id = event.as<ChatMessageSavedEvent>()->id()}));
                break;
            }
        }
        co_return;
    }
    case ChatStreamEventKind::toolCallStart: {
        const auto& start = *event.as<ChatToolCallStartEvent>();
        QList<ToolCallState> calls = state().toolCalls();
        calls.append(ToolCallState({.id = start.id(), .name = start.name()}));
        const auto& pending = state().pendingApproval();
        // A start with the id of the open prompt means that call is going ahead, so the prompt
        // goes away. With a prompt for `t1`, a start of `t1` clears it and a start of `t2` leaves
        // it.
        setState(state().copyWith(
            {.toolCalls = std::move(calls), .clearPendingApproval = pending && pending->id() == start.id()}));
        co_return;
    }
    case ChatStreamEventKind::toolApprovalRequired: {
        const auto& ask = *event.as<ChatToolApprovalRequiredEvent>();
        setState(state().copyWith({.pendingApproval = PendingToolApproval(
                                       {.id = ask.id(), .name = ask.name(), .arguments = ask.arguments()})}));
        co_return;
    }
    case ChatStreamEventKind::toolCallResult: {
        auto handling = handleToolResult(*event.as<ChatToolCallResultEvent>(), generation);
        co_await handling;
        co_return;
    }
    case ChatStreamEventKind::contentDelta:
        // Each delta is appended to what is there: "Hel" and then "lo" give "Hello".
        setState(state().copyWith({.content = state().content() + event.as<ChatContentDeltaEvent>()->content()}));
        co_return;
    case ChatStreamEventKind::messageComplete:
        completeReply(event.as<ChatMessageCompleteEvent>()->id(), sessionId);
        co_return;
    case ChatStreamEventKind::error:
        setState(state().copyWith({.isStreaming = false, .error = event.as<ChatErrorEvent>()->message()}));
        co_return;
    // Neither event changes the state, but each one ends the current wait, so the timeout starts
    // afresh.
    case ChatStreamEventKind::sessionInfo:
    case ChatStreamEventKind::personaDetected:
        co_return;
    }
}

// Marks the matching call as complete and closes the prompt when the result belongs to it. A
// result with an unknown id and no matching prompt changes no call.
QCoro::Task<> ChatStreamNotifier::handleToolResult(ChatToolCallResultEvent event, std::uint64_t generation) {
    const auto& pending = state().pendingApproval();
    const bool forApproval = pending && pending->id() == event.id();
    QList<ToolCallState> calls = state().toolCalls();
    const bool listed =
        std::any_of(calls.begin(), calls.end(), [&](const ToolCallState& call) { return call.id() == event.id(); });
    // A call that went through approval may have no start event before its result, so it is listed
    // now under the name from the prompt.
    if (forApproval && !listed)
        calls.append(ToolCallState({.id = event.id(), .name = pending->name()}));
    for (ToolCallState& call : calls) {
        if (call.id() == event.id()) {
            ToolCallState::Patch patch;
            patch.isComplete = true;
            // An absent value is passed as an explicit clear, because a patch field left unset
            // would keep the old value.
            patch.result =
                event.result() ? Change<std::optional<Json>>(*event.result()) : Change<std::optional<Json>>(cleared);
            patch.error = event.error() ? Change<std::optional<QString>>(*event.error())
                                        : Change<std::optional<QString>>(cleared);
            call = call.copyWith(std::move(patch));
        }
    }
    setState(state().copyWith({.toolCalls = std::move(calls), .clearPendingApproval = forApproval}));
    // Only a success refreshes lists. The wait is part of handling the event, so the next event is
    // read after the refreshes, with the reply timer stopped meanwhile.
    if (toolResultSuccess(event.result()) == true) {
        auto refreshing = refreshAfterTool(toolResultType(event.result()));
        co_await refreshing;
    }
    (void)generation;
}

// Moves the streamed text into the message list under the server's id. The message is added before
// the state goes idle, as `now` refers to the state that setState replaces.
void ChatStreamNotifier::completeReply(const QString& messageId, const QString& sessionId) {
    const ChatStreamState& now = state();
    ProviderContainer& container = ref().container();
    container.read(chatMessagesProvider(sessionId).notifier())
        .addMessage(ChatMessage({.id = messageId,
                                 .sessionId = sessionId,
                                 .userId = QString(),
                                 .role = ChatRole::assistant,
                                 .content = now.content(),
                                 .toolCalls = toolCallMap(now.toolCalls()),
                                 .createdAt = ref().read(chatClockProvider)->nowUtc()}));
    setState(ChatStreamState());
    // The server may have named or reordered the session, so the list loads again; detached, so
    // the reply counts as finished without waiting for it.
    detach(container.read(chatSessionsProvider.notifier()).refresh(), QStringLiteral("[ChatStreamNotifier]"));
    // A reply may have proposed what it learned ("I prefer …"): the review count loads again.
    container.invalidate(patchStatsProvider);
}

// Maps the result type to the lists it affects and refreshes those already in use, waiting for
// them together. A project change also refreshes the tasks.
QCoro::Task<> ChatStreamNotifier::refreshAfterTool(QString resultType) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    ProviderContainer& container = ref().container();
    std::vector<QCoro::Task<>> refreshes;
    if (chatResultTypeIn(resultType, {"task_created", "task_updated", "task_completed", "task_deleted"})) {
        addChatRefresh(refreshes, container, tasksProvider);
    } else if (chatResultTypeIn(resultType, {"project_created", "project_updated"})) {
        addChatRefresh(refreshes, container, projectsProvider);
        addChatRefresh(refreshes, container, tasksProvider);
    } else if (chatResultTypeIn(resultType, {"note_created", "note_updated", "note_deleted"})) {
        addChatRefresh(refreshes, container, notesProvider);
    } else if (chatResultTypeIn(resultType, {"goal_created", "goal_updated"})) {
        addChatRefresh(refreshes, container, goalsProvider);
    } else if (chatResultTypeIn(resultType, {"person_created", "person_updated"})) {
        addChatRefresh(refreshes, container, peopleProvider);
    } else if (chatResultTypeIn(resultType, {"memory_saved", "memory_merged", "memory_updated", "memory_deleted"})) {
        addChatRefresh(refreshes, container, knowledgeEntitiesProvider);
        addChatRefresh(refreshes, container, profileSummaryProvider);
        // Invalidated apart from the vector, so it happens even when neither list above is in use
        // and the method returns early.
        container.invalidate(patchStatsProvider);
    }
    if (refreshes.empty())
        co_return;
    try {
        auto all = awaitAll(std::move(refreshes));
        co_await all;
    } catch (const CancelledError&) {
        // Passed on, so runExchange can end the reply. Other errors are only logged below, because
        // a list that failed to refresh must not turn a good reply into a failed one.
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[ChatStreamNotifier]"), QStringLiteral("refresh after a tool failed"), error);
    }
}

// Answers the open prompt. The streaming exchange goes on meanwhile and receives the tool's result
// as an event, so the generation is only read here, not advanced.
QCoro::Task<> ChatStreamNotifier::respondToApproval(QString sessionId, bool approved, std::optional<QString> remember) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    const std::optional<PendingToolApproval> before = state().pendingApproval();
    if (!before || before->responded())
        co_return;
    // Marked as answered before the request goes out, so a second press meanwhile returns at the
    // check above.
    setState(state().copyWith({.pendingApproval = before->copyWith({.responded = true})}));
    const std::uint64_t generation = m_generation;
    bool restore = false;
    try {
        auto repository = ref().read(chatRepositoryProvider);
        const auto token = cancelledByEither(m_replyScope.token(), requestToken());
        auto answering = repository->respondToToolApproval(sessionId, before->id(), approved, remember, token);
        co_await answering;
    } catch (const CancelledError&) {
        co_return;
    } catch (const ApiError& error) {
        // 404: the server no longer waits for this answer; the prompt stays answered.
        restore = error.statusCode() != 404;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[ChatStreamNotifier] approval response failed: ") + errorText(error));
        restore = true;
    }
    if (!restore || !current(generation))
        co_return;
    const auto& now = state().pendingApproval();
    // The unanswered prompt comes back only if the same one is still open. After a status 500 the
    // user can answer again; a prompt closed or replaced during the request stays as it is.
    if (now && now->id() == before->id() && now->responded())
        setState(state().copyWith({.pendingApproval = *before}));
}

// Both values go in with one arg call, which fills the places in a single pass, so a "%2" inside
// the tool name is not taken for a place to fill.
QString ChatStreamNotifier::retryMessage(const QString& toolName, const std::optional<QString>& error) {
    return QStringLiteral("The \"%1\" tool call just failed with: \"%2\". Please analyze what went wrong and try "
                          "again with corrected arguments.")
        .arg(toolName, error.value_or(QStringLiteral("unknown error")));
}

// The retry is an ordinary user message in the session, so it is shown in the list and the model
// decides on the new call. Nothing is sent while a reply is streaming.
QCoro::Task<> ChatStreamNotifier::retryFailedTool(QString sessionId, QString toolName, std::optional<QString> error) {
    auto self = shared_from_this();
    if (!mounted() || state().isStreaming())
        co_return;
    auto sending = send(std::move(sessionId), retryMessage(toolName, error));
    co_await sending;
}

extern const NotifierProvider<ChatStreamNotifier> chatStreamProvider =
    NotifierProvider<ChatStreamNotifier>(ProviderOptions{.name = "chatStreamProvider"});

} // namespace korvella
