/*
 * Turns a fixed set of English phrases into tool calls on a user's tasks, notes, goals, people and
 * memory, and shapes the answers as JSON. readChatIntent sorts a message into a tool call, a
 * proposal, a retry or none of these. A tool call then goes through prepare, which settles dates
 * and task ids, and on to run, which carries it out and turns an HttpError into a failure outcome.
 * run does not consult accessRefusal, so its caller has to ask that first. Proposals go to
 * propose, which makes that check itself and stores a patch.
 */
#include "chat_assistant.h"

#include "calendar.h"
#include "chat_store.h"
#include "server_context.h"
#include "time_zone.h"

#include <algorithm>
#include <cctype>

namespace korvella::server {
namespace {

std::string chatLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string chatTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, as substr throws when it starts at npos.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Without the closing punctuation of a sentence and the quotes around a title.
std::string chatCore(std::string_view text) {
    std::string core = chatTrimmed(text);
    // Strips as many marks as there are, so "Who is Sam ?!" becomes "Who is Sam". Text made only
    // of such marks ends up empty.
    while (!core.empty() && (core.back() == '.' || core.back() == '!' || core.back() == '?' || core.back() == ' '))
        core.pop_back();
    return core;
}

std::string chatUnquoted(std::string text) {
    text = chatTrimmed(text);
    // Removes one matching pair. The size test keeps a lone quote from counting as both ends.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = chatTrimmed(text.substr(1, text.size() - 2));
    return text;
}

bool chatStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool chatEndsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction is unsigned and would wrap for a shorter
    // text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text after the first of `prefixes` the lowered text starts with, cut from the original text (the lowering
// keeps every byte in place).
std::optional<std::string> chatAfterPrefix(const std::string& core, const std::string& lower,
                                           std::initializer_list<std::string_view> prefixes) {
    // The first prefix that fits wins, so a longer one has to stand before any shorter one it
    // begins with. `core` arrives trimmed, so a bare "complete" does not match "complete ".
    for (const auto prefix : prefixes)
        if (chatStartsWith(lower, prefix))
            return chatTrimmed(std::string_view(core).substr(prefix.size()));
    return std::nullopt;
}

bool chatOneOf(const std::string& lower, std::initializer_list<std::string_view> phrases) {
    // Compares the whole text, so the phrases must be written in lower case and without closing
    // punctuation.
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return lower == p; });
}

std::string chatIsoDay(std::int64_t days) {
    const CivilDate date = civilFromDays(days);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::optional<std::int64_t> chatDayOfIso(std::string_view text) {
    const auto instant = parseIsoInstant(text);
    if (!instant)
        return std::nullopt;
    // The day is the UTC one: 2024-05-01T01:00+02:00 falls on 30 April.
    return dayOfMillis(*instant);
}

Json chatToolSuccess(const char* resultType, const std::string& message) {
    // The members every successful result shares; each tool adds its own data and count.
    return Json{{"success", true}, {"result_type", resultType}, {"message", message}};
}

// A write's sentence goes to the reply only: without a message its card shows its own line ("Task created").
ChatToolOutcome chatWriteOutcome(Json result) {
    // Copied out before the erase, since the reply still needs it.
    std::string reply = result.value("message", std::string());
    result.erase("message");
    return {std::move(result), nullptr, std::move(reply)};
}

bool chatContainsFolded(const std::string& haystack, const std::string& needle) {
    // An empty needle is found in every text.
    return chatLower(haystack).find(chatLower(needle)) != std::string::npos;
}

std::string chatPlural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const ChatMention* chatMentionOf(const std::vector<ChatMention>& mentions, std::string_view type) {
    // The first mention of the type wins. The pointer leads into the caller's vector and is good
    // only while that stays unchanged.
    for (const auto& mention : mentions)
        if (mention.entityType == type)
            return &mention;
    return nullptr;
}

// A picked task names the one meant; "@" before a title is the composer's.
Json chatCompletionArguments(std::string title, const std::vector<ChatMention>& mentions) {
    if (!title.empty() && title.front() == '@')
        title = chatTrimmed(title.substr(1));
    Json arguments{{"title", title}};
    // The title stays beside the id here; prepare looks the task up by id and puts the stored
    // title in its place.
    if (const ChatMention* task = chatMentionOf(mentions, "task"))
        arguments["task_id"] = task->entityId;
    return arguments;
}

} // namespace

