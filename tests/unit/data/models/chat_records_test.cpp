/*
 * Exercises the chat records that pass between JSON and typed values. A record that is read,
 * written and read again must equal the first, malformed input must raise the right error type,
 * and text forms must give sizes in place of content. Stream events are built from one JSON text
 * each, with the type member choosing the variant. Tool call and stream states are built from
 * field structs instead, and a copy leaves ungiven fields as they were.
 */
#include "core/json/json.h"
#include "core/json/read_error.h"
#include "data/models/action_permission.h"
#include "data/models/chat.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella {
namespace {

// A complete message that the tests below alter member by member. tc_b goes in before tc_a, so a
// map that sorts its keys would be noticed, and the content has 17 characters, the number the text
// form must show.
Json chatMessageJson() {
    Json json = Json::object();
    json["id"] = "m1";
    json["session_id"] = "s1";
    json["user_id"] = "u1";
    json["role"] = "assistant";
    json["content"] = "Your secret plans";
    json["tool_calls"] = Json::object();
    json["tool_calls"]["tc_b"] = {{"name", "create_task"}, {"result", nullptr}, {"error", nullptr}};
    json["tool_calls"]["tc_a"] = {{"name", "get_tasks"}, {"result", nullptr}, {"error", nullptr}};
    json["tool_call_id"] = nullptr;
    json["created_at"] = "2026-03-01T10:00:00Z";
    return json;
}

TEST(ChatRecords, ASessionWithoutTitleReadsUntitledAndWritesNull) {
    Json json = {{"id", "s1"},
                 {"user_id", "u1"},
                 {"created_at", "2026-03-01T10:00:00Z"},
                 {"updated_at", "2026-03-02T10:00:00Z"}};
    const ChatSession session = ChatSession::fromJson(json);
    EXPECT_FALSE(session.title().has_value());
    // The key is written even without a title, as null rather than left out, and reading that null
    // gives an equal session.
    const Json written = session.toJson();
    ASSERT_TRUE(written.contains("title"));
    EXPECT_TRUE(written["title"].is_null());
    EXPECT_EQ(ChatSession::fromJson(written), session);
}

// Two orders are checked: the tool calls as they arrived, and the message's own keys in a fixed
// sequence. The keys are collected into lists because comparing lists also compares their order.
TEST(ChatRecords, AMessageKeepsToolCallsInServerOrderAndWritesItsKeysInOrder) {
    const ChatMessage message = ChatMessage::fromJson(chatMessageJson());
    ASSERT_TRUE(message.toolCalls().has_value());
    std::vector<std::string> ids;
    for (auto it = message.toolCalls()->begin(); it != message.toolCalls()->end(); ++it)
        ids.push_back(it.key());
    EXPECT_EQ(ids, (std::vector<std::string>{"tc_b", "tc_a"}));

    const Json written = message.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "session_id", "user_id", "role", "content", "tool_calls",
                                              "tool_call_id", "created_at"}));
    EXPECT_EQ(written["role"], "assistant");
    EXPECT_EQ(ChatMessage::fromJson(written), message);
}

// An absent tool_calls member reads as no value at all. For the role, null is refused in the same
// way as an unknown word, with ArgumentError and a message that lists the four roles.
TEST(ChatRecords, AMessageWithoutToolCallsHasNoMapAndAnUnknownRoleNamesTheSupportedValues) {
    Json json = chatMessageJson();
    json.erase("tool_calls");
    EXPECT_FALSE(ChatMessage::fromJson(json).toolCalls().has_value());

    for (const Json& role : {Json("moderator"), Json(nullptr)}) {
        json["role"] = role;
        try {
            ChatMessage::fromJson(json);
            ADD_FAILURE() << "role " << role.dump() << " read";
        } catch (const ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find("user, assistant, system, tool"), std::string::npos)
                << error.what();
        }
    }
}

