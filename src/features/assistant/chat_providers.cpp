/*
 * Holds the state of the assistant's chats and the operations that change it. Providers supply the
 * repository, the session list, one message list per session and the panel's own state, while
 * ChatMutations talks to the server and then updates those providers. Work that waits follows one
 * pattern: take a shared pointer to the notifier first, wait, then check mounted() again before
 * touching any state. Sending a message picks or creates the panel's session and hands the text to
 * the stream notifier; a session that has gone missing is replaced by a new one under a small
 * status record that prevents doubled work.
 */
#include "features/assistant/chat_providers.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/network/app_failure.h"
#include "core/services/service_providers.h"
#include "core/state/refresh_async_state.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "data/writes/optimistic_write.h"
#include "features/assistant/chat_stream_notifier.h"
#include "shared/components/overlay/toast_channel.h"

#include <algorithm>
#include <exception>

namespace korvella {

namespace {

using SessionsValue = AsyncValue<QList<ChatSession>>;
using MessagesValue = AsyncValue<QList<ChatMessage>>;

// Joins a fixed lead-in with the message AppFailure derives from the exception, giving text meant
// for display.
QString chatSendFailureText(const std::exception_ptr& error) {
    return QStringLiteral("Couldn't start a new chat. ") + AppFailure::from(error).message();
}

} // namespace

extern const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider =
    Provider<std::shared_ptr<ChatRepository>>(
        [](Ref& ref) {
            // The dependencies are watched, not just read, so the repository is rebuilt when one
            // of them is replaced.
            return std::make_shared<ChatRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                    ref.watch(connectivityServiceProvider));
        },
        ProviderOptions{.autoDispose = true, .name = "chatRepositoryProvider"});

// Sessions.

QCoro::Task<QList<ChatSession>> ChatSessionsNotifier::build(Ref& ref) {
    auto repository = ref.watch(chatRepositoryProvider);
    // The token is tied to this build through the ref, so the request can be cancelled along with
    // it.
    auto loading = repository->getSessions(ref.cancelToken());
    QList<ChatSession> sessions = co_await loading;
    co_return sessions;
}

QCoro::Task<> ChatSessionsNotifier::refresh() {
    // A coroutine does not keep its object alive. This pointer does, from before the first wait to
    // the end.
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    co_await refreshAsyncState(*this, chatRepositoryProvider,
                               [](ChatRepository& repository, std::shared_ptr<CancelToken> cancel) {
                                   return repository.getSessions(std::move(cancel));
                               });
}

// Puts the session in front of those already loaded. Without a loaded list the new session alone
// becomes the value.
void ChatSessionsNotifier::addSession(const ChatSession& session) {
    if (!mounted())
        return;
    QList<ChatSession> list{session};
    // The pointer refers into the current state, so the list is copied from it before setState
    // replaces that state.
    if (const QList<ChatSession>* current = state().valuePtr())
        list.append(*current);
    setState(SessionsValue::data(std::move(list)));
}

// Works on a copy and publishes the result even if the id was not found. A state without a value
// becomes an empty list.
void ChatSessionsNotifier::removeSession(const QString& sessionId) {
    if (!mounted())
        return;
    QList<ChatSession> list = state().valueOr({});
    list.removeIf([&](const ChatSession& session) { return session.id() == sessionId; });
    setState(SessionsValue::data(std::move(list)));
}

// Not marked autoDispose, in contrast to the repository and the message lists, which are.
extern const AsyncNotifierProvider<ChatSessionsNotifier> chatSessionsProvider =
    AsyncNotifierProvider<ChatSessionsNotifier>(ProviderOptions{.name = "chatSessionsProvider"});

// Messages.

QCoro::Task<QList<ChatMessage>> ChatMessagesNotifier::build(Ref& ref) {
    auto repository = ref.watch(chatRepositoryProvider);
    auto loading = repository->getMessages(m_sessionId, ref.cancelToken());
    QList<ChatMessage> messages = co_await loading;
    co_return messages;
}