ChatToolOutcome ChatToolOutcome::failure(const std::string& error) {
    // The same sentence fills both "error" and "message", and the second field repeats it as a
    // plain JSON string.
    return ChatToolOutcome{Json{{"success", false}, {"result_type", "error"}, {"error", error}, {"message", error}},
                           Json(error)};
}

std::string chatHelpText() {
    return "I'm the stand-in assistant: I follow a few fixed phrases. Try one of these:\n"
           "- \"Create a task to call the plumber tomorrow\"\n"
           "- \"Complete call the plumber\" or \"Mark call the plumber as done\"\n"
           "- \"What tasks are overdue?\", \"What's due today\" or \"List my tasks\"\n"
           "- \"Create a note Trip ideas\" or \"Find notes about travel\"\n"
           "- \"Show my goals\" or \"Create a goal to run a marathon\"\n"
           "- \"Who is Sam\" or \"Find Sam\"\n"
           "- \"Remember that my sister lives in Lyon\"";
}

// Splits text so that joining the chunks gives it back exactly: each word keeps the blanks and
// line breaks that follow it. "Hi  there\nyou" gives "Hi  ", "there\n" and "you". Leading blanks
// form a chunk of their own, and empty text gives no chunks.
std::vector<std::string> chatWordChunks(std::string_view text) {
    std::vector<std::string> chunks;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string_view::npos) {
            chunks.emplace_back(text.substr(at));
            break;
        }
        end = text.find_first_not_of(" \n", end);
        if (end == std::string_view::npos)
            end = text.size();
        chunks.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return chunks;
}