// The mark is not written by toJson, yet it counts in equality, so a marked message differs from
// the one it was copied from.
TEST(ChatRecords, TheIncompleteMarkIsTheClientsOwn) {
    const ChatMessage cut = ChatMessage::fromJson(chatMessageJson()).copyWith({.isIncomplete = true});
    EXPECT_FALSE(cut.toJson().contains("client_incomplete"));
    EXPECT_NE(cut, ChatMessage::fromJson(chatMessageJson()));
}

// Sizes take the place of values: 17 chars for the content, 2 entries for the map of calls, 9
// chars for the error text "bad title". Names and ids stay readable.
TEST(ChatRecords, TextFormsNameIdsAndSizesButNeverTheContent) {
    const ChatMessage message = ChatMessage::fromJson(chatMessageJson());
    const QString text = message.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ChatMessage(id: m1, sessionId: s1, userId: u1, role: "
                                               "ChatRole.assistant, content: <17 chars>, toolCalls: {2 entries}")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));

    const ToolCallState call({.id = "tc1",
                              .name = "create_task",
                              .isComplete = true,
                              .result = Json{{"title", "Call the plumber"}},
                              .error = QStringLiteral("bad title")});
    EXPECT_EQ(call.toString(), QStringLiteral("ToolCallState(id: tc1, name: create_task, isComplete: true, "
                                              "result: {1 entries}, error: <9 chars>)"));

    const ChatStreamEvent delta = ChatStreamEvent::fromJsonText(R"({"type":"content_delta","content":"hello"})");
    EXPECT_EQ(delta.toString(), QStringLiteral("ChatStreamEvent.contentDelta(content: <5 chars>)"));
    const ChatStreamEvent start =
        ChatStreamEvent::fromJsonText(R"({"type":"tool_call_start","id":"tc1","name":"get_tasks"})");
    EXPECT_EQ(start.toString(), QStringLiteral("ChatStreamEvent.toolCallStart(id: tc1, name: get_tasks)"));
    EXPECT_EQ(toString(ChatEntityKind::calendar), QStringLiteral("ChatEntityKind.calendar"));
    EXPECT_EQ(toString(ToolCallStatus::failed), QStringLiteral("ToolCallStatus.failed"));
}

struct EventCase {
    const char* name;
    const char* json;
    ChatStreamEventKind kind;
};

TEST(ChatStreamEvents, EachTypeBuildsItsVariant) {
    // Two rows are edge cases: arguments may be null, and an empty content still builds a delta
    // event.
    const EventCase cases[] = {
        {"saved", R"({"type":"message_saved","id":"m1"})", ChatStreamEventKind::messageSaved},
        {"start", R"({"type":"tool_call_start","id":"t","name":"n"})", ChatStreamEventKind::toolCallStart},
        {"approval", R"({"type":"tool_approval_required","id":"t","name":"n","arguments":null})",
         ChatStreamEventKind::toolApprovalRequired},
        {"result", R"({"type":"tool_call_result","id":"t","result":{"success":true},"error":null})",
         ChatStreamEventKind::toolCallResult},
        {"delta", R"({"type":"content_delta","content":""})", ChatStreamEventKind::contentDelta},
        {"complete", R"({"type":"message_complete","id":"m2"})", ChatStreamEventKind::messageComplete},
        {"error", R"({"type":"error","message":"boom"})", ChatStreamEventKind::error},
        {"session", R"({"type":"session_info","session_id":"s1"})", ChatStreamEventKind::sessionInfo},
        {"persona", R"({"type":"persona_detected","name":"Coach","slug":"coach"})",
         ChatStreamEventKind::personaDetected},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatStreamEvent event = ChatStreamEvent::fromJsonText(c.json);
        EXPECT_EQ(event.kind(), c.kind);
        // Parsing the same text twice gives separate objects, so equality here must be by value.
        EXPECT_EQ(event, ChatStreamEvent::fromJsonText(c.json));
    }
    EXPECT_EQ(ChatStreamEvent::fromJsonText(R"({"type":"session_info","session_id":"s9"})")
                  .as<ChatSessionInfoEvent>()
                  ->sessionId(),
              QStringLiteral("s9"));
}

