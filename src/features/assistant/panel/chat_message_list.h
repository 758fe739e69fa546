#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/chat.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

class AgentStepsSummary;
class AnimationController;
class ChatMessageBubble;
class RouteNavigator;
class ToolApprovalPrompt;
class ProviderContainer;
class ThinkingIndicator;
class VirtualListView;
template <class Item> class KeyedRowsModel;
struct ChatListItem;

// What the list asks of its owner: fetch again, replace a session the server no longer has, answer the pending
// approval, run a failed tool again, and send a prompt chosen in the empty state.
struct ChatMessageListActions {
    std::function<void()> retry;
    std::function<void(const QString& sessionId)> replaceMissingSession;
    // The remembered decision: "always_allow", "always_deny" or none.
    std::function<void(bool approved, std::optional<QString> remember)> answerApproval;
    std::function<void(const QString& toolName, const QString& failure)> retryTool;
    std::function<void(const QString& prompt)> send;
    // Where the item cards of tool results open.
    RouteNavigator* navigator = nullptr;
};

// The tool calls of a saved assistant message, in the order of its `tool_calls` map; a missing name reads "unknown".
QList<ToolCallState> savedToolCalls(const ChatMessage& message);

// One row of the list: a saved message (its steps and its bubble) or the reply streaming in.
class ChatMessageRow : public QWidget {
    Q_OBJECT
public:
    ChatMessageRow(ProviderContainer& container, QWidget* parent = nullptr);
    void showMessage(const ChatMessage& message, bool streamingNow, const ChatMessageListActions* actions);
    void showStream(const ChatStreamState& state, const QString& sessionId, const ChatMessageListActions* actions);
    ChatMessageBubble* bubble() const { return m_bubble; }
    AgentStepsSummary* steps() const { return m_steps; }
    ToolApprovalPrompt* approval() const { return m_approval; }
    ThinkingIndicator* thinking() const { return m_thinking; }

private:
    void setSteps(const QList<ToolCallState>& calls, std::function<std::function<void()>(const ToolCallState&)> retry,
                  const ChatMessageListActions* actions);
    void setBubble(const ChatMessage* message, const QString& content, bool fromUser, bool streaming, bool incomplete);
    ProviderContainer& m_container;
    QVBoxLayout* m_column;
    AgentStepsSummary* m_steps = nullptr;
    ToolApprovalPrompt* m_approval = nullptr;
    ChatMessageBubble* m_bubble = nullptr;
    ThinkingIndicator* m_thinking = nullptr;
    QString m_stepsOf;
};

// The chat of a session: loading, a replaced missing session, "Connection issue" with "Retry", the empty state,
// or the saved messages with the reply streaming in below them.
class ChatMessageList : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, connectionIssue, empty, messages };

    ChatMessageList(ProviderContainer& container, QString sessionId, QString location, ChatMessageListActions actions,
                    QWidget* parent = nullptr);
    ~ChatMessageList() override;

    void setMessages(const AsyncValue<QList<ChatMessage>>& messages);
    void setStream(const ChatStreamState& state);
    // Tells the list that replacing its missing session failed: it offers "Retry" instead of waiting for ever.
    void setReplacementFailed(bool failed);

    Shown shown() const { return m_shown; }
    const QString& sessionId() const { return m_sessionId; }
    VirtualListView* list() const { return m_list; }
    // "Retry" of the connection issue, once it has been shown.
    QWidget* retryButton() const { return m_retry; }
    int rowCount() const;
    ChatMessageRow* rowWidget(int row) const;
    // Eases the list to its end over 300 ms (at once under reduced motion).
    void scrollToEnd();
    // Follows the session's messages, the reply stream and the replacement of a missing session.
    void watchState();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void showForm(Shown shown);
    QWidget* makeIssueForm();

    ProviderContainer& m_container;
    QString m_sessionId;
    QString m_location;
    ChatMessageListActions m_actions;
    AsyncValue<QList<ChatMessage>> m_messages;
    ChatStreamState m_stream;
    bool m_replacementFailed = false;
    std::optional<QString> m_replacedFor;
    Shown m_shown = Shown::loading;
    QWidget* m_loading = nullptr;
    QWidget* m_issue = nullptr;
    QWidget* m_retry = nullptr;
    QPointer<QWidget> m_empty;
    VirtualListView* m_list = nullptr;
    KeyedRowsModel<ChatListItem>* m_model = nullptr;
    AnimationController* m_scroll = nullptr;
    double m_scrollFrom = 0;
    Subscription m_messagesSub;
    Subscription m_streamSub;
    Subscription m_replacementSub;
};

} // namespace korvella