// Tries the rules from top to bottom and returns at the first that fits. A rule whose title or
// query turns out empty does not return, so the later rules still get their turn.
ChatIntent readChatIntent(std::string_view content, const std::vector<ChatMention>& mentions) {
    std::string core = chatCore(content);
    // A typographic apostrophe reads as a plain one ("what’s due today").
    for (std::size_t at = core.find("\xE2\x80\x99"); at != std::string::npos; at = core.find("\xE2\x80\x99", at))
        core.replace(at, 3, "'");
    // Taken after the apostrophes are replaced, which shortens the text. From here on `core` and
    // `lower` have equal length, so a position found in one holds in the other.
    const std::string lower = chatLower(core);
    ChatIntent intent;
    // The client's "Ask AI to retry": The "<tool>" tool call just failed with: "<error>". Please ...
    if (chatStartsWith(core, "The \"")) {
        // Five is the length of the opening The and quote, so the tool name starts there. With
        // get_tasks the closing quote is at 14, and 14 - 5 gives its nine characters.
        const std::size_t close = core.find('"', 5);
        if (close != std::string::npos &&
            chatStartsWith(std::string_view(core).substr(close), "\" tool call just failed")) {
            intent.kind = ChatIntent::Kind::Retry;
            intent.tool = core.substr(5, close - 5);
            return intent;
        }
    }
    // Fills the shared intent and returns a copy, so a rule can end with a single return.
    const auto tool = [&intent](const char* name, Json arguments) {
        intent.kind = ChatIntent::Kind::Tool;
        intent.tool = name;
        intent.arguments = std::move(arguments);
        return intent;
    };

    if (auto rest = chatAfterPrefix(core, lower, {"create a task to ", "add a task to ", "create task to "})) {
        std::string title = *rest;
        const std::string restLower = chatLower(title);
        Json arguments = Json::object();
        std::string due;
        // `restLower` is not shortened in the loop, so at most one word matches. "Call mum
        // tomorrow" gives the title "Call mum" and the due word "tomorrow"; prepare makes a date
        // of it, as that takes the user's time zone.
        for (const char* word : {"today", "tomorrow"}) {
            const std::string suffix = std::string(" ") + word;
            if (chatEndsWith(restLower, suffix)) {
                title.resize(title.size() - suffix.size());
                due = word;
            }
        }
        // Unquoted only now, because in "Pay rent" tomorrow the closing quote is not last until
        // the day word is gone.
        title = chatUnquoted(title);
        if (!title.empty()) {
            arguments["title"] = title;
            if (!due.empty())
                arguments["due"] = due;
            return tool("create_task", std::move(arguments));
        }
    }
    if (chatStartsWith(lower, "mark ") && (chatEndsWith(lower, " as done") || chatEndsWith(lower, " as complete"))) {
        // The lengths of " as done" and " as complete"; the 5 below is "mark ". "mark X as done"
        // has 14 characters, and 14 - 5 - 8 leaves the one of the title.
        const std::size_t tail = chatEndsWith(lower, " as done") ? 8 : 12;
        const std::string title = chatUnquoted(core.substr(5, core.size() - 5 - tail));
        if (!title.empty())
            return tool("complete_task", chatCompletionArguments(title, mentions));
    }
    if (auto rest = chatAfterPrefix(core, lower, {"complete "})) {
        const std::string title = chatUnquoted(*rest);
        if (!title.empty())
            return tool("complete_task", chatCompletionArguments(title, mentions));
    }
    if (chatOneOf(lower, {"what tasks are overdue", "which tasks are overdue", "what's overdue", "what is overdue",
                          "show overdue tasks", "list overdue tasks"}))
        return tool("get_tasks", Json{{"filter", "overdue"}});
    if (chatOneOf(lower, {"what's due today", "what is due today", "what tasks are due today", "what's due",
                          "show today's tasks"}))
        return tool("get_tasks", Json{{"filter", "today"}});
    if (chatOneOf(lower, {"list my tasks", "show my tasks", "list tasks", "what are my tasks"}))
        return tool("get_tasks", Json{{"filter", "all"}});
    // Has to stand before the "find " rule further down, which would take "notes about travel" for
    // a person's name.
    if (auto rest = chatAfterPrefix(core, lower, {"find notes about ", "find notes on ", "search notes for "})) {
        const std::string query = chatUnquoted(*rest);
        if (!query.empty())
            return tool("get_notes", Json{{"query", query}});
    }
    if (auto rest = chatAfterPrefix(core, lower, {"create a note ", "add a note ", "create note "})) {
        std::string title = *rest;
        // Lowers the title again on each pass because an earlier word may have been cut. "called
        // Trip ideas" becomes "Trip ideas".
        for (const char* lead : {"called ", "titled ", "named "})
            if (chatStartsWith(chatLower(title), lead))
                title = title.substr(std::string_view(lead).size());
        title = chatUnquoted(title);
        if (!title.empty())
            return tool("create_note", Json{{"title", title}});
    }
    if (chatOneOf(lower, {"show my goals", "list my goals", "what are my goals", "show goals"}))
        return tool("get_goals", Json::object());
    if (auto rest = chatAfterPrefix(core, lower, {"create a goal to ", "add a goal to ", "create a goal "})) {
        const std::string title = chatUnquoted(*rest);
        if (!title.empty())
            return tool("create_goal", Json{{"title", title}});
    }
    if (auto rest = chatAfterPrefix(core, lower, {"remember that "})) {
        const std::string fact = chatUnquoted(*rest);
        if (!fact.empty())
            return tool("save_to_memory", Json{{"content", fact}});
    }
    if (auto rest = chatAfterPrefix(core, lower, {"who is ", "who's ", "find "})) {
        std::string name = chatUnquoted(*rest);
        if (!name.empty() && name.front() == '@')
            name = chatTrimmed(name.substr(1));
        Json arguments{{"query", name}};
        if (const ChatMention* person = chatMentionOf(mentions, "person"))
            arguments["person_id"] = person->entityId;
        // A picked person is enough by itself: "who is @" leaves no name, yet still runs when a
        // mention supplies the id.
        if (!name.empty() || arguments.contains("person_id"))
            return tool("get_people", std::move(arguments));
    }
    if (chatStartsWith(lower, "i prefer ")) {
        intent.kind = ChatIntent::Kind::Proposal;
        // The whole sentence is kept as the content, not just the part after "prefer".
        intent.proposal = Json{
            {"category", "preferences"}, {"entity_type", "preference"}, {"subject", "Preference"}, {"content", core}};
        return intent;
    }
    if (chatStartsWith(lower, "my ")) {
        // The first " is " divides the sentence. In "My sister is Ana" it stands at 9, so the
        // subject is the six characters from position 3, "sister".
        const std::size_t is = lower.find(" is ");
        // With `is` at 3 or less there would be no subject between "my " and " is ".
        if (is != std::string::npos && is > 3 && is + 4 < lower.size()) {
            intent.kind = ChatIntent::Kind::Proposal;
            intent.proposal = Json{{"category", "personal"},
                                   {"entity_type", "fact"},
                                   {"subject", chatTrimmed(std::string_view(core).substr(3, is - 3))},
                                   {"content", core}};
            return intent;
        }
    }
    // No rule fitted, so the intent goes back with the kind it was created with.
    return intent;
}

