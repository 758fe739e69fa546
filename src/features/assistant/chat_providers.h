#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/time/date_time.h"
#include "data/models/chat.h"
#include "data/repositories/chat_repository.h"
#include "data/text/mention_markup.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class ProviderContainer;

// The chat repository over the main client, the entity cache and the connectivity service.
extern const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider;

// The chat sessions in the server's order, sessions created here first. Lives for the whole run; user-scoped.
class ChatSessionsNotifier : public AsyncNotifier<QList<ChatSession>> {
public:
    QCoro::Task<QList<ChatSession>> build(Ref& ref) override;

    // Loading, then the data or the error of a new getSessions; never throws.
    QCoro::Task<> refresh();
    // The new session first, then the current list (none loaded: empty).
    void addSession(const ChatSession& session);
    // The current list without the sessions of that id.
    void removeSession(const QString& sessionId);
};
extern const AsyncNotifierProvider<ChatSessionsNotifier> chatSessionsProvider;

// The messages of one session in the server's order, messages added here at the end. Disposed when nothing
// watches or listens to it; the stream notifier listens while a reply streams.
class ChatMessagesNotifier : public AsyncNotifier<QList<ChatMessage>> {
public:
    explicit ChatMessagesNotifier(QString sessionId)
        : m_sessionId(std::move(sessionId)) {}
    QCoro::Task<QList<ChatMessage>> build(Ref& ref) override;

    const QString& sessionId() const { return m_sessionId; }
    // The current list (none loaded: empty) with the message appended.
    void addMessage(const ChatMessage& message);
    // Every message of that id replaced; the list is published again even when none matches.
    void replaceMessage(const QString& messageId, const ChatMessage& message);
    // Loading, then the data or the error of a new getMessages; never throws.
    QCoro::Task<> refresh();
    // The current list, or an empty one.
    QList<ChatMessage> currentList() const;

private:
    QString m_sessionId;
};
extern const ProviderFamily<AsyncNotifierProvider<ChatMessagesNotifier>, QString> chatMessagesProvider;

// The session the assistant panel shows; none: the next message starts a new session. User-scoped.
extern const StateProvider<std::optional<QString>> aiPanelSessionIdProvider;

// What the composer has typed and not sent, with the mentions inserted. User-scoped: another user never sees it.
struct ChatInputDraft {
    QString text;
    QList<MentionToken> mentions;
    bool isEmpty() const { return text.isEmpty() && mentions.isEmpty(); }
    friend bool operator==(const ChatInputDraft&, const ChatInputDraft&) = default;
};
class ChatInputDraftNotifier : public Notifier<ChatInputDraft> {
public:
    ChatInputDraft build(Ref&) override { return {}; }
    void setDraft(const QString& text, const QList<MentionToken>& mentions) { setState({text, mentions}); }
    void clear() { setState({}); }
};
extern const NotifierProvider<ChatInputDraftNotifier> chatInputDraftProvider;

// What sendChatMessage did. When `sent` is false nothing was sent: the text and mentions are back in
// chatInputDraftProvider (the composer puts them back into its field) and `error` says why, for a toast
// or an inline line.
struct ChatSendOutcome {
    bool sent = false;
    QString error;
};

// The panel's replacement of a session the server no longer has (a 404 on its messages). `failed` keeps the
// list from waiting forever: it shows "Connection issue" with "Retry" (retryPanelSessionReplacement).
struct PanelSessionReplacement {
    enum class Status { idle, replacing, failed };
    Status status = Status::idle;
    QString missingSessionId;
    QString error;
    friend bool operator==(const PanelSessionReplacement&, const PanelSessionReplacement&) = default;
};
extern const StateProvider<PanelSessionReplacement> panelSessionReplacementProvider;

// Session writes and the panel's send action.
class ChatMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // createSession of the repository, then first in the session list. A failure is logged
    // ("[ChatMutations] Failed to create session: …") and raised; the list is untouched.
    QCoro::Task<ChatSession> createSession();
    // Out of the list at once, then the DELETE; a failure refreshes the list and is raised. A delete queued
    // offline counts as done.
    QCoro::Task<> deleteSession(QString sessionId);
    // The history row's delete: as deleteSession, and a deleted selected session clears the panel's session.
    // A failure shows the error toast on `view` (while it is still shown) and is not raised.
    QCoro::Task<> deleteSessionFromRow(QString sessionId, bool wasSelected, QPointer<QWidget> view);
    // The panel's send: creates a session when the panel has none, then starts the reply without waiting for
    // it. Never throws; see ChatSendOutcome.
    QCoro::Task<ChatSendOutcome> sendChatMessage(QString text, QList<MentionToken> mentions = {});
    // After a 404 on the messages of `sessionId`: when it is the panel's session, a new session replaces it
    // (made the panel's only while `stillShown()` holds). Progress and failure in
    // panelSessionReplacementProvider.
    QCoro::Task<> replaceMissingPanelSession(QString sessionId, std::function<bool()> stillShown = {});
    // "Retry" of a failed replacement: tries the creation again.
    QCoro::Task<> retryPanelSessionReplacement(std::function<bool()> stillShown = {});
};
extern const NotifierProvider<ChatMutations> chatMutationsProvider;

// The panel's send action, in both presentations (ChatMutations::sendChatMessage).
QCoro::Task<ChatSendOutcome> sendChatMessage(ProviderContainer& container, QString text,
                                             QList<MentionToken> mentions = {});

// For a message list: true the first time it meets `sessionId` in a row (and remembers it in `lastHandled`),
// so one missing session is replaced once.
bool takeMissingSessionOnce(QString& lastHandled, const QString& sessionId);

// The history row's date: whole days from `updatedAt` to `now`; 0 (or a time ahead of now) "Today",
// 1 "Yesterday", under 7 "<n> days ago", else day/month/year of `updatedAt` in its own zone ("3/11/2026").
QString chatSessionDateLabel(const DateTime& updatedAt, const DateTime& now);

} // namespace korvella
