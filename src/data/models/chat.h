#pragma once
// The assistant's chat: sessions, messages, tool calls, the reply stream's events and the state of
// a reply while it streams. Text forms are used in logs, so they carry ids, names and sizes, never
// what the user or the assistant wrote.

#include "core/json/json_fwd.h"
#include "core/time/date_time.h"
#include "data/models/enum_traits.h"
#include "data/models/enumerations.h" // ChatRole
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace korvella {

enum class ToolCallStatus { running, success, failed };
template <> struct EnumTraits<ToolCallStatus> {
    static constexpr std::string_view typeName = "ToolCallStatus";
    static constexpr std::array<std::string_view, 3> names{"running", "success", "failed"};
};

// What an item card of the assistant opens; `calendar` opens the calendar.
enum class ChatEntityKind { task, note, person, project, area, goal, calendar };
template <> struct EnumTraits<ChatEntityKind> {
    static constexpr std::string_view typeName = "ChatEntityKind";
    static constexpr std::array<std::string_view, 7> names{"task", "note", "person",  "project",
                                                           "area", "goal", "calendar"};
    static constexpr std::array<std::string_view, 7> wire{"task", "note", "person",  "project",
                                                          "area", "goal", "calendar"};
};

#define KORVELLA_CHAT_SESSION_FIELDS(F)                                                                                \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, userId, "user_id", Required, )                                                                          \
    F(std::optional<QString>, title, "title", Nullable | SizeInText, )                                                 \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )

// One conversation with the assistant; untitled until the server names it by its first message.
KORVELLA_RECORD(ChatSession, KORVELLA_CHAT_SESSION_FIELDS);

// `toolCalls` is keyed by tool-call id in the server's order, each value {name, result, error}.
// `isIncomplete` is the client's own mark on a reply that was cut before it completed; it never
// travels to the server.
#define KORVELLA_CHAT_MESSAGE_FIELDS(F)                                                                                \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, sessionId, "session_id", Required, )                                                                    \
    F(QString, userId, "user_id", Required, )                                                                          \
    F(ChatRole, role, "role", Required, = ChatRole::user)                                                              \
    F(QString, content, "content", Required | SizeInText, )                                                            \
    F(std::optional<Json>, toolCalls, "tool_calls", Nullable | SizeInText, )                                           \
    F(std::optional<QString>, toolCallId, "tool_call_id", Nullable, )                                                  \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(bool, isIncomplete, "client_incomplete", Defaulted | NotWritten | HiddenInText, = false)

KORVELLA_RECORD(ChatMessage, KORVELLA_CHAT_MESSAGE_FIELDS);

#define KORVELLA_TOOL_CALL_STATE_FIELDS(F)                                                                             \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(bool, isComplete, "is_complete", Defaulted, = false)                                                             \
    F(std::optional<Json>, result, "result", Nullable | SizeInText, )                                                  \
    F(std::optional<QString>, error, "error", Nullable | SizeInText, )

// What the client knows of one tool call during a reply.
KORVELLA_RECORD(ToolCallState, KORVELLA_TOOL_CALL_STATE_FIELDS);

// Derived values of a tool call. A result whose `result_type` is "error" counts as failed even
// without `success: false`, so an error never shows as a success.
bool toolCallIsSuccess(const ToolCallState& call);
bool toolCallIsFailure(const ToolCallState& call);
ToolCallStatus toolCallStatus(const ToolCallState& call);

// Reads `result_type` of a result object; empty when absent or not a string.
QString toolResultType(const std::optional<Json>& result);
// `success` of a result object: true or false when it is a bool, none otherwise.
std::optional<bool> toolResultSuccess(const std::optional<Json>& result);

#define KORVELLA_PENDING_TOOL_APPROVAL_FIELDS(F)                                                                       \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<Json>, arguments, "arguments", Nullable | SizeInText, )                                            \
    F(bool, responded, "responded", Defaulted, = false)

// The tool call that waits for the user's answer; `responded` once the user answered.
KORVELLA_RECORD(PendingToolApproval, KORVELLA_PENDING_TOOL_APPROVAL_FIELDS);

// The reply stream's events, one record a variant (the JSON member `type` names it).
#define KORVELLA_CHAT_MESSAGE_SAVED_EVENT_FIELDS(F) F(QString, id, "id", Required, )
KORVELLA_RECORD(ChatMessageSavedEvent, KORVELLA_CHAT_MESSAGE_SAVED_EVENT_FIELDS);

#define KORVELLA_CHAT_TOOL_CALL_START_EVENT_FIELDS(F)                                                                  \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )
KORVELLA_RECORD(ChatToolCallStartEvent, KORVELLA_CHAT_TOOL_CALL_START_EVENT_FIELDS);

#define KORVELLA_CHAT_TOOL_APPROVAL_REQUIRED_EVENT_FIELDS(F)                                                           \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<Json>, arguments, "arguments", Nullable | SizeInText, )
KORVELLA_RECORD(ChatToolApprovalRequiredEvent, KORVELLA_CHAT_TOOL_APPROVAL_REQUIRED_EVENT_FIELDS);

#define KORVELLA_CHAT_TOOL_CALL_RESULT_EVENT_FIELDS(F)                                                                 \
    F(QString, id, "id", Required, )                                                                                   \
    F(std::optional<Json>, result, "result", Nullable | SizeInText, )                                                  \
    F(std::optional<QString>, error, "error", Nullable | SizeInText, )
KORVELLA_RECORD(ChatToolCallResultEvent, KORVELLA_CHAT_TOOL_CALL_RESULT_EVENT_FIELDS);