// Two stores keep known facts apart from suggested ones: save_to_memory writes to the first,
// propose to the second.
ChatAssistant::ChatAssistant(ServerContext& context)
    : m_ctx(context)
    , m_tasks(context)
    , m_notes(context)
    , m_goals(context)
    , m_people(context)
    , m_knowledge(context.db, "knowledge_entities")
    , m_patches(context.db, "knowledge_patches") {}

bool ChatAssistant::isWriteTool(std::string_view tool) {
    return isChatActionType(tool);
}

// The day number at the user's local time, not in UTC: at 23:30 UTC a user two hours ahead is
// already on the next day. An unknown user is given UTC.
std::int64_t ChatAssistant::todayOf(const std::string& userId) {
    const auto user = m_ctx.users.findById(userId);
    const TimeZone zone = TimeZone::load(user ? user->timezone : "UTC");
    return floorDiv(zone.toLocal(m_ctx.clock.nowSeconds()), 86400);
}

// Returns the sentence to show when the tool may not be used, and null when it may. An unknown
// account is refused for every tool.
std::optional<std::string> ChatAssistant::accessRefusal(const std::string& userId, std::string_view tool) {
    const auto user = m_ctx.users.findById(userId);
    if (!user)
        return "The account was not found.";
    struct Switch {
        std::string_view prefix;
        // A pointer to the settings field, so one loop can read a different switch for each row.
        bool UserRow::*member;
        const char* kind;
    };
    // Goals have no switch of their own.
    const Switch switches[] = {{"task", &UserRow::aiIncludeTasks, "tasks"},
                               {"note", &UserRow::aiIncludeNotes, "notes"},
                               {"people", &UserRow::aiIncludePeople, "people"},
                               {"memory", &UserRow::aiIncludeKnowledge, "memory"}};
    for (const auto& entry : switches) {
        // Looks for the word anywhere in the tool's name: "task" is in both create_task and
        // get_tasks. A name that holds none of the words passes, so a new tool needs one of them
        // to come under a switch.
        const bool names = tool.find(entry.prefix) != std::string_view::npos;
        if (names && !((*user).*entry.member))
            return std::string("The assistant may not use your ") + entry.kind +
                   ": that is turned off in its data-access settings.";
    }
    return std::nullopt;
}

