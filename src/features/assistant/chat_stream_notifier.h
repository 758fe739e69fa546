#pragma once

#include "core/async/request_scope.h"
#include "core/async/timer.h"
#include "core/json/json_fwd.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/chat.h"
#include "data/text/mention_markup.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace korvella {

// The timers of the reply's time-out between events; tests put ManualTimers here.
extern const Provider<TimerFactory*> chatStreamTimersProvider;
// "Now" of the messages the client makes (temporary ids, times); tests fix it.
extern const Provider<const Clock*> chatClockProvider;

// Runs one exchange with the assistant at a time, for the whole application: shows the user's message at
// once, applies the reply's events to the state, turns the finished reply into a message, refreshes what a
// tool changed and answers approvals. Owns the reply's request: abort() (sign-out, quit) ends it, and events
// that arrive after an abort or a new build are dropped.
class ChatStreamNotifier : public Notifier<ChatStreamState> {
public:
    // No event for this long while waiting for one ends the reply; handling an event does not count.
    static constexpr std::chrono::seconds eventTimeout{180};

    ChatStreamState build(Ref& ref) override;

    // Starts an exchange and completes when the reply ended; ignored while a reply streams. Never throws.
    QCoro::Task<> send(QString sessionId, QString text, QList<MentionToken> mentions = {});
    // Answers the pending approval (remember "always_allow", "always_deny" or none). A 404 leaves it
    // answered; any other failure puts it back unanswered.
    QCoro::Task<> respondToApproval(QString sessionId, bool approved, std::optional<QString> remember = std::nullopt);
    // Asks the assistant to try a failed tool again (ignored while a reply streams).
    QCoro::Task<> retryFailedTool(QString sessionId, QString toolName, std::optional<QString> error = std::nullopt);
    // A reply that stops with an error (the server's, a time-out, a cut connection) leaves `error` set for the
    // banner; what arrived of it is then already in the session's messages, as an assistant message with
    // `isIncomplete` set (a client-only id), so the state carries no content or tool calls of its own.
    // Back to the idle state (the error banner's close).
    void dismiss();
    // Ends the reply in progress: its request is aborted and nothing of it is applied any more.
    void abort();

    // The text retryFailedTool sends.
    static QString retryMessage(const QString& toolName, const std::optional<QString>& error);

private:
    QCoro::Task<> runExchange(QString sessionId, QString text, QList<MentionToken> mentions, std::uint64_t generation);
    QCoro::Task<> handleEvent(ChatStreamEvent event, QString sessionId, std::uint64_t generation);
    QCoro::Task<> handleToolResult(ChatToolCallResultEvent event, std::uint64_t generation);
    void completeReply(const QString& messageId, const QString& sessionId);
    void stopWithError(const QString& error, const QString& sessionId);
    // The complete calls as a message's tool-call map {id: {name, result, error}}; none when empty.
    static std::optional<Json> toolCallMap(const QList<ToolCallState>& calls);
    QCoro::Task<> refreshAfterTool(QString resultType);
    void cancelReply();
    bool current(std::uint64_t generation) const { return mounted() && generation == m_generation; }

    std::optional<QString> m_pendingUserMessageId;
    std::uint64_t m_generation = 0;
    RequestScope m_replyScope{QStringLiteral("the reply was abandoned")};
};

// Lives for the whole run; user-scoped (sign-out brings back the idle state and aborts the reply).
extern const NotifierProvider<ChatStreamNotifier> chatStreamProvider;

// "Connection lost. The response may be incomplete."
QString chatConnectionLostText();

// Reopening a session whose list holds a reply the connection cut short reads its messages again, so it shows
// what the server kept of that reply instead of the part that arrived; nothing while a reply streams or when the
// session's list is not loaded.
void refreshCutSession(ProviderContainer& container, const QString& sessionId);

} // namespace korvella
