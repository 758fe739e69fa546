#pragma once

#include "goal_service.h"
#include "http_util.h"
#include "knowledge_store.h"
#include "note_service.h"
#include "people_service.h"
#include "task_service.h"
#include "time_zone.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella::server {

struct ServerContext;

// An item the user picked in the composer; the reply may be about it.
struct ChatMention {
    std::string entityType;
    std::string entityId;
    std::string displayName;
};

// What a message asks of the rule-based assistant: a tool with its arguments, a fact proposed for review, another
// try of a tool call that failed (`tool` names it), or nothing it knows (it answers what it can do).
struct ChatIntent {
    enum class Kind { Tool, Proposal, Retry, Help };
    Kind kind = Kind::Help;
    std::string tool;
    Json arguments = Json::object();
    // Proposal: the proposed content of the knowledge patch.
    Json proposal = nullptr;
};

// Reads the fixed phrases, case-insensitively; a trailing ".", "!" or "?" is not part of a title.
ChatIntent readChatIntent(std::string_view content, const std::vector<ChatMention>& mentions);

// The text the assistant answers a message it does not understand with.
std::string chatHelpText();

// The reply text in the chunks it streams in: each word with the blanks after it.
std::vector<std::string> chatWordChunks(std::string_view text);

// The outcome of one tool call: `result` is what the client reads (`success`, `result_type`, `message`, the
// item or items, `count`); `error` is null on success, else the same text as the result's `error`.
struct ChatToolOutcome {
    Json result;
    Json error;
    // The reply's sentence when it says more than the result's own line (a write's card reads "Task created").
    std::string reply;
    bool succeeded() const { return error.is_null(); }
    static ChatToolOutcome failure(const std::string& error);
};

// Runs the assistant's tools through the services the REST routes use, so every write reaches the change feed.
// The day a task is due on (days since 1970): a timed one's local day in `zone`, an all-day one's date.
std::optional<std::int64_t> chatTaskDueDay(const Json& task, const TimeZone& zone);
// Whether an open task is overdue at `nowMillis`: a timed one once its time has passed, an all-day one once its
// day has passed in `zone`.
bool chatTaskOverdue(const Json& task, std::int64_t nowMillis, const TimeZone& zone);

class ChatAssistant {
public:
    explicit ChatAssistant(ServerContext& context);

    static bool isWriteTool(std::string_view tool);
    // Why the user's data-access switches keep the tool from running, if they do.
    std::optional<std::string> accessRefusal(const std::string& userId, std::string_view tool);
    // Fills in what the tool needs before anyone is asked (the task a completion names); an error text when the
    // call cannot run at all.
    std::optional<std::string> prepare(const std::string& userId, const std::string& tool, Json& arguments);
    ChatToolOutcome run(const std::string& userId, const std::string& tool, const Json& arguments);
    // Stores a pending knowledge patch of the proposed content and answers the reply text.
    std::string propose(const std::string& userId, const Json& proposal);

    // The user's local date as days since 1970, in the user's stored time zone.
    std::int64_t todayOf(const std::string& userId);

private:
    ChatToolOutcome runUnchecked(const std::string& userId, const std::string& tool, const Json& arguments);

    ServerContext& m_ctx;
    TaskService m_tasks;
    NoteService m_notes;
    GoalService m_goals;
    PeopleService m_people;
    KnowledgeTable m_knowledge;
    KnowledgeTable m_patches;
};

} // namespace korvella::server