// Rewrites `arguments` in place into what run expects. A returned text says why the call cannot go
// ahead; null means the arguments are ready.
std::optional<std::string> ChatAssistant::prepare(const std::string& userId, const std::string& tool, Json& arguments) {
    if (tool == "create_task" && arguments.contains("due")) {
        const std::int64_t today = todayOf(userId);
        // Fixing the date here means a call run after midnight still gets the day that was meant.
        arguments["due_date"] = chatIsoDay(arguments["due"] == "tomorrow" ? today + 1 : today);
        arguments.erase("due");
    }
    if (tool != "complete_task")
        return std::nullopt;
    if (arguments.contains("task_id")) {
        const std::string id = arguments["task_id"].get<std::string>();
        Json task;
        try {
            task = m_tasks.get(userId, id);
        } catch (const HttpError&) {
            return std::string("That task was not found.");
        }
        // Completing a finished task again is answered with a sentence instead of reaching run.
        if (!task["completed_at"].is_null())
            return "\"" + task.value("title", std::string()) + "\" is already done.";
        // Replaces everything the message supplied, so the title shown later is the stored one.
        arguments = Json{{"title", task["title"]}, {"task_id", id}};
        return std::nullopt;
    }
    const std::string title = arguments.value("title", std::string());
    TaskService::ListQuery query;
    query.status = "active";
    // Held by value because `found` points into it until the end of the function.
    const Json tasks = m_tasks.list(userId, query)["tasks"];
    const Json* found = nullptr;
    // The same title first, then one that holds the words.
    for (const Json& task : tasks)
        if (!found && chatLower(task.value("title", std::string())) == chatLower(title))
            found = &task;
    for (const Json& task : tasks)
        if (!found && chatContainsFolded(task.value("title", std::string()), title))
            found = &task;
    if (!found)
        return "No open task matches \"" + title + "\".";
    arguments = Json{{"title", (*found)["title"]}, {"task_id", (*found)["id"]}};
    return std::nullopt;
}

// Only HttpError becomes a failure outcome; other exceptions go on to the caller.
ChatToolOutcome ChatAssistant::run(const std::string& userId, const std::string& tool, const Json& arguments) {
    try {
        return runUnchecked(userId, tool, arguments);
    } catch (const HttpError& e) {
        return ChatToolOutcome::failure(e.what());
    }
}

// The day number a task is due on, or null when it has no readable due date. For a user two hours
// ahead, 2024-05-01T23:30:00.000Z is 2 May if the task is timed and 1 May if it lasts all day.
std::optional<std::int64_t> chatTaskDueDay(const Json& task, const TimeZone& zone) {
    const auto due = task.find("due_date");
    if (due == task.end() || !due->is_string())
        return std::nullopt;
    std::optional<std::int64_t> day = chatDayOfIso(due->get<std::string>());
    // A timed due date falls on the user's local day; an all-day one is its UTC date.
    if (day && task.value("has_due_time", false))
        if (const auto at = parseIsoInstant(due->get<std::string>()))
            day = floorDiv(zone.toLocal(*at / 1000), 86400);
    return day;
}

bool chatTaskOverdue(const Json& task, std::int64_t nowMillis, const TimeZone& zone) {
    const auto due = task.find("due_date");
    if (due == task.end() || !due->is_string())
        return false;
    // A timed task is overdue once its time has passed, as the overdue alert has it; an all-day one once its day
    // has passed in the user's zone.
    if (task.value("has_due_time", false))
        if (const auto at = parseIsoInstant(due->get<std::string>()))
            return *at < nowMillis;
    // Reached by all-day tasks and by timed ones whose date cannot be read; the latter have no day
    // and so are not overdue.
    const std::optional<std::int64_t> day = chatTaskDueDay(task, zone);
    return day && *day < floorDiv(zone.toLocal(nowMillis / 1000), 86400);
}

