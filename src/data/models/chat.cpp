/*
 * Turns chat stream events from JSON into typed records, judges how a tool call ended, and keeps
 * the stream's state as immutable snapshots. An event's "type" word picks the record that reads
 * the whole object, and that record then supplies the event's text and hash. The status of a tool
 * call is settled by testing for failure, then completion, then success. A state change copies the
 * shared fields into a new snapshot, so holders of an older one keep their values.
 */
#include "data/models/chat.h"

#include "core/json/json.h"
#include "core/json/number_text.h"
#include "data/models/record_codec.h"

#include <string>

namespace korvella {

KORVELLA_RECORD_DEFINE(ChatSession, KORVELLA_CHAT_SESSION_FIELDS);
KORVELLA_RECORD_DEFINE(ChatMessage, KORVELLA_CHAT_MESSAGE_FIELDS);
KORVELLA_RECORD_DEFINE(ToolCallState, KORVELLA_TOOL_CALL_STATE_FIELDS);
KORVELLA_RECORD_DEFINE(PendingToolApproval, KORVELLA_PENDING_TOOL_APPROVAL_FIELDS);
KORVELLA_RECORD_DEFINE(ChatMessageSavedEvent, KORVELLA_CHAT_MESSAGE_SAVED_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatToolCallStartEvent, KORVELLA_CHAT_TOOL_CALL_START_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatToolApprovalRequiredEvent, KORVELLA_CHAT_TOOL_APPROVAL_REQUIRED_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatToolCallResultEvent, KORVELLA_CHAT_TOOL_CALL_RESULT_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatContentDeltaEvent, KORVELLA_CHAT_CONTENT_DELTA_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatMessageCompleteEvent, KORVELLA_CHAT_MESSAGE_COMPLETE_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatErrorEvent, KORVELLA_CHAT_ERROR_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatSessionInfoEvent, KORVELLA_CHAT_SESSION_INFO_EVENT_FIELDS);
KORVELLA_RECORD_DEFINE(ChatPersonaDetectedEvent, KORVELLA_CHAT_PERSONA_DETECTED_EVENT_FIELDS);

// Gives an empty string when there is no result, the result is not an object, or "result_type" is
// missing or not a string, so callers can compare without checking the shape.
QString toolResultType(const std::optional<Json>& result) {
    if (!result || !result->is_object())
        return {};
    const auto it = result->find("result_type");
    if (it == result->end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Empty covers both a missing "success" and one that is not a boolean; the text "true" does not
// count as true.
std::optional<bool> toolResultSuccess(const std::optional<Json>& result) {
    if (!result || !result->is_object())
        return std::nullopt;
    const auto it = result->find("success");
    if (it == result->end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

namespace {
// Tests presence alone, whatever the value's type, which tells a missing member apart from an
// unusable one; toolResultSuccess merges the two.
bool chatResultHasSuccessMember(const Json& result) {
    return result.is_object() && result.contains("success");
}
bool chatResultIsErrorType(const std::optional<Json>& result) {
    return toolResultType(result) == QLatin1String("error");
}
} // namespace

// An error on the call outweighs its result. Without a result, completion alone decides; with one,
// an "error" type fails it, and a result that has no "success" member counts as success.
bool toolCallIsSuccess(const ToolCallState& call) {
    if (call.error())
        return false;
    if (!call.result())
        return call.isComplete();
    if (chatResultIsErrorType(call.result()))
        return false;
    if (!chatResultHasSuccessMember(*call.result()))
        return true;
    // An empty optional is unequal to true, so a "success" of null or "yes" does not pass.
    return toolResultSuccess(call.result()) == true;
}

// Not the plain opposite of toolCallIsSuccess: a call still waiting for its result is neither.
bool toolCallIsFailure(const ToolCallState& call) {
    if (call.error())
        return true;
    if (!call.result())
        return false;
    if (chatResultIsErrorType(call.result()))
        return true;
    // Only an explicit false fails here, since an empty optional is unequal to false too.
    return toolResultSuccess(call.result()) == false;
}

// Failure is tested first, so a call with an error shows as failed even before it is complete. A
// complete call whose result is {"success": null} passes neither test and shows as running.
ToolCallStatus toolCallStatus(const ToolCallState& call) {
    if (toolCallIsFailure(call))
        return ToolCallStatus::failed;
    if (!call.isComplete())
        return ToolCallStatus::running;
    return toolCallIsSuccess(call) ? ToolCallStatus::success : ToolCallStatus::running;
}

ChatStreamEvent ChatStreamEvent::fromJson(JsonValue value) {
    if (!value.isObject())
        throw TypeError(std::string("expected object, got ") + JsonValue::kindName(value.kind()));
    const JsonObject object = value.asObject();
    const JsonValue type = object["type"];
    if (!type.isString()) {
        TypeError error(std::string("expected string, got ") + JsonValue::kindName(type.kind()));
        // Adds the key so that the error points at "type" and not at the whole event.
        error.prependKey("type");
        throw error;
    }
    const std::string_view name = type.asStringView();
    const auto kind = fromWire<ChatStreamEventKind>(name);
    // A wrong shape raises TypeError, while a well-formed event with an unknown word raises
    // FormatError, so callers can tell the two apart.
    if (!kind)
        throw FormatError("Unknown event type: " + std::string(name), std::string(name));
    switch (*kind) {
    case ChatStreamEventKind::messageSaved:
        return ChatStreamEvent(ChatMessageSavedEvent::fromJson(value));
    case ChatStreamEventKind::toolCallStart:
        return ChatStreamEvent(ChatToolCallStartEvent::fromJson(value));
    case ChatStreamEventKind::toolApprovalRequired:
        return ChatStreamEvent(ChatToolApprovalRequiredEvent::fromJson(value));
    case ChatStreamEventKind::toolCallResult:
        return ChatStreamEvent(ChatToolCallResultEvent::fromJson(value));
    case ChatStreamEventKind::contentDelta:
        return ChatStreamEvent(ChatContentDeltaEvent::fromJson(value));
    case ChatStreamEventKind::messageComplete:
        return ChatStreamEvent(ChatMessageCompleteEvent::fromJson(value));
    case ChatStreamEventKind::error:
        return ChatStreamEvent(ChatErrorEvent::fromJson(value));
    case ChatStreamEventKind::sessionInfo:
        return ChatStreamEvent(ChatSessionInfoEvent::fromJson(value));
    case ChatStreamEventKind::personaDetected:
        return ChatStreamEvent(ChatPersonaDetectedEvent::fromJson(value));
    }
    // Reached only if the kind matches none of the cases above; it keeps the function from ending
    // without a value.
    throw FormatError("Unknown event type: " + std::string(name), std::string(name));
}

ChatStreamEvent ChatStreamEvent::fromJsonText(std::string_view text) {
    return readJsonText(text, [](JsonValue v) { return fromJson(v); });
}

QString ChatStreamEvent::toString() const {
    // The record's own text form, renamed: "ChatToolCallStartEvent(id: …)" → "ChatStreamEvent.toolCallStart(id: …)".
    std::string record;
    std::visit([&](const auto& event) { event.appendText(record); }, m_value);
    std::string out = "ChatStreamEvent.";
    out += enumValueName(kind());
    // Keeps everything from the first parenthesis on. The record's text must contain one, or
    // substr throws std::out_of_range.
    out += record.substr(record.find('('));
    return QString::fromStdString(out);
}

// Hashes the held record alone; the event's kind is not mixed in.
std::size_t ChatStreamEvent::hashCode() const {
    return std::visit([](const auto& event) { return event.hashCode(); }, m_value);
}

// Allocates even for the default state, because copyWith and toString dereference `m_fields`
// without a check.
ChatStreamState::ChatStreamState()
    : m_fields(std::make_shared<const Fields>()) {}

ChatStreamState::ChatStreamState(Fields fields)
    : m_fields(std::make_shared<const Fields>(std::move(fields))) {}

ChatStreamState ChatStreamState::copyWith(const Changes& changes) const {
    Fields fields = *m_fields;
    if (changes.isStreaming)
        fields.isStreaming = *changes.isStreaming;
    if (changes.content)
        fields.content = *changes.content;
    if (changes.toolCalls)
        fields.toolCalls = *changes.toolCalls;
    // An empty approval or error in the changes means "keep the old one", so the optional is
    // copied only when set.
    if (changes.pendingApproval)
        fields.pendingApproval = changes.pendingApproval;
    if (changes.error)
        fields.error = changes.error;
    // Comes last so that clearing wins when the same change also carries a new approval.
    if (changes.clearPendingApproval)
        fields.pendingApproval.reset();
    return ChatStreamState(std::move(fields));
}

QString ChatStreamState::toString() const {
    std::string out = "ChatStreamState(isStreaming: ";
    out += m_fields->isStreaming ? "true" : "false";
    out += ", content: ";
    record_detail::appendSizeText(out, m_fields->content);
    out += ", toolCalls: ";
    // Tool calls appear as a count and the approval as its id, which keeps the text short.
    appendInteger(out, m_fields->toolCalls.size());
    out += ", pendingApproval: ";
    if (m_fields->pendingApproval)
        codec_detail::appendUtf8(out, m_fields->pendingApproval->id());
    else
        out += "null";
    out += ", error: ";
    record_detail::appendSizeText(out, m_fields->error);
    out += ')';
    return QString::fromStdString(out);
}

} // namespace korvella