#define KORVELLA_CHAT_CONTENT_DELTA_EVENT_FIELDS(F) F(QString, content, "content", Required | SizeInText, )
KORVELLA_RECORD(ChatContentDeltaEvent, KORVELLA_CHAT_CONTENT_DELTA_EVENT_FIELDS);

#define KORVELLA_CHAT_MESSAGE_COMPLETE_EVENT_FIELDS(F) F(QString, id, "id", Required, )
KORVELLA_RECORD(ChatMessageCompleteEvent, KORVELLA_CHAT_MESSAGE_COMPLETE_EVENT_FIELDS);

#define KORVELLA_CHAT_ERROR_EVENT_FIELDS(F) F(QString, message, "message", Required | SizeInText, )
KORVELLA_RECORD(ChatErrorEvent, KORVELLA_CHAT_ERROR_EVENT_FIELDS);

#define KORVELLA_CHAT_SESSION_INFO_EVENT_FIELDS(F) F(QString, sessionId, "session_id", Required, )
KORVELLA_RECORD(ChatSessionInfoEvent, KORVELLA_CHAT_SESSION_INFO_EVENT_FIELDS);

#define KORVELLA_CHAT_PERSONA_DETECTED_EVENT_FIELDS(F)                                                                 \
    F(QString, name, "name", Required, )                                                                               \
    F(QString, slug, "slug", Required, )                                                                               \
    F(double, confidence, "confidence", Defaulted, = 0.0)
KORVELLA_RECORD(ChatPersonaDetectedEvent, KORVELLA_CHAT_PERSONA_DETECTED_EVENT_FIELDS);

enum class ChatStreamEventKind {
    messageSaved,
    toolCallStart,
    toolApprovalRequired,
    toolCallResult,
    contentDelta,
    messageComplete,
    error,
    sessionInfo,
    personaDetected,
};
template <> struct EnumTraits<ChatStreamEventKind> {
    static constexpr std::string_view typeName = "ChatStreamEventKind";
    static constexpr std::array<std::string_view, 9> names{"messageSaved",   "toolCallStart", "toolApprovalRequired",
                                                           "toolCallResult", "contentDelta",  "messageComplete",
                                                           "error",          "sessionInfo",   "personaDetected"};
    static constexpr std::array<std::string_view, 9> wire{
        "message_saved",    "tool_call_start", "tool_approval_required", "tool_call_result", "content_delta",
        "message_complete", "error",           "session_info",           "persona_detected"};
};

// One event of the reply stream: a value, equal to another of the same variant with equal fields.
class ChatStreamEvent {
public:
    // The variants in the order of ChatStreamEventKind.
    using Variant = std::variant<ChatMessageSavedEvent, ChatToolCallStartEvent, ChatToolApprovalRequiredEvent,
                                 ChatToolCallResultEvent, ChatContentDeltaEvent, ChatMessageCompleteEvent,
                                 ChatErrorEvent, ChatSessionInfoEvent, ChatPersonaDetectedEvent>;

    ChatStreamEvent(Variant value)
        : m_value(std::move(value)) {}

    ChatStreamEventKind kind() const { return static_cast<ChatStreamEventKind>(m_value.index()); }
    const Variant& value() const { return m_value; }
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }

    // Reads an event object. An unknown `type` fails with a FormatError "Unknown event type: <type>";
    // a missing `type` or a member of the wrong type fails with a TypeError.
    static ChatStreamEvent fromJson(JsonValue value);
    static ChatStreamEvent fromJsonText(std::string_view text);

    // "ChatStreamEvent.contentDelta(content: <5 chars>)".
    QString toString() const;
    std::size_t hashCode() const;

    friend bool operator==(const ChatStreamEvent& a, const ChatStreamEvent& b) { return a.m_value == b.m_value; }

private:
    Variant m_value;
};

// The reply in progress. Compared by identity: every change builds a new state, so a listener
// sees each one even when the fields happen to be equal.
class ChatStreamState {
public:
    struct Fields {
        bool isStreaming = false;
        QString content;
        QList<ToolCallState> toolCalls;
        std::optional<PendingToolApproval> pendingApproval;
        std::optional<QString> error;
    };
    // A copy's new values; an argument left out keeps the current value.
    struct Changes {
        std::optional<bool> isStreaming;
        std::optional<QString> content;
        std::optional<QList<ToolCallState>> toolCalls;
        std::optional<PendingToolApproval> pendingApproval;
        std::optional<QString> error;
        bool clearPendingApproval = false; // empties pendingApproval whatever else is passed
    };

    // The idle state: not streaming, no content, no tool calls, nothing pending, no error.
    ChatStreamState();
    explicit ChatStreamState(Fields fields);

    bool isStreaming() const { return m_fields->isStreaming; }
    const QString& content() const { return m_fields->content; }
    const QList<ToolCallState>& toolCalls() const { return m_fields->toolCalls; }
    const std::optional<PendingToolApproval>& pendingApproval() const { return m_fields->pendingApproval; }
    const std::optional<QString>& error() const { return m_fields->error; }
    const Fields& fields() const { return *m_fields; }

    ChatStreamState copyWith(const Changes& changes) const;
    // "ChatStreamState(isStreaming: true, content: <12 chars>, toolCalls: 1, pendingApproval: tc1, error: null)".
    QString toString() const;

    friend bool operator==(const ChatStreamState& a, const ChatStreamState& b) { return a.m_fields == b.m_fields; }

private:
    std::shared_ptr<const Fields> m_fields;
};

} // namespace korvella