// Returns a copy that callers can change freely; it is empty when the notifier is unmounted or has
// no value, so addMessage can start a list from nothing.
QList<ChatMessage> ChatMessagesNotifier::currentList() const {
    if (!mounted())
        return {};
    const QList<ChatMessage>* list = state().valuePtr();
    return list ? *list : QList<ChatMessage>{};
}

void ChatMessagesNotifier::addMessage(const ChatMessage& message) {
    if (!mounted())
        return;
    QList<ChatMessage> list = currentList();
    list.append(message);
    setState(MessagesValue::data(std::move(list)));
}

// Keeps the message's place in the list. All entries with the id are replaced, and an unknown id
// leaves the contents as they were.
void ChatMessagesNotifier::replaceMessage(const QString& messageId, const ChatMessage& message) {
    if (!mounted())
        return;
    QList<ChatMessage> list = currentList();
    for (ChatMessage& item : list)
        if (item.id() == messageId)
            item = message;
    setState(MessagesValue::data(std::move(list)));
}

QCoro::Task<> ChatMessagesNotifier::refresh() {
    auto keep = shared_from_this();
    if (!mounted())
        co_return;
    // The id is copied so that the fetch function carries its own and does not reach back into the
    // notifier.
    const QString sessionId = m_sessionId;
    std::function<QCoro::Task<QList<ChatMessage>>(ChatRepository&, std::shared_ptr<CancelToken>)> fetch =
        [sessionId](ChatRepository& repository, std::shared_ptr<CancelToken> cancel) {
            return repository.getMessages(sessionId, std::move(cancel));
        };
    co_await refreshAsyncState(*this, chatRepositoryProvider, fetch);
}

// The family key is the session id, so each session has its own notifier, list and lifetime.
extern const ProviderFamily<AsyncNotifierProvider<ChatMessagesNotifier>, QString> chatMessagesProvider =
    AsyncNotifierProvider<ChatMessagesNotifier>::family<QString>(
        ProviderOptions{.autoDispose = true, .name = "chatMessagesProvider"});

// An empty value means the panel has no session yet; sendChatMessage then creates one.
extern const StateProvider<std::optional<QString>> aiPanelSessionIdProvider = StateProvider<std::optional<QString>>(
    [](Ref&) { return std::optional<QString>(); }, ProviderOptions{.name = "aiPanelSessionIdProvider"});

extern const NotifierProvider<ChatInputDraftNotifier> chatInputDraftProvider =
    NotifierProvider<ChatInputDraftNotifier>(ProviderOptions{.name = "chatInputDraftProvider"});

extern const StateProvider<PanelSessionReplacement> panelSessionReplacementProvider =
    StateProvider<PanelSessionReplacement>([](Ref&) { return PanelSessionReplacement(); },
                                           ProviderOptions{.name = "panelSessionReplacementProvider"});

// Mutations.

QCoro::Task<ChatSession> ChatMutations::createSession() {
    auto self = shared_from_this();
    if (!mounted())
        throw CancelledError("the chat mutations went away");
    auto repository = ref().read(chatRepositoryProvider);
    try {
        auto creating = repository->createSession(requestToken());
        ChatSession session = co_await creating;
        // The notifier may have gone away during the wait, and ref() is not to be used after that.
        if (!mounted())
            throw CancelledError("the chat mutations went away");
        ref().container().read(chatSessionsProvider.notifier()).addSession(session);
        co_return session;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[ChatMutations]"), QStringLiteral("Failed to create session"), error);
        throw;
    }
}

namespace {
// Takes its arguments by value because a coroutine copies those into its own frame. The
// repository, id and token thus last through the wait even if the lambda that started it is gone.
QCoro::Task<> commitChatSessionDelete(std::shared_ptr<ChatRepository> repository, QString sessionId,
                                      std::shared_ptr<CancelToken> cancel) {
    auto deleting = repository->deleteSession(std::move(sessionId), std::move(cancel));
    co_await deleting;
}
} // namespace