// Absent and null both give 0.0, and the JSON integer 1 is accepted as 1.0; a string is a
// TypeError, as a later test shows.
TEST(ChatStreamEvents, PersonaConfidenceIsARealAndDefaultsToZero) {
    const auto confidence = [](const char* json) {
        // The event is a temporary and as gives access to its variant, so the number must be read
        // before the statement ends.
        return ChatStreamEvent::fromJsonText(json).as<ChatPersonaDetectedEvent>()->confidence();
    };
    EXPECT_DOUBLE_EQ(confidence(R"({"type":"persona_detected","name":"a","slug":"b"})"), 0.0);
    EXPECT_DOUBLE_EQ(confidence(R"({"type":"persona_detected","name":"a","slug":"b","confidence":null})"), 0.0);
    EXPECT_DOUBLE_EQ(confidence(R"({"type":"persona_detected","name":"a","slug":"b","confidence":1})"), 1.0);
}

// Here a and b differ only in the order of x and y, while c has another value for y. Equal events
// must also give equal hash codes, or hash lookups would miss them.
TEST(ChatStreamEvents, ResultsCompareDeeplyRegardlessOfMemberOrder) {
    const auto a = ChatStreamEvent::fromJsonText(R"({"type":"tool_call_result","id":"t","result":{"x":1,"y":2}})");
    const auto b = ChatStreamEvent::fromJsonText(R"({"type":"tool_call_result","id":"t","result":{"y":2,"x":1}})");
    const auto c = ChatStreamEvent::fromJsonText(R"({"type":"tool_call_result","id":"t","result":{"y":3,"x":1}})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_NE(a, c);
    // The id is the same in both, so the kind itself must take part in the comparison.
    EXPECT_NE(ChatStreamEvent::fromJsonText(R"({"type":"message_saved","id":"m1"})"),
              ChatStreamEvent::fromJsonText(R"({"type":"message_complete","id":"m1"})"));
}

// An unknown type name is a FormatError, which carries the name in its message; a known type with
// absent or wrongly typed members is a TypeError.
TEST(ChatStreamEvents, BadEventsFailWithTheRightKindOfError) {
    try {
        ChatStreamEvent::fromJsonText(R"({"type":"thinking","id":"x"})");
        ADD_FAILURE() << "unknown type read";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Unknown event type: thinking");
    }
    // The type member is held to the same rule: leaving it out or giving a number is a TypeError
    // too. A list for arguments or a plain text for result also fails, although null is accepted
    // for arguments.
    const char* typeErrors[] = {
        R"({"id":"m1"})",
        R"({"type":7})",
        R"({"type":"message_saved"})",
        R"({"type":"tool_approval_required","id":"t","name":"n","arguments":[1]})",
        R"({"type":"tool_call_result","id":"t","result":"done"})",
        R"({"type":"persona_detected","name":"a","slug":"b","confidence":"high"})",
        R"({"type":"content_delta","content":5})",
    };
    for (const char* json : typeErrors)
        EXPECT_THROW(ChatStreamEvent::fromJsonText(json), TypeError) << json;
}

struct ToolCallCase {
    const char* name;
    bool complete;
    const char* result; // JSON text or nullptr
    const char* error;  // or nullptr
    bool success;
    bool failure;
    // Does not simply repeat the two flags: an unfinished call with a successful result still
    // counts as running.
    ToolCallStatus status;
};

// The order of precedence: an own error fails the call even while it runs, and a result_type of
// error fails it even beside success true. After that the success member decides, and without one
// a completed call succeeds. A success that is no bool makes neither predicate true, and the
// status stays running although the call is complete.
TEST(ToolCallStates, DerivedValuesFollowErrorResultAndSuccess) {
    const ToolCallCase cases[] = {
        {"running without anything", false, nullptr, nullptr, false, false, ToolCallStatus::running},
        {"complete without anything", true, nullptr, nullptr, true, false, ToolCallStatus::success},
        {"own error wins", true, R"({"success":true})", "boom", false, true, ToolCallStatus::failed},
        {"error while running", false, nullptr, "boom", false, true, ToolCallStatus::failed},
        {"result without success", true, R"({"count":2})", nullptr, true, false, ToolCallStatus::success},
        {"success true", true, R"({"success":true})", nullptr, true, false, ToolCallStatus::success},
        {"success false without own error", true, R"({"success":false})", nullptr, false, true, ToolCallStatus::failed},
        {"success not a bool", true, R"({"success":"yes"})", nullptr, false, false, ToolCallStatus::running},
        {"result before completion", false, R"({"success":true})", nullptr, true, false, ToolCallStatus::running},
        {"error result type without success", true, R"({"result_type":"error","error":"No such task"})", nullptr, false,
         true, ToolCallStatus::failed},
        {"error result type despite success", true, R"({"result_type":"error","success":true})", nullptr, false, true,
         ToolCallStatus::failed},
    };
    for (const ToolCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolCallState::Fields fields{.id = "tc", .name = "create_task", .isComplete = c.complete};
        if (c.result)
            fields.result = Json::parse(c.result);
        if (c.error)
            fields.error = QString::fromUtf8(c.error);
        const ToolCallState call(fields);
        EXPECT_EQ(toolCallIsSuccess(call), c.success);
        EXPECT_EQ(toolCallIsFailure(call), c.failure);
        EXPECT_EQ(toolCallStatus(call), c.status);
    }
}

// Two fresh states with the same fields are unequal, so a check on content must compare the
// getters one by one, as done below.
TEST(ChatStreamStates, CompareByIdentityAndCopyKeepsWhatIsNotGiven) {
    const ChatStreamState idle;
    EXPECT_FALSE(idle.isStreaming());
    EXPECT_NE(idle, ChatStreamState());
    EXPECT_EQ(idle, idle);

    const PendingToolApproval approval({.id = "tc1", .name = "create_task"});
    const ChatStreamState waiting =
        idle.copyWith({.isStreaming = true, .content = QStringLiteral("Hi"), .pendingApproval = approval});
    const ChatStreamState failed = waiting.copyWith({.error = QStringLiteral("boom")});
    EXPECT_TRUE(failed.isStreaming());
    EXPECT_EQ(failed.content(), QStringLiteral("Hi"));
    EXPECT_EQ(failed.pendingApproval(), approval);
    EXPECT_EQ(failed.error(), QStringLiteral("boom"));

    const PendingToolApproval other({.id = "tc2", .name = "create_note"});
    // An ungiven field means keep, so removing the approval takes a flag of its own. The flag wins
    // even over a new approval passed in the same call.
    const ChatStreamState cleared = failed.copyWith({.pendingApproval = other, .clearPendingApproval = true});
    EXPECT_FALSE(cleared.pendingApproval().has_value());
    EXPECT_EQ(cleared.error(), QStringLiteral("boom"));
}

// An unknown word falls back to ask, so it neither allows nor denies. The fallback covers words
// only: an absent permission or a number raises ReadError, and so does an absent action_type.
TEST(ActionPermissions, AnyLevelButTheTwoAlwaysReadsAsAsk) {
    const struct {
        const char* permission;
        ActionPermissionLevel level;
    } cases[] = {{"always_allow", ActionPermissionLevel::alwaysAllow},
                 {"always_deny", ActionPermissionLevel::alwaysDeny},
                 {"ask", ActionPermissionLevel::ask},
                 {"sometimes", ActionPermissionLevel::ask}};
    for (const auto& c : cases) {
        const Json json = {{"action_type", "create_task"}, {"permission", c.permission}};
        EXPECT_EQ(ActionPermission::fromJson(json).permission(), c.level) << c.permission;
    }
    EXPECT_THROW(ActionPermission::fromJson(Json{{"action_type", "create_task"}}), ReadError);
    EXPECT_THROW(ActionPermission::fromJson(Json{{"permission", "ask"}}), ReadError);
    EXPECT_THROW(ActionPermission::fromJson(Json{{"action_type", "x"}, {"permission", 3}}), ReadError);
    EXPECT_EQ(toString(ActionPermissionLevel::alwaysAllow), QStringLiteral("ActionPermissionLevel.alwaysAllow"));
}

} // namespace
} // namespace korvella