// Picks the branch by tool name and calls the service behind it. complete_task needs the "task_id"
// that prepare puts in. Write tools answer through chatWriteOutcome, while read tools leave their
// message in the result.
ChatToolOutcome ChatAssistant::runUnchecked(const std::string& userId, const std::string& tool, const Json& arguments) {
    // Read once for all the tools; those without a title get an empty string and do not use it.
    const std::string title = arguments.value("title", std::string());
    if (tool == "create_task") {
        Json body{{"title", title}};
        std::string when;
        if (arguments.contains("due_date")) {
            const std::string day = arguments["due_date"].get<std::string>();
            // UTC midnight with no "has_due_time" is the all-day form, which chatTaskDueDay reads
            // back as the same date.
            body["due_date"] = day + "T00:00:00.000Z";
            when = " due " + day;
        }
        Json task = m_tasks.create(userId, std::move(body));
        Json result = chatToolSuccess("task_created", "Created the task \"" + title + "\"" + when + ".");
        result["task"] = std::move(task);
        result["count"] = 1;
        return chatWriteOutcome(std::move(result));
    }
    if (tool == "complete_task") {
        Json answer = m_tasks.complete(userId, arguments.value("task_id", std::string()), std::nullopt);
        Json result = chatToolSuccess("task_completed", "Marked \"" + title + "\" as done.");
        result["task"] = std::move(answer["task"]);
        result["count"] = 1;
        return chatWriteOutcome(std::move(result));
    }
    if (tool == "get_tasks") {
        const std::string filter = arguments.value("filter", std::string("all"));
        TaskService::ListQuery query;
        query.status = "active";
        // The clock is read once, so the overdue test and `today` rest on the same moment.
        const std::int64_t now = m_ctx.clock.nowMillis();
        const auto user = m_ctx.users.findById(userId);
        const TimeZone zone = TimeZone::load(user ? user->timezone : "UTC");
        const std::int64_t today = floorDiv(zone.toLocal(now / 1000), 86400);
        Json tasks = Json::array();
        // A named copy, because the loop moves the kept tasks out of it.
        Json listed = m_tasks.list(userId, query);
        for (Json& task : listed["tasks"]) {
            const std::optional<std::int64_t> day = chatTaskDueDay(task, zone);
            // A filter other than "overdue" or "today" keeps every open task. A task without a due
            // date is in neither of those two lists.
            const bool keep = filter == "overdue" ? chatTaskOverdue(task, now, zone)
                              : filter == "today" ? day && *day == today
                                                  : true;
            if (keep)
                tasks.push_back(std::move(task));
        }
        // Counted before the array is moved into the result.
        const std::size_t n = tasks.size();
        std::string message;
        if (filter == "overdue")
            message =
                n == 0 ? "Nothing is overdue." : "You have " + chatPlural(n, "overdue task", "overdue tasks") + ".";
        else if (filter == "today")
            message = n == 0 ? "Nothing is due today." : chatPlural(n, "task is", "tasks are") + " due today.";
        else
            message = n == 0 ? "You have no open tasks." : "You have " + chatPlural(n, "open task", "open tasks") + ".";
        Json result = chatToolSuccess("task_list", message);
        result["tasks"] = std::move(tasks);
        result["count"] = n;
        result["filter"] = filter;
        return {std::move(result), nullptr};
    }
    if (tool == "create_note") {
        Json note = m_notes.createNote(userId, Json{{"title", title}});
        Json result = chatToolSuccess("note_created", "Created the note \"" + title + "\".");
        result["note"] = std::move(note);
        result["count"] = 1;
        return chatWriteOutcome(std::move(result));
    }
    if (tool == "get_notes") {
        const std::string query = arguments.value("query", std::string());
        Json notes = Json::array();
        Json listed = m_notes.listNotes(userId, 0, 10000);
        for (Json& note : listed["notes"]) {
            // The type is tested first because nlohmann's value() throws on a null member instead
            // of using the default.
            const std::string noteTitle = note["title"].is_string() ? note["title"].get<std::string>() : "";
            const std::string content = note["content"].is_string() ? note["content"].get<std::string>() : "";
            if (chatContainsFolded(noteTitle, query) || chatContainsFolded(content, query))
                notes.push_back(std::move(note));
        }
        const std::size_t n = notes.size();
        Json result = chatToolSuccess("note_list",
                                      n == 0 ? "No notes mention \"" + query + "\"."
                                             : "Found " + chatPlural(n, "note", "notes") + " about \"" + query + "\".");
        result["notes"] = std::move(notes);
        result["count"] = n;
        return {std::move(result), nullptr};
    }
    if (tool == "get_goals") {
        Json goals = m_goals.listGoals(userId, GoalService::ListQuery{})["goals"];
        const std::size_t n = goals.size();
        Json result = chatToolSuccess("goal_list", n == 0 ? "You have no goals yet."
                                                          : "You have " + chatPlural(n, "goal", "goals") + ".");
        result["goals"] = std::move(goals);
        result["count"] = n;
        return {std::move(result), nullptr};
    }
    if (tool == "create_goal") {
        Json goal = m_goals.createGoal(userId, Json{{"title", title}});
        Json result = chatToolSuccess("goal_created", "Created the goal \"" + title + "\".");
        result["goal"] = std::move(goal);
        result["count"] = 1;
        return chatWriteOutcome(std::move(result));
    }
    if (tool == "get_people") {
        const std::string query = arguments.value("query", std::string());
        const std::string personId = arguments.value("person_id", std::string());
        Json people = Json::array();
        Json listed = m_people.listPeople(userId, false);
        for (Json& person : listed["people"]) {
            // An id from a mention decides alone, and the name is then ignored. Otherwise part of
            // a name is enough: "sam" finds both Sam and Samantha.
            const bool named = !personId.empty() ? person.value("id", std::string()) == personId
                                                 : person["name"].is_string() &&
                                                       chatContainsFolded(person["name"].get<std::string>(), query);
            if (named)
                people.push_back(std::move(person));
        }
        // A single match is shown as a person's details; none or several become a list, even when
        // the search was by id.
        if (people.size() == 1) {
            // The message reads the name before the next line moves the person away.
            Json result = chatToolSuccess("person_detail", "Here is " + people[0].value("name", std::string()) + ".");
            result["person"] = std::move(people[0]);
            result["count"] = 1;
            return {std::move(result), nullptr};
        }
        const std::size_t n = people.size();
        Json result = chatToolSuccess("person_list", n == 0 ? "I found nobody called \"" + query + "\"."
                                                            : "I found " + chatPlural(n, "person", "people") +
                                                                  " called \"" + query + "\".");
        result["people"] = std::move(people);
        result["count"] = n;
        return {std::move(result), nullptr};
    }
    if (tool == "save_to_memory") {
        const std::string content = arguments.value("content", std::string());
        // The subject is the fact's start, cut after a whole word.
        std::string subject = content;
        if (subject.size() > 40) {
            // The search starts at 40, so a word that ends exactly there is kept whole. Text with
            // no blank that early is cut at 40 bytes.
            const std::size_t blank = subject.rfind(' ', 40);
            std::size_t cut = blank == std::string::npos || blank == 0 ? 40 : blank;
            // Steps back to the first byte of a character, so the subject does not end in half of
            // one.
            while (cut > 0 && (static_cast<unsigned char>(subject[cut]) & 0xC0) == 0x80)
                --cut;
            subject.resize(cut);
        }
        Json entity = knowledgeEntityFrom(Json{{"category", "personal"}, {"subject", subject}, {"content", content}},
                                          userId, isoTimestamp(m_ctx.clock.nowMillis()));
        m_knowledge.put(userId, entity);
        Json result = chatToolSuccess("memory_saved", "I'll remember that " + content + ".");
        // Only these three members are returned, not the whole stored entity; the content stays
        // uncut although the subject is shortened.
        result["memory"] = Json{{"category", entity["category"]}, {"subject", entity["subject"]}, {"content", content}};
        result["count"] = 1;
        return chatWriteOutcome(std::move(result));
    }
    // An unknown name is answered like any other failed call, not thrown.
    return ChatToolOutcome::failure("The assistant has no tool called " + tool + ".");
}

// Stores the proposal as a patch to be approved and returns the sentence for the reply. The
// knowledge store itself is not touched here.
std::string ChatAssistant::propose(const std::string& userId, const Json& proposal) {
    // Any refusal gets this one sentence, so accessRefusal's own wording is not shown.
    if (accessRefusal(userId, "memory"))
        return "I won't keep that: the assistant's memory is turned off in its data-access settings.";
    const std::string now = isoTimestamp(m_ctx.clock.nowMillis());
    const Json patch =
        knowledgePatchFrom(Json{{"operation", "create"},
                                {"proposed_content", proposal},
                                {"description", "Learned from a chat: " + proposal.value("content", std::string())}},
                           userId, now);
    m_patches.put(userId, patch);
    return "Noted. I'll keep that once you approve it in what the assistant knows (Settings, Knowledge, Review).";
}

} // namespace korvella::server