// Describes the deletion as an optimistic write: one step takes the row out locally, another asks
// the server, and a third undoes the local change. It throws on failure, which
// deleteSessionFromRow relies on to show its toast.
QCoro::Task<> ChatMutations::deleteSession(QString sessionId) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    auto repository = ref().read(chatRepositoryProvider);
    auto token = requestToken();
    // The hooks hold a weak pointer so that they do not extend the notifier's life. Each one locks
    // it and checks mounted() before reaching for the ref.
    std::weak_ptr<ChatMutations> weak = std::static_pointer_cast<ChatMutations>(self);
    OptimisticWrite<> write;
    write.apply = [weak, sessionId] {
        if (auto me = weak.lock(); me && me->mounted())
            me->ref().container().read(chatSessionsProvider.notifier()).removeSession(sessionId);
    };
    write.commit = [repository, sessionId, token] { return commitChatSessionDelete(repository, sessionId, token); };
    // The server's list comes back, with the session if it is still there.
    write.rollback = [weak] {
        // The refresh is started and not waited for, so the row can reappear some time after the
        // failure has been reported.
        if (auto me = weak.lock(); me && me->mounted())
            detach(me->ref().container().read(chatSessionsProvider.notifier()).refresh(),
                   QStringLiteral("[ChatMutations]"));
    };
    write.alive = [weak] {
        auto me = weak.lock();
        return me && me->mounted();
    };
    auto running = runOptimisticWrite(std::move(write));
    co_await running;
}

// The view is a QPointer because the row's widget can be destroyed while the deletion runs; the
// pointer is then null and no toast is shown.
QCoro::Task<> ChatMutations::deleteSessionFromRow(QString sessionId, bool wasSelected, QPointer<QWidget> view) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    try {
        auto deleting = deleteSession(sessionId);
        co_await deleting;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        // The row came back with the refreshed list; say why.
        if (view)
            showMutationErrorToast(view, std::current_exception());
        co_return;
    }
    if (!mounted() || !wasSelected)
        co_return;
    ProviderContainer& container = ref().container();
    // Checked again after the wait, since the user may have opened another session meanwhile, and
    // that selection must not be cleared. A failed deletion returns earlier and leaves the
    // selection alone.
    if (container.read(aiPanelSessionIdProvider) == sessionId)
        container.read(aiPanelSessionIdProvider.notifier()).setState(std::nullopt);
}

// Returns once the message has been handed to the stream, so a successful outcome does not mean
// that an answer has arrived. Session creation is the one step whose failure is reported through
// the outcome.
QCoro::Task<ChatSendOutcome> ChatMutations::sendChatMessage(QString text, QList<MentionToken> mentions) {
    auto self = shared_from_this();
    if (!mounted())
        co_return ChatSendOutcome();
    std::optional<QString> sessionId = ref().container().read(aiPanelSessionIdProvider);
    if (!sessionId) {
        // Stored instead of handled in the catch block, so that the mounted() check comes before
        // the draft provider is touched.
        std::exception_ptr failure;
        try {
            auto creating = createSession();
            ChatSession session = co_await creating;
            sessionId = session.id();
        } catch (const CancelledError&) {
            co_return ChatSendOutcome();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!mounted())
            co_return ChatSendOutcome();
        if (failure) {
            // Nothing was sent: the composer gets its text and mentions back.
            ref().container().read(chatInputDraftProvider.notifier()).setDraft(text, mentions);
            co_return ChatSendOutcome{false, chatSendFailureText(failure)};
        }
        // Set before sending, so that the panel already shows the new session when the stream
        // starts.
        ref().container().read(aiPanelSessionIdProvider.notifier()).setState(sessionId);
    }
    // Runs on its own after this coroutine ends.
    detach(ref().container().read(chatStreamProvider.notifier()).send(*sessionId, text, mentions),
           QStringLiteral("[ChatMutations]"));
    co_return ChatSendOutcome{true, {}};
}

// Gives the panel a new session when the one it shows no longer exists. An empty stillShown means
// there is no such condition.
QCoro::Task<> ChatMutations::replaceMissingPanelSession(QString sessionId, std::function<bool()> stillShown) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    ProviderContainer& container = ref().container();
    // The panel has moved on to another session, so there is nothing left to replace.
    if (container.read(aiPanelSessionIdProvider) != sessionId)
        co_return;
    auto& replacement = container.read(panelSessionReplacementProvider.notifier());
    if (replacement.state().status == PanelSessionReplacement::Status::replacing)
        co_return;
    // Published before the wait, so a second call made while the session is being created sees
    // "replacing" and returns instead of creating another.
    replacement.setState({PanelSessionReplacement::Status::replacing, sessionId, {}});
    std::exception_ptr failure;
    std::optional<ChatSession> session;
    try {
        auto creating = createSession();
        session = co_await creating;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    ProviderContainer& after = ref().container();
    // Read anew after the wait instead of reusing the reference taken before it.
    auto& state = after.read(panelSessionReplacementProvider.notifier());
    if (failure) {
        // Keeps the missing id with the message, because retryPanelSessionReplacement takes it
        // from here.
        state.setState({PanelSessionReplacement::Status::failed, sessionId, AppFailure::from(failure).message()});
        co_return;
    }
    // Clears the status whether or not the panel switches over.
    state.setState({});
    // Switches only if the caller still wants it and the panel still points at the missing
    // session. Otherwise the new session simply stays in the session list, where createSession put
    // it.
    if ((!stillShown || stillShown()) && after.read(aiPanelSessionIdProvider) == sessionId)
        after.read(aiPanelSessionIdProvider.notifier()).setState(session->id());
}

QCoro::Task<> ChatMutations::retryPanelSessionReplacement(std::function<bool()> stillShown) {
    auto self = shared_from_this();
    if (!mounted())
        co_return;
    // Copied by value, since the call below overwrites the provider's state while the id from it
    // is still in use.
    const PanelSessionReplacement current = ref().container().read(panelSessionReplacementProvider);
    if (current.status != PanelSessionReplacement::Status::failed)
        co_return;
    // Goes through the same checks as a first attempt, so a retry does nothing once the panel
    // shows another session.
    auto replacing = replaceMissingPanelSession(current.missingSessionId, std::move(stillShown));
    co_await replacing;
}

extern const NotifierProvider<ChatMutations> chatMutationsProvider =
    NotifierProvider<ChatMutations>(ProviderOptions{.name = "chatMutationsProvider"});

// Not a coroutine itself: it passes on the notifier's task, which keeps its notifier alive.
QCoro::Task<ChatSendOutcome> sendChatMessage(ProviderContainer& container, QString text, QList<MentionToken> mentions) {
    return container.read(chatMutationsProvider.notifier()).sendChatMessage(std::move(text), std::move(mentions));
}

// Remembers just the latest id in the caller's variable. The sequence A, A, B, A gives true,
// false, true, true.
bool takeMissingSessionOnce(QString& lastHandled, const QString& sessionId) {
    if (lastHandled == sessionId)
        return false;
    lastHandled = sessionId;
    return true;
}

// Counts full 24-hour spans, not calendar days: 9 hours ago is "Today" even across midnight, and
// 30 hours ago is "Yesterday". Six days gives "6 days ago"; from seven on the date is shown.
QString chatSessionDateLabel(const DateTime& updatedAt, const DateTime& now) {
    // The product is 86,400,000,000, too large for 32 bits, so the first factor is a long long.
    constexpr std::int64_t microsecondsPerDay = 24LL * 60 * 60 * 1'000'000;
    const std::int64_t elapsed = now.microsecondsSinceEpoch() - updatedAt.microsecondsSinceEpoch();
    // A time ahead of this machine's clock (skew) is today, not a negative number of days.
    const std::int64_t days = elapsed <= 0 ? 0 : elapsed / microsecondsPerDay;
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days < 7)
        return QStringLiteral("%1 days ago").arg(days);
    const Date date = updatedAt.date();
    // Day, month and year without leading zeros, such as 5/3/2024 for the fifth of March.
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

} // namespace korvella
