// The assistant's chat: sessions and messages, the reply stream and its framing, approvals and action permissions,
// the data-access switches, stream faults and hostile input.
#include "calendar.h"
#include "chat_assistant.h"
#include "chat_store.h"
#include "live_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

namespace korvella::server::testing {
namespace {

using namespace std::chrono_literals;

// The data of each complete event block in order; comment lines (keep-alives) are skipped.
std::vector<Json> chatEvents(const std::string& text) {
    std::vector<Json> out;
    std::size_t start = 0;
    // Only text closed by a blank line counts, so this can run on a stream that is still arriving:
    // "data: {}\n\ndata: {" yields one event and leaves the open block for a later call.
    for (auto end = text.find("\n\n"); end != std::string::npos; end = text.find("\n\n", start)) {
        const std::string block = text.substr(start, end - start);
        start = end + 2;
        // Six is the length of "data: ". With exceptions off, a malformed payload enters the list
        // as a discarded value instead of throwing here.
        if (startsWith(block, "data: "))
            out.push_back(Json::parse(block.substr(6), nullptr, false));
    }
    return out;
}

// An object without a type shows up as "?", which keeps the positions in step with the events. An
// entry that is not an object makes value() throw, so a malformed block still fails the test.
std::vector<std::string> eventTypes(const std::vector<Json>& events) {
    std::vector<std::string> types;
    types.reserve(events.size());
    for (const Json& event : events)
        types.push_back(event.value("type", std::string("?")));
    return types;
}

// Gives the first match or null. The pointer goes into the caller's vector, so that vector must
// outlive it; calling this on a temporary works only when the value is used or copied within the
// same statement.
const Json* findEvent(const std::vector<Json>& events, const std::string& type) {
    for (const Json& event : events)
        if (event.value("type", std::string()) == type)
            return &event;
    return nullptr;
}

// Matches do not overlap, as the search resumes behind each hit: "aa" is counted twice in "aaaa".
// The piece must not be empty, or the search would find the same place forever.
int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// One reply stream (POST .../messages) read on its own thread. `stopWhen` hangs up as soon as it holds.
class ChatStream {
public:
    // The request starts at once. The thread is launched in the body and not in the initialiser
    // list because the mutex, text and flags it uses are declared after m_thread and must exist
    // first. The port, path and body are copied into the thread, so it never touches the server
    // object or the caller's arguments.
    ChatStream(LiveServer& server, const std::string& token, const std::string& sessionId, const Json& body,
               std::function<bool(const std::string&)> stopWhen = {})
        : m_stopWhen(std::move(stopWhen)) {
        const int port = server.port();
        const std::string path = "/chat/sessions/" + sessionId + "/messages";
        m_thread = std::thread([this, port, token, path, text = body.dump()] {
            httplib::Client client("127.0.0.1", port);
            // Bounds a single silent read, not the whole reply: a stream that sends keep-alives
            // can stay open far longer than ten seconds.
            client.set_read_timeout(10);
            httplib::Request req;
            req.method = "POST";
            req.path = path;
            req.body = text;
            req.headers = {{"Authorization", "Bearer " + token},
                           {"Accept", "text/event-stream"},
                           {"Content-Type", "application/json"}};
            // Runs when the headers are in and before any of the body, which lets status() and
            // contentType() answer while the reply is still streaming. Returning true goes on to
            // the body.
            req.response_handler = [this](const httplib::Response& response) {
                std::lock_guard lock(m_mutex);
                m_status = response.status;
                m_type = response.get_header_value("Content-Type");
                return true;
            };
            // The piece is appended before the stop test, so the text that made `stopWhen` hold is
            // kept. Returning false makes the client give up the request and close the connection.
            req.content_receiver = [this](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
                std::lock_guard lock(m_mutex);
                m_text.append(data, length);
                // `stopWhen` runs with the mutex held. It must work on the text it is handed and
                // not call text() or events() on this stream, which would lock the same mutex
                // again.
                return !m_stop && !(m_stopWhen && m_stopWhen(m_text));
            };
            httplib::Response res;
            httplib::Error error = httplib::Error::Success;
            client.send(req, res, error);
            std::lock_guard lock(m_mutex);
            // Still -1 means the header handler did not run, so the response object supplies the
            // status, and below it the body if no piece reached the receiver.
            if (m_status < 0)
                m_status = res.status;
            if (m_text.empty() && !res.body.empty())
                m_text = res.body;
        });
    }
    // The thread uses this object, so it has to be joined before the members go. The flag is
    // looked at only when a piece arrives, so the join lasts until the next event or keep-alive,
    // the end of the reply or the read timeout.
    ~ChatStream() {
        m_stop = true;
        wait();
    }

    // Blocks until the reply is over and returns everything received. A reply that waits for an
    // approval has to be answered first, unless something else ends it. Calling it again is fine:
    // the join is skipped, as when the destructor follows an explicit wait.
    std::string wait() {
        if (m_thread.joinable())
            m_thread.join();
        return text();
    }
    std::string text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    std::vector<Json> events() { return chatEvents(text()); }
    // Polls until an event of the type arrived (or 10 s passed).
    const Json waitFor(const std::string& type) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Held in a local because findEvent points into it; the event is copied out before the
            // vector goes.
            const auto received = events();
            if (const Json* event = findEvent(received, type))
                return *event;
            std::this_thread::sleep_for(5ms);
        }
        // Null tells the caller that time ran out. As the return type is const, reading ["id"]
        // from that null throws instead of quietly turning it into an object.
        return Json();
    }
    int status() {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    std::string contentType() {
        std::lock_guard lock(m_mutex);
        return m_type;
    }

private:
    std::function<bool(const std::string&)> m_stopWhen;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_text;
    std::string m_type;
    // Stays -1 until the headers arrive, so a status read too early cannot pass for a real one.
    int m_status = -1;
    // Atomic because the destructor sets it without the mutex while the receiver reads it on the
    // other thread.
    std::atomic<bool> m_stop{false};
};

// GoogleTest builds a new fixture object for every test, so each one begins with its own server
// object and a newly signed-up user. Sessions, permissions and tasks made through the helpers
// belong to `alice` unless another account is passed.
class ChatRoutes : public ::testing::Test {
protected:
    explicit ChatRoutes(const std::function<void(ServerOptions&)>& tweak = {})
        : server(tweak) {}

    LiveServer server;
    // Must stay below `server`: members are initialised in declaration order, and this one already
    // calls it.
    Account alice = server.signUp();

    Reply get(const std::string& path, const Account& who) { return server.call("GET", path, {}, who.accessToken); }
    Reply get(const std::string& path) { return get(path, alice); }
    // A null body means the request is sent without one, so this helper cannot send the JSON value
    // null itself.
    Reply send(const std::string& method, const std::string& path, const Json& body = nullptr) {
        return body.is_null() ? server.call(method, path, {}, alice.accessToken)
                              : server.callJson(method, path, body, alice.accessToken);
    }
    // The title is sent as null so that the first message can name the session. The status is
    // checked with EXPECT because ASSERT returns without a value and cannot be used in a function
    // that returns a string.
    std::string newSession(const Account& who) {
        const Reply created = server.callJson("POST", "/chat/sessions", Json{{"title", nullptr}}, who.accessToken);
        EXPECT_EQ(created.status, 201) << created.body;
        return created.json["session"]["id"];
    }
    std::string newSession() { return newSession(alice); }
    // A whole reply to `content` in a new session (or the one given).
    std::vector<Json> reply(const std::string& content, std::string sessionId = {}) {
        if (sessionId.empty())
            sessionId = newSession();
        // Reads the reply to its end, with nobody there to answer a prompt. Use it for phrases
        // that need no approval or whose action has a stored permission; for the others, open a
        // ChatStream and approve() in between.
        ChatStream stream(server, alice.accessToken, sessionId, Json{{"content", content}});
        return chatEvents(stream.wait());
    }
    // Also stores "always_deny" when given as the level. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void allow(const std::string& action, const std::string& level = "always_allow") {
        ASSERT_EQ(send("PUT", "/users/me/action-permissions/" + action, Json{{"permission", level}}).status, 200);
    }
    Reply approve(const std::string& sessionId, const std::string& callId, const Json& answer) {
        return send("POST", "/chat/sessions/" + sessionId + "/tool-approvals/" + callId, answer);
    }
    Json tasks() { return get("/tasks").json["tasks"]; }
    // A missing count reads as -1, which cannot be mistaken for "no streams left".
    int replyStreams() { return server.call("GET", "/__test/streams?user_id=" + alice.id).json.value("replies", -1); }
    // Polls because the server learns of a closed connection some time after the client has hung
    // up. False means the count was not reached within ten seconds, so callers have to check the
    // result.
    bool waitForReplyStreams(int expected) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (replyStreams() == expected)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

TEST_F(ChatRoutes, SessionsListNewestFirstTitledByTheirFirstMessageAndStayWithTheirUser) {
    const std::string first = newSession();
    const std::string second = newSession();
    EXPECT_TRUE(get("/chat/sessions").json["sessions"][0]["title"].is_null());
    // A message moves its session to the top and titles it: its first line, blanks run together.
    reply("  Plan   the\tweek \nand more", first);
    // `second` is the newer session, so `first` can only lead the list because its message moved
    // it up.
    const Json sessions = get("/chat/sessions").json["sessions"];
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]["id"], first);
    EXPECT_EQ(sessions[0]["title"], "Plan the week");
    EXPECT_EQ(sessions[1]["id"], second);
    // The keys are compared in the order they were sent, which is not alphabetical, so Json has to
    // keep insertion order for this check to hold.
    std::vector<std::string> keys;
    for (auto it = sessions[0].begin(); it != sessions[0].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "user_id", "title", "created_at", "updated_at"}));
    // A later message keeps the title.
    reply("hello", first);
    EXPECT_EQ(get("/chat/sessions").json["sessions"][0]["title"], "Plan the week");

    const Account bob = server.signUp();
    // A user without sessions gets an empty list, while another user's session answers 404 to
    // reading, deleting and posting, just as a deleted one does further down.
    EXPECT_EQ(get("/chat/sessions", bob).json["sessions"], Json::array());
    EXPECT_EQ(get("/chat/sessions/" + first + "/messages", bob).status, 404);
    EXPECT_EQ(server.call("DELETE", "/chat/sessions/" + first, {}, bob.accessToken).status, 404);
    ChatStream intruder(server, bob.accessToken, first, Json{{"content", "hello"}});
    // The status is final only once the request is over, so the wait has to come before it is
    // read.
    intruder.wait();
    EXPECT_EQ(intruder.status(), 404);

    // A title given at creation is kept.
    const Reply named = send("POST", "/chat/sessions", Json{{"title", "Groceries"}});
    EXPECT_EQ(named.json["session"]["title"], "Groceries");
    // Removed again so that the count at the end of the test covers just the two sessions made at
    // the start.
    send("DELETE", "/chat/sessions/" + named.json["session"]["id"].get<std::string>());

    // After the deletion the session is gone for reading and for a second deletion alike; the one
    // left in the list is `second`.
    EXPECT_EQ(send("DELETE", "/chat/sessions/" + first).status, 204);
    EXPECT_EQ(get("/chat/sessions/" + first + "/messages").status, 404);
    EXPECT_EQ(send("DELETE", "/chat/sessions/" + first).status, 404);
    EXPECT_EQ(get("/chat/sessions").json["sessions"].size(), 1u);
}

TEST_F(ChatRoutes, TheStreamIsLfFramedEventsInOrderAndTheStoredMessagesMatchIt) {
    // With the permission stored no prompt comes in between, which makes the first three events
    // predictable.
    allow("create_task");
    const std::string sessionId = newSession();
    ChatStream stream(server, alice.accessToken, sessionId, Json{{"content", "Create a task to call the plumber"}});
    const std::string text = stream.wait();
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.contentType(), "text/event-stream");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Every block is one data line of a JSON object.
    std::size_t start = 0;
    // Splits the raw text itself because chatEvents() drops blocks that do not start with "data: "
    // and would hide a framing error. A keep-alive would fail here too, so the reply has to finish
    // before one is due.
    for (auto end = text.find("\n\n"); end != std::string::npos; end = text.find("\n\n", start)) {
        const std::string block = text.substr(start, end - start);
        start = end + 2;
        EXPECT_TRUE(startsWith(block, "data: {")) << block;
        EXPECT_EQ(block.find('\n'), std::string::npos) << block;
    }
    // Holds only if the text ends with a blank line; anything after the last complete block would
    // leave `start` short of the end.
    EXPECT_EQ(start, text.size());

    const auto events = chatEvents(text);
    const auto types = eventTypes(events);
    // The least a whole reply can have is the three opening events, one piece of content and the
    // completion. This has to stop the test, as the lines below index into the list.
    ASSERT_GE(types.size(), 5u) << text;
    EXPECT_EQ((std::vector<std::string>(types.begin(), types.begin() + 3)),
              (std::vector<std::string>{"message_saved", "tool_call_start", "tool_call_result"}));
    EXPECT_EQ(types.back(), "message_complete");
    std::string streamed;
    // Covers what lies between the three opening events and the completion. The joined pieces are
    // later compared with the stored reply, so no text may be lost or added while streaming.
    for (std::size_t i = 3; i + 1 < events.size(); ++i) {
        EXPECT_EQ(types[i], "content_delta");
        streamed += events[i]["content"].get<std::string>();
    }

    const Json messages = get("/chat/sessions/" + sessionId + "/messages").json["messages"];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["role"], "user");
    // The first event carries the id of the stored user message and the last one that of the
    // assistant's, which ties the stream to what a later GET returns.
    EXPECT_EQ(messages[0]["id"], events.front()["id"]);
    EXPECT_EQ(messages[0]["content"], "Create a task to call the plumber");
    EXPECT_TRUE(messages[0]["tool_calls"].is_null());
    EXPECT_EQ(messages[1]["role"], "assistant");
    EXPECT_EQ(messages[1]["id"], events.back()["id"]);
    EXPECT_EQ(messages[1]["content"], streamed);
    const std::string callId = events[1]["id"];
    // Tool calls are stored as an object keyed by the call id from the stream, not as a list. The
    // outer parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(messages[1]["tool_calls"],
              (Json{{callId, {{"name", "create_task"}, {"result", events[2]["result"]}, {"error", nullptr}}}}));
    EXPECT_TRUE(messages[1]["tool_call_id"].is_null());
    EXPECT_EQ(server.call("GET", "/__test/chat/stats?user_id=" + alice.id).json["assistant_messages"], 1);
}

TEST_F(ChatRoutes, EachPhrasePicksItsToolAndAnswersItsResultType) {
    // These actions write, so each would stop at a prompt without a stored permission, and reply()
    // has no way to answer one.
    for (const char* action : {"create_task", "complete_task", "create_note", "create_goal", "save_to_memory"})
        allow(action);
    ASSERT_EQ(send("PUT", "/users/me/privacy-settings", Json{{"include_people", true}}).status, 200);
    // Due in 2020 and still open, which makes it the one overdue task, while it does not count as
    // due today.
    ASSERT_EQ(send("POST", "/tasks", Json{{"title", "Pay rent"}, {"due_date", "2020-01-01T00:00:00.000Z"}}).status,
              201);
    ASSERT_EQ(send("POST", "/people", Json{{"name", "Sam Carter"}}).status, 201);
    ASSERT_EQ(send("POST", "/notes", Json{{"title", "Trip to Lisbon"}}).status, 201);

    struct Case {
        const char* phrase;
        const char* tool;
        const char* resultType;
        int count;
    };
    // The cases run in order and build on each other. "List my tasks" counts 2 because the plumber
    // task from the first case joins "Pay rent"; the completions come after it, so both tasks are
    // still open when counted. Moving or adding a case can change the counts of the later ones.
    const Case cases[] = {
        {"Create a task to call the plumber", "create_task", "task_created", 1},
        {"What tasks are overdue?", "get_tasks", "task_list", 1},
        {"what's due today", "get_tasks", "task_list", 0},
        {"List my tasks", "get_tasks", "task_list", 2},
        {"Mark call the plumber as done", "complete_task", "task_completed", 1},
        {"complete Pay rent.", "complete_task", "task_completed", 1},
        {"create a note Packing list", "create_note", "note_created", 1},
        {"Find notes about lisbon", "get_notes", "note_list", 1},
        {"create a goal to run a marathon", "create_goal", "goal_created", 1},
        {"Show my goals", "get_goals", "goal_list", 1},
        {"Who is Sam?", "get_people", "person_detail", 1},
        {"find nobody-here", "get_people", "person_list", 0},
        {"Remember that my sister lives in Lyon", "save_to_memory", "memory_saved", 1},
    };
    for (const Case& c : cases) {
        const auto events = reply(c.phrase);
        const Json* start = findEvent(events, "tool_call_start");
        const Json* result = findEvent(events, "tool_call_result");
        // Both pointers are dereferenced below, so a missing event has to end the test here.
        ASSERT_TRUE(start && result) << c.phrase;
        EXPECT_EQ((*start)["name"], c.tool) << c.phrase;
        EXPECT_EQ((*result)["result"]["success"], true) << c.phrase << " " << (*result).dump();
        EXPECT_EQ((*result)["result"]["result_type"], c.resultType) << c.phrase;
        EXPECT_EQ((*result)["result"]["count"], c.count) << c.phrase;
        EXPECT_TRUE((*result)["error"].is_null()) << c.phrase;
        EXPECT_EQ(eventTypes(events).back(), "message_complete") << c.phrase;
    }

    // The items are the REST routes' own JSON; the writes are there to read.
    const auto created = reply("create a task to water the plants tomorrow");
    // Copied out of the event, so the same task can be compared field for field with what the REST
    // route returns for its id.
    const Json task = (*findEvent(created, "tool_call_result"))["result"]["task"];
    EXPECT_EQ(get("/tasks/" + task["id"].get<std::string>()).json, task);
    // A write's card reads its own line ("Task created"): the sentence is the reply's, not the result's message.
    EXPECT_FALSE((*findEvent(created, "tool_call_result"))["result"].contains("message"));
    // The sentence arrives in word-sized pieces, so no single event holds it and the pieces have
    // to be joined before searching.
    std::string said;
    for (const Json& event : created)
        if (event["type"] == "content_delta")
            said += event["content"].get<std::string>();
    EXPECT_NE(said.find("Created the task \"water the plants\""), std::string::npos) << said;
    const Json notes = get("/notes").json["notes"];
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const Json& n) { return n["title"] == "Packing list"; }));
    EXPECT_EQ(get("/goals").json["goals"][0]["title"], "run a marathon");
    // The temporary list returned by reply() lives until the end of this statement, long enough
    // for the memory to be copied out of it.
    const Json memory = (*findEvent(reply("remember that I swim on Fridays"), "tool_call_result"))["result"]["memory"];
    // This sentence names no separate subject, so the whole fact serves as both subject and
    // content.
    EXPECT_EQ(memory,
              (Json{{"category", "personal"}, {"subject", "I swim on Fridays"}, {"content", "I swim on Fridays"}}));
    const Json entries = get("/knowledge/entities").json;
    EXPECT_EQ(entries.back()["content"], "I swim on Fridays");
    // The overdue list names its filter.
    const auto overdue = reply("what tasks are overdue?");
    EXPECT_EQ((*findEvent(overdue, "tool_call_result"))["result"]["filter"], "overdue");
}

TEST_F(ChatRoutes, AnUnknownPhraseAnswersWhatTheAssistantCanDoWithoutATool) {
    const auto events = reply("Tell me a joke");
    // No tool call at all, so the help text has to come as ordinary content followed by the normal
    // completion.
    EXPECT_EQ(findEvent(events, "tool_call_start"), nullptr);
    std::string text;
    for (const Json& event : events)
        if (event["type"] == "content_delta")
            text += event["content"].get<std::string>();
    EXPECT_NE(text.find("Create a task to"), std::string::npos) << text;
    EXPECT_EQ(eventTypes(events).back(), "message_complete");
}

TEST_F(ChatRoutes, ADueDayIsTheUsersLocalDay) {
    // Fourteen hours ahead of UTC, so for most of the day its date is not the UTC one.
    ASSERT_EQ(send("PATCH", "/users/me", Json{{"timezone", "Pacific/Kiritimati"}}).status, 200);
    allow("create_task");
    // Shifting the clock by 14 hours and then reading it as UTC gives the date in that zone. At
    // 12:00 UTC on the 8th, for instance, it is 02:00 on the 9th there.
    const std::time_t later = std::time(nullptr) + std::time_t{14} * 3600;
    std::tm local{};
    gmtime_r(&later, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    const auto events = reply("Create a task to stretch today");
    const Json task = (*findEvent(events, "tool_call_result"))["result"]["task"];
    EXPECT_EQ(task["title"], "stretch");
    // An all-day due date is the local calendar day written as midnight with a Z, not the UTC
    // instant at which that day begins in the user's zone.
    EXPECT_EQ(task["due_date"], std::string(today) + "T00:00:00.000Z");
}

TEST_F(ChatRoutes, PhrasesProposingAFactLeaveAPendingPatchForReview) {
    reply("I prefer tea over coffee");
    reply("My favourite colour is green.");
    // Proposals need no permission and raise no prompt: both replies ended by themselves and left
    // their patches waiting, the earlier one first.
    const Json patches = get("/knowledge/patches").json;
    ASSERT_EQ(patches.size(), 2u) << patches.dump();
    EXPECT_EQ(patches[0]["status"], "pending");
    EXPECT_EQ(patches[0]["proposed_content"]["category"], "preferences");
    EXPECT_EQ(patches[0]["proposed_content"]["content"], "I prefer tea over coffee");
    // The statement is split at "is": what stands between "My" and "is" becomes the subject, here
    // "favourite colour".
    EXPECT_EQ(patches[1]["proposed_content"]["category"], "personal");
    EXPECT_EQ(patches[1]["proposed_content"]["subject"], "favourite colour");
    EXPECT_EQ(get("/knowledge/patches/stats").json["pending_count"], 2);
}

// The answer to an approval prompt, and what the reply and the data show after it.
TEST_F(ChatRoutes, AnApprovalAnswerDecidesTheWriteAndRememberedAnswersSkipTheNextPrompt) {
    struct Case {
        const char* name;
        Json answer;
        bool written;
        const char* nextPermission; // what the next create meets
    };
    // An answer without "remember" settles this one write and leaves the level at "ask"; with it,
    // the level is stored and decides the next create as well.
    const Case cases[] = {
        {"allow", {{"approved", true}}, true, "ask"},
        {"deny", {{"approved", false}}, false, "ask"},
        {"always allow", {{"approved", true}, {"remember", "always_allow"}}, true, "always_allow"},
        {"always deny", {{"approved", false}, {"remember", "always_deny"}}, false, "always_deny"},
    };
    for (const Case& c : cases) {
        // Back to "ask", so a level remembered by an earlier case cannot skip the prompt this one
        // needs.
        send("DELETE", "/users/me/action-permissions/create_task");
        // Earlier cases leave their tasks behind, so the checks compare against this count and not
        // against fixed numbers.
        const std::size_t before = tasks().size();
        const std::string sessionId = newSession();
        ChatStream stream(server, alice.accessToken, sessionId, Json{{"content", "create a task to buy milk"}});
        // Waits for the prompt only. Waiting for the whole reply would block, as the reply cannot
        // go on before the answer below.
        const Json prompt = stream.waitFor("tool_approval_required");
        ASSERT_FALSE(prompt.is_null()) << c.name;
        EXPECT_EQ(prompt["name"], "create_task");
        EXPECT_EQ(prompt["arguments"], (Json{{"title", "buy milk"}}));
        // Nothing is written while the prompt waits.
        EXPECT_EQ(tasks().size(), before) << c.name;
        const std::string callId = prompt["id"];
        // The first answer uses the prompt up. Repeating it finds nothing waiting and gets 404, so
        // a repeated click cannot write twice.
        EXPECT_EQ(approve(sessionId, callId, c.answer).status, 200) << c.name;
        EXPECT_EQ(approve(sessionId, callId, c.answer).status, 404) << c.name << ": answered twice";
        const auto events = chatEvents(stream.wait());
        const Json* result = findEvent(events, "tool_call_result");
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(tasks().size(), before + (c.written ? 1 : 0)) << c.name;
        EXPECT_EQ((*result)["result"]["success"], c.written) << c.name;
        // A refused write is reported twice, in the result and beside it, and both places must
        // carry the same text.
        if (!c.written) {
            EXPECT_EQ((*result)["result"]["result_type"], "error") << c.name;
            EXPECT_TRUE((*result)["error"].is_string()) << c.name;
            EXPECT_EQ((*result)["result"]["error"], (*result)["error"]) << c.name;
        }

        const Json stored = get("/users/me/action-permissions").json;
        // "ask" is the absence of an entry and is not stored as a level. create_task is the one
        // action this test touches, so an entry, if there is one, is the first.
        const std::string level = stored.empty() ? "ask" : stored[0]["permission"].get<std::string>();
        EXPECT_EQ(level, c.nextPermission) << c.name;
        if (level == "ask")
            continue;
        // A remembered answer: the next create runs or fails without a prompt.
        const auto next = reply("create a task to buy bread");
        EXPECT_EQ(findEvent(next, "tool_approval_required"), nullptr) << c.name;
        // For "always_allow" the second create has to succeed and for "always_deny" it has to
        // fail, both without a prompt.
        EXPECT_EQ((*findEvent(next, "tool_call_result"))["result"]["success"], level == "always_allow") << c.name;
    }
}

TEST_F(ChatRoutes, AskingToRetryAFailedToolRunsTheSessionsRequestAgain) {
    // A stored denial makes the tool fail straight away, which gives the retry a real error to
    // quote.
    allow("create_task", "always_deny");
    const std::string sessionId = newSession();
    const auto refused = reply("create a task to buy milk", sessionId);
    const Json error = (*findEvent(refused, "tool_call_result"))["result"]["error"];
    ASSERT_TRUE(error.is_string());
    // Clears the denial, so the retried request meets a prompt and its arguments can be seen
    // before anything is written.
    ASSERT_EQ(send("DELETE", "/users/me/action-permissions/create_task").status, 204);
    const std::string retry = "The \"create_task\" tool call just failed with: \"" + error.get<std::string>() +
                              "\". Please analyze what went wrong and try again with corrected arguments.";
    ChatStream stream(server, alice.accessToken, sessionId, Json{{"content", retry}});
    const Json prompt = stream.waitFor("tool_approval_required");
    ASSERT_FALSE(prompt.is_null());
    // The retry text names only the tool and the error. "buy milk" can therefore come only from
    // the session's earlier message.
    EXPECT_EQ(prompt["arguments"], (Json{{"title", "buy milk"}}));
    EXPECT_EQ(approve(sessionId, prompt["id"], Json{{"approved", true}}).status, 200);
    stream.wait();
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_EQ(tasks()[0]["title"], "buy milk");
    // Nothing in a fresh session to try again: a plain answer, no tool.
    const std::string other = "The \"create_note\" tool call just failed with: \"x\". Please analyze what went wrong.";
    // Called without a session id, so reply() opens a new one that holds no earlier request.
    EXPECT_EQ(findEvent(reply(other), "tool_call_start"), nullptr);
}

TEST_F(ChatRoutes, ReadsNeverAsk) {
    // No permission is stored in this test, so a tool that asked by default would show its prompt
    // here.
    for (const char* phrase : {"list my tasks", "show my goals", "find notes about x"})
        EXPECT_EQ(findEvent(reply(phrase), "tool_approval_required"), nullptr) << phrase;
}

TEST_F(ChatRoutes, AnApprovalIdThatIsUnknownOrNotThisSessionsIs404) {
    const std::string sessionId = newSession();
    ChatStream stream(server, alice.accessToken, sessionId, Json{{"content", "create a note Plans"}});
    const std::string callId = stream.waitFor("tool_approval_required")["id"];
    // Ends the test if the prompt carried no id, since the paths below are built from it.
    ASSERT_FALSE(callId.empty());
    const Account bob = server.signUp();
    const std::string path = "/chat/sessions/" + sessionId + "/tool-approvals/" + callId;
    // Three wrong answers follow: the right id from another user, the right id under another
    // session of the same user, and an id that does not exist. All get the same 404, so the reply
    // does not tell whether the id exists elsewhere.
    EXPECT_EQ(server.callJson("POST", path, Json{{"approved", true}}, bob.accessToken).status, 404);
    EXPECT_EQ(approve(newSession(), callId, Json{{"approved", true}}).status, 404);
    EXPECT_EQ(approve(sessionId, "call_unknown", Json{{"approved", true}}).status, 404);
    // The prompt still waits for its own answer.
    EXPECT_EQ(approve(sessionId, callId, Json{{"approved", false}}).status, 200);
    // The answer was a denial, so the call ends as a failed result and no note exists afterwards.
    EXPECT_EQ(findEvent(chatEvents(stream.wait()), "tool_call_result")->at("result")["success"], false);
    EXPECT_EQ(get("/notes").json["notes"], Json::array());
}

TEST_F(ChatRoutes, AClientGoneWhileTheApprovalWaitsRunsNothing) {
    const std::string sessionId = newSession();
    std::string callId;
    {
        // Hangs up as soon as the prompt is in the text. The block closes the stream object before
        // the server's side of it is examined.
        ChatStream stream(
            server, alice.accessToken, sessionId, Json{{"content", "create a task to leave early"}},
            [](const std::string& text) { return text.find("tool_approval_required") != std::string::npos; });
        const auto events = chatEvents(stream.wait());
        ASSERT_TRUE(findEvent(events, "tool_approval_required"));
        callId = findEvent(events, "tool_approval_required")->at("id");
    }
    // The server notices the hang-up and gives the prompt up.
    ASSERT_TRUE(waitForReplyStreams(0));
    EXPECT_EQ(approve(sessionId, callId, Json{{"approved", true}}).status, 404);
    // Gives a write that was started by mistake a moment to show up before the list is read.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tasks(), Json::array());
    // Only the user's message was kept.
    EXPECT_EQ(get("/chat/sessions/" + sessionId + "/messages").json["messages"].size(), 1u);
}

TEST_F(ChatRoutes, SigningOutEndsAWaitingReply) {
    const std::string sessionId = newSession();
    ChatStream stream(server, alice.accessToken, sessionId, Json{{"content", "create a task to sign out"}});
    // The reply must have reached its prompt before the logout, or the test would not show that a
    // waiting one is ended.
    ASSERT_FALSE(stream.waitFor("tool_approval_required").is_null());
    ASSERT_EQ(server.callJson("POST", "/auth/logout", Json{{"refresh_token", alice.refreshToken}}).status, 200);
    const auto started = std::chrono::steady_clock::now();
    stream.wait();
    // Five seconds is well under the client's ten-second read timeout, so a pass means the server
    // closed the stream and not that the client gave up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(replyStreams(), 0);
}

TEST_F(ChatRoutes, AStoppingServerEndsAWaitingReplyWithoutItsCompletion) {
    ChatStream stream(server, alice.accessToken, newSession(), Json{{"content", "create a task to shut down"}});
    ASSERT_FALSE(stream.waitFor("tool_approval_required").is_null());
    const auto started = std::chrono::steady_clock::now();
    // Stops the server while the reply waits, and the wait must not hold the stop up. The client
    // then sees a stream that simply breaks off.
    server.restart();
    const auto events = chatEvents(stream.wait());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // Without the completion event a client can tell a reply that was cut off from one that
    // finished. The missing tool start shows that the unanswered write was not run.
    EXPECT_EQ(findEvent(events, "message_complete"), nullptr);
    EXPECT_EQ(findEvent(events, "tool_call_start"), nullptr);
    // Listening again before the fixture stops it (a stop before the listen starts is not seen).
    EXPECT_EQ(server.call("GET", "/health").status, 200);
}

TEST_F(ChatRoutes, TheDataAccessSwitchesRefuseTheirKindsWithoutAsking) {
    // People are off unless the user switched them on.
    const auto people = reply("who is Sam");
    const Json* refused = findEvent(people, "tool_call_result");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["result"]["success"], false);
    EXPECT_EQ((*refused)["result"]["result_type"], "error");
    EXPECT_TRUE((*refused)["error"].is_string());

    // No permission for create_task is stored, so the switch has to be checked before the prompt
    // is raised; otherwise the user would be asked about something that is refused anyway.
    ASSERT_EQ(send("PUT", "/users/me/privacy-settings", Json{{"include_tasks", false}}).status, 200);
    const auto tasksOff = reply("create a task to stay hidden");
    EXPECT_EQ(findEvent(tasksOff, "tool_approval_required"), nullptr);
    EXPECT_EQ((*findEvent(tasksOff, "tool_call_result"))["result"]["result_type"], "error");
    EXPECT_EQ(tasks(), Json::array());
    // Knowledge off: no memory is saved and no fact proposed.
    ASSERT_EQ(send("PUT", "/users/me/privacy-settings", Json{{"include_knowledge", false}}).status, 200);
    // Allowed on purpose, so the failure below can only come from the knowledge switch and not
    // from a permission.
    allow("save_to_memory");
    EXPECT_EQ((*findEvent(reply("remember that I hide"), "tool_call_result"))["result"]["success"], false);
    // The phrase would normally leave a pending patch. It runs no tool, so the switch has to cover
    // proposals separately.
    reply("I prefer silence");
    EXPECT_EQ(get("/knowledge/entities").json, Json::array());
    EXPECT_EQ(get("/knowledge/patches").json, Json::array());
}

TEST_F(ChatRoutes, APickedTaskIsTheOneCompletedAndOnlyWhenItIsTheUsers) {
    allow("complete_task");
    // The mention is displayed as "Report", the exact title of this task, while the id sent is
    // that of the draft. Only an assistant that goes by the id completes the right one.
    const std::string report = send("POST", "/tasks", Json{{"title", "Report"}}).json["id"];
    const std::string draft = send("POST", "/tasks", Json{{"title", "Report draft"}}).json["id"];
    const Account bob = server.signUp();
    const std::string bobs = server.callJson("POST", "/tasks", Json{{"title", "Report"}}, bob.accessToken).json["id"];
    // The mentions need all three opening braces, for the list, the object and its first pair;
    // with one pair fewer the value would be an object and not a list.
    const auto completeWith = [&](const std::string& id) {
        ChatStream stream(
            server, alice.accessToken, newSession(),
            Json{{"content", "complete @Report"},
                 {"mentions", {{{"entity_type", "task"}, {"entity_id", id}, {"display_name", "Report"}}}}});
        return chatEvents(stream.wait());
    };
    const auto picked = completeWith(draft);
    EXPECT_EQ((*findEvent(picked, "tool_call_result"))["result"]["task"]["id"], draft);
    EXPECT_TRUE(get("/tasks/" + report).json["completed_at"].is_null());
    // Another user's task is not there to complete.
    const auto stranger = completeWith(bobs);
    EXPECT_EQ((*findEvent(stranger, "tool_call_result"))["result"]["result_type"], "error");
    // Read with the owner's token, because the task is not visible to the user who tried to
    // complete it.
    EXPECT_TRUE(get("/tasks/" + bobs, bob).json["completed_at"].is_null());
}

TEST_F(ChatRoutes, CompletingATaskThatIsNotThereFailsWithoutAsking) {
    // The permission is still "ask" here, so the task has to be looked up before the prompt;
    // asking first would have the user approve something that cannot be done.
    const auto events = reply("complete the missing thing");
    EXPECT_EQ(findEvent(events, "tool_approval_required"), nullptr);
    const Json* result = findEvent(events, "tool_call_result");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["result"]["success"], false);
    EXPECT_EQ((*result)["result"]["result_type"], "error");
}

TEST_F(ChatRoutes, ActionPermissionsAreStoredPerUserAndResetToAsk) {
    allow("save_to_memory");
    allow("create_task", "always_deny");
    // The second level replaces the first, which is why the list below has one entry for
    // create_task.
    allow("create_task", "always_allow");
    // create_task is listed first although save_to_memory was set first, so the list does not
    // follow the order of the requests.
    EXPECT_EQ(get("/users/me/action-permissions").json,
              (Json{{{"action_type", "create_task"}, {"permission", "always_allow"}},
                    {{"action_type", "save_to_memory"}, {"permission", "always_allow"}}}));
    EXPECT_EQ(send("DELETE", "/users/me/action-permissions/create_task").status, 204);
    // Resetting an action that has no entry succeeds as well, so a client may repeat the request
    // without checking first.
    EXPECT_EQ(send("DELETE", "/users/me/action-permissions/create_task").status, 204);
    EXPECT_EQ(get("/users/me/action-permissions").json.size(), 1u);
    EXPECT_EQ(get("/users/me/action-permissions", server.signUp()).json, Json::array());

    // "ask" is refused as a stored level: going back to it is done by deleting the entry.
    for (const Json& body : {Json{{"permission", "ask"}}, Json{{"permission", "sometimes"}}, Json{{"permission", 1}},
                             Json::object(), Json::array()})
        EXPECT_EQ(send("PUT", "/users/me/action-permissions/create_task", body).status, 400) << body.dump();
    // Unknown names, an encoded slash, encoded dots and an extra path segment must all be refused
    // before anything is stored under them.
    for (const char* action : {"launch_rockets", "create_task%2F..", "%2E%2E", "create_task/extra"})
        EXPECT_EQ(
            send("PUT", std::string("/users/me/action-permissions/") + action, Json{{"permission", "always_allow"}})
                .status,
            400)
            << action;
    EXPECT_EQ(send("DELETE", "/users/me/action-permissions/launch_rockets").status, 400);
}

TEST_F(ChatRoutes, HostileBodiesAndIdsAre400AndStoreNothing) {
    const std::string sessionId = newSession();
    const std::string messages = "/chat/sessions/" + sessionId + "/messages";
    // Covers the wrong top-level type, missing, mistyped, blank and overlong content, malformed
    // mentions, cut-off JSON, a byte that cannot occur in UTF-8, and deep nesting.
    const std::vector<std::string> bodies = {
        "[]",
        "\"hello\"",
        "{}",
        R"({"content": 5})",
        R"({"content": "   "})",
        R"({"content": null})",
        Json{{"content", std::string(20001, 'a')}}.dump(),
        R"({"content": "hi", "mentions": {}})",
        R"({"content": "hi", "mentions": [1]})",
        R"({"content": "hi", "mentions": [{"entity_type": "task"}]})",
        R"({"content": "hi", "mentions": [{"entity_type": "task", "entity_id": 7}]})",
        R"({"content": "hi)",
        "{\"content\": \"a\xFF\"}",
        R"({"content": "hi", "mentions": )" + std::string(100, '[') + std::string(100, ']') + "}",
    };
    // Sent as raw text because several of these are not valid JSON and could not be built as a
    // Json value. The label is cut to 80 characters to keep the overlong body out of the failure
    // message.
    for (const std::string& body : bodies)
        EXPECT_EQ(server.call("POST", messages, body, alice.accessToken).status, 400) << body.substr(0, 80);
    // Encoded dots, slashes, a question mark and a zero byte must not be decoded into another
    // path, and "%zz" is no valid escape at all.
    for (const char* id : {"%2E%2E", "a%2Fb", "%2F", "", ".", "a%3Fb", "%00", "%zz"})
        EXPECT_EQ(server
                      .call("POST", std::string("/chat/sessions/") + id + "/messages", R"({"content":"hi"})",
                            alice.accessToken)
                      .status,
                  400)
            << id;
    for (const char* path : {"/chat/sessions/%2E%2E/messages", "/chat/sessions/a%2Fb/messages"})
        EXPECT_EQ(get(path).status, 400) << path;
    EXPECT_EQ(send("DELETE", "/chat/sessions/%2E%2E").status, 400);
    // An id that is well formed but unknown gets 404, as opposed to the 400 for the malformed ones
    // above.
    EXPECT_EQ(get("/chat/sessions/not-a-session/messages").status, 404);
    // Approval answers are checked before any lookup.
    const std::string approvals = "/chat/sessions/" + sessionId + "/tool-approvals/";
    for (const Json& body : {Json::object(), Json{{"approved", "yes"}}, Json{{"approved", true}, {"remember", "ask"}},
                             Json{{"approved", true}, {"remember", 1}}})
        EXPECT_EQ(send("POST", approvals + "call_x", body).status, 400) << body.dump();
    EXPECT_EQ(send("POST", approvals + "%2E%2E", Json{{"approved", true}}).status, 400);
    EXPECT_EQ(send("POST", "/chat/sessions", Json{{"title", 7}}).status, 400);
    EXPECT_EQ(server.call("POST", "/chat/sessions", "[1]", alice.accessToken).status, 400);

    // Every refused body was posted to this one session, so an empty list shows that none of them
    // left a message behind.
    EXPECT_EQ(get(messages).json["messages"], Json::array());
    // A body sent in pieces is read like any other.
    const Reply chunked = server.callChunked("POST", messages, R"({"content":"hello"})", 3, alice.accessToken);
    EXPECT_EQ(chunked.status, 200);
    EXPECT_NE(chunked.body.find("message_complete"), std::string::npos);
    // A well-formed mention is accepted.
    ChatStream fine(server, alice.accessToken, sessionId,
                    Json{{"content", "hello"},
                         {"mentions", {{{"entity_type", "task"}, {"entity_id", "t1"}, {"display_name", "Rent"}}}}});
    fine.wait();
    EXPECT_EQ(fine.status(), 200);
}

class ChatStreamFaults : public ChatRoutes {
protected:
    // With 20 ms between keep-alives the tests can count several without long waits.
    ChatStreamFaults()
        : ChatRoutes([](ServerOptions& o) { o.keepAliveMs = 20; }) {}

    void arm(const Json& fault) { ASSERT_EQ(server.callJson("POST", "/__test/faults", fault).status, 201); }
};

TEST_F(ChatStreamFaults, ADropCutsTheStreamAfterItsEventsAndAStallSendsOnlyKeepAlives) {
    // Two events get through, the saved message and the tool's start; the connection is then cut
    // before the result.
    arm({{"path_prefix", "/chat/sessions"}, {"action", "drop"}, {"after_events", 2}});
    allow("create_task");
    const std::string sessionId = newSession();
    ChatStream dropped(server, alice.accessToken, sessionId, Json{{"content", "create a task to fix the sink"}});
    EXPECT_EQ(eventTypes(chatEvents(dropped.wait())), (std::vector<std::string>{"message_saved", "tool_call_start"}));
    // The tool had run: its write and the reply that records it are kept.
    EXPECT_EQ(tasks().size(), 1u);
    const Json kept = get("/chat/sessions/" + sessionId + "/messages").json["messages"];
    ASSERT_EQ(kept.size(), 2u);
    // The call id is not known here because the stream was cut, so the single entry is reached
    // through begin().
    EXPECT_EQ(kept[1]["tool_calls"].begin()->at("name"), "create_task");
    // The fault struck once; the next reply is whole.
    EXPECT_EQ(eventTypes(reply("hello")).back(), "message_complete");

    arm({{"path_prefix", "/chat/sessions"}, {"action", "stall"}, {"after_events", 1}});
    // The stop condition is what ends this stream. The keep-alives keep coming, so the client's
    // read timeout would not fire.
    ChatStream stalled(server, alice.accessToken, newSession(), Json{{"content", "hello"}},
                       [](const std::string& text) { return countOf(text, ": keep-alive\n\n") >= 3; });
    const std::string text = stalled.wait();
    EXPECT_GE(countOf(text, ": keep-alive\n\n"), 3);
    EXPECT_EQ(eventTypes(chatEvents(text)), (std::vector<std::string>{"message_saved"}));
    // The client has hung up, and a stalled reply must notice that and give its stream back.
    EXPECT_TRUE(waitForReplyStreams(0));
}

TEST_F(ChatStreamFaults, StreamFaultsNeedDropOrStallAndLeaveOtherRoutesAlone) {
    // Each of these breaks one rule: an event count on a fault that is not for streams, a stall
    // without a count, and a negative count.
    for (const Json& fault : {Json{{"path_prefix", "/chat"}, {"action", "status"}, {"after_events", 1}},
                              Json{{"path_prefix", "/chat"}, {"action", "stall"}},
                              Json{{"path_prefix", "/chat"}, {"action", "drop"}, {"after_events", -1}}})
        EXPECT_EQ(server.callJson("POST", "/__test/faults", fault).status, 400) << fault.dump();
    // The prefix matches every path and zero cuts before the first event. The plain requests that
    // follow would use the fault up if it applied to them.
    arm({{"path_prefix", "/"}, {"action", "drop"}, {"after_events", 0}});
    // An ordinary route does not take a stream's fault.
    EXPECT_EQ(get("/chat/sessions").status, 200);
    ChatStream cut(server, alice.accessToken, newSession(), Json{{"content", "hello"}});
    // The fault was therefore still armed when the reply began, and not even the saved-message
    // event came through.
    EXPECT_TRUE(chatEvents(cut.wait()).empty());
}

TEST_F(ChatStreamFaults, KeepAlivesFlowWhileAnApprovalWaits) {
    const std::string sessionId = newSession();
    ChatStream stream(server, alice.accessToken, sessionId, Json{{"content", "create a goal to read more"}});
    const std::string callId = stream.waitFor("tool_approval_required")["id"];
    ASSERT_FALSE(callId.empty());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Keep-alives are comments and not events, so waitFor() cannot see them and the raw text is
    // polled. The blank line is part of the search so that a half-received one is not counted.
    while (countOf(stream.text(), ": keep-alive\n\n") < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(countOf(stream.text(), ": keep-alive\n\n"), 3);
    EXPECT_EQ(approve(sessionId, callId, Json{{"approved", true}}).status, 200);
    // The prompt is still good after the keep-alives, and the reply then completes as usual.
    EXPECT_EQ(eventTypes(chatEvents(stream.wait())).back(), "message_complete");
    EXPECT_EQ(get("/goals").json["goals"].size(), 1u);
}

TEST(ChatStreamLimit, ReplyAndEventStreamsShareTheLimit) {
    LiveServer server([](ServerOptions& o) {
        o.maxStreams = 1;
        // Frequent keep-alives also let the receiver see the stop flag soon, so destroying a
        // stream that still waits does not take long.
        o.keepAliveMs = 20;
    });
    const Account alice = server.signUp();
    const std::string sessionId =
        server.callJson("POST", "/chat/sessions", Json{{"title", nullptr}}, alice.accessToken).json["session"]["id"];
    {
        // A reply waiting for its approval holds the one stream.
        ChatStream waiting(server, alice.accessToken, sessionId, Json{{"content", "create a task to wait"}});
        ASSERT_FALSE(waiting.waitFor("tool_approval_required").is_null());
        ChatStream second(server, alice.accessToken, sessionId, Json{{"content", "hello"}});
        second.wait();
        // The refusal is a plain status sent in place of a stream, so the client learns of it
        // without reading any events.
        EXPECT_EQ(second.status(), 503);
        httplib::Client client("127.0.0.1", server.port());
        // The realtime route is tried too, because it draws on the same limit as the replies; with
        // a limit of its own it would be accepted here.
        const auto events =
            client.Get("/realtime/events", httplib::Headers{{"Authorization", "Bearer " + alice.accessToken}});
        ASSERT_TRUE(events);
        EXPECT_EQ(events->status, 503);
    }
    // Once it is gone the slot is free again.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Leaving the block hung up on the waiting reply, but the server frees the slot only once it
    // has noticed, hence the polling before the next attempt.
    while (server.call("GET", "/__test/streams?user_id=" + alice.id).json.value("replies", -1) != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ChatStream third(server, alice.accessToken, sessionId, Json{{"content", "hello"}});
    third.wait();
    EXPECT_EQ(third.status(), 200);
    // The refused message was not stored.
    const Json messages =
        server.call("GET", "/chat/sessions/" + sessionId + "/messages", {}, alice.accessToken).json["messages"];
    std::vector<std::string> contents;
    for (const Json& m : messages)
        if (m["role"] == "user")
            contents.push_back(m["content"]);
    // The first message was stored when its reply began and stays although the client left.
    // "hello" was sent twice and appears once, for the attempt that was let in.
    EXPECT_EQ(contents, (std::vector<std::string>{"create a task to wait", "hello"}));
}

TEST(ChatStreamLimit, OneUserCannotHoldMoreRepliesThanTheirStreamLimit) {
    LiveServer server([](ServerOptions& o) {
        // Only the limit per user is lowered, so the refusal below cannot come from the overall
        // limit, as the second user's success confirms.
        o.maxStreamsPerUser = 1;
        o.keepAliveMs = 20;
    });
    const Account alice = server.signUp();
    const Account bob = server.signUp();
    const auto session = [&server](const Account& who) -> std::string {
        return server.callJson("POST", "/chat/sessions", Json{{"title", nullptr}}, who.accessToken)
            .json["session"]["id"];
    };
    ChatStream waiting(server, alice.accessToken, session(alice), Json{{"content", "create a task to wait"}});
    ASSERT_FALSE(waiting.waitFor("tool_approval_required").is_null());
    // Uses a new session on purpose: the limit counts a user's replies across all their sessions.
    ChatStream second(server, alice.accessToken, session(alice), Json{{"content", "hello"}});
    second.wait();
    EXPECT_EQ(second.status(), 503);
    // The waiting reply is not ended by it, and other users go on.
    EXPECT_EQ(server.call("GET", "/__test/streams?user_id=" + alice.id).json["replies"], 1);
    ChatStream others(server, bob.accessToken, session(bob), Json{{"content", "hello"}});
    others.wait();
    EXPECT_EQ(others.status(), 200);
}

// The phrase rules without a server.
TEST(ChatIntents, PhrasesPickToolsAndArguments) {
    struct Case {
        const char* phrase;
        const char* tool; // "" for no tool
        Json arguments;
    };
    // The command words match in any case while the title keeps its own. A trailing day word moves
    // to "due", as in "call mom today." with title "call mom" and due "today"; closing punctuation
    // and surrounding quotes go. A create without a title picks no tool, and a curly apostrophe
    // counts as a straight one. The retry text yields its tool with empty arguments, as no session
    // is at hand here to supply them.
    const Case cases[] = {
        {"Create a task to call the plumber tomorrow",
         "create_task",
         {{"title", "call the plumber"}, {"due", "tomorrow"}}},
        {"create a task to call mom today.", "create_task", {{"title", "call mom"}, {"due", "today"}}},
        {"CREATE A TASK TO Stay Up Late", "create_task", {{"title", "Stay Up Late"}}},
        {"create a task to \"Ship it\"", "create_task", {{"title", "Ship it"}}},
        {"create a task to", "", Json::object()},
        {"Complete call the plumber", "complete_task", {{"title", "call the plumber"}}},
        {"mark Pay rent as done!", "complete_task", {{"title", "Pay rent"}}},
        {"What tasks are overdue?", "get_tasks", {{"filter", "overdue"}}},
        {"What\xE2\x80\x99s due today", "get_tasks", {{"filter", "today"}}},
        {"list my tasks", "get_tasks", {{"filter", "all"}}},
        {"Create a note called Ideas", "create_note", {{"title", "Ideas"}}},
        {"find notes about the trip", "get_notes", {{"query", "the trip"}}},
        {"show my goals", "get_goals", Json::object()},
        {"Create a goal to run 10k", "create_goal", {{"title", "run 10k"}}},
        {"who is Sam?", "get_people", {{"query", "Sam"}}},
        {"find @Sam", "get_people", {{"query", "Sam"}}},
        {"Remember that the gate code is 4512", "save_to_memory", {{"content", "the gate code is 4512"}}},
        {"I prefer mornings", "", Json::object()},
        {"good morning", "", Json::object()},
        {"The \"create_task\" tool call just failed with: \"denied\". Please analyze what went wrong and try again.",
         "create_task", Json::object()},
        {"", "", Json::object()},
    };
    for (const Case& c : cases) {
        const ChatIntent intent = readChatIntent(c.phrase, {});
        EXPECT_EQ(intent.tool, c.tool) << c.phrase;
        // Without a tool the arguments mean nothing and are not compared.
        if (*c.tool) {
            EXPECT_EQ(intent.arguments, c.arguments) << c.phrase;
        }
    }
    // A picked person names the one meant.
    const ChatIntent picked = readChatIntent("who is Sam", {ChatMention{"person", "p-7", "Sam"}});
    EXPECT_EQ(picked.arguments, (Json{{"query", "Sam"}, {"person_id", "p-7"}}));

    EXPECT_EQ(readChatIntent("I prefer mornings", {}).kind, ChatIntent::Kind::Proposal);
    EXPECT_EQ(readChatIntent("my dog is called Rex", {}).proposal["subject"], "dog");
    // Nothing stands between "my" and "is", so there is no subject to propose and the phrase falls
    // back to the help answer.
    EXPECT_EQ(readChatIntent("my is", {}).kind, ChatIntent::Kind::Help);
}

TEST(ChatIntents, RepliesStreamInWordChunksThatJoinToTheText) {
    const std::string text = "Two  words\nand a line";
    // Each piece keeps the whitespace that follows its word, including the double space and the
    // line break, so a client only has to join the pieces and add nothing.
    const auto chunks = chatWordChunks(text);
    EXPECT_EQ(chunks, (std::vector<std::string>{"Two  ", "words\n", "and ", "a ", "line"}));
    EXPECT_TRUE(chatWordChunks("").empty());
}

TEST(ChatIntents, ATitleIsTheFirstLineCutAtSixtyCharacters) {
    // Blank lines at the front are skipped, then the first line with text is taken and its runs of
    // spaces become one.
    EXPECT_EQ(ChatStore::titleFrom("\n\n  first   line \nsecond"), "first line");
    EXPECT_EQ(ChatStore::titleFrom(std::string(70, 'x')), std::string(60, 'x'));
    // Cut between characters, never inside one.
    std::string accented;
    // Each added character takes two bytes in UTF-8, so the 70 make 140 bytes and the cut at 60
    // characters leaves 120. A cut at 60 bytes would keep only 30 of them.
    for (int i = 0; i < 70; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(ChatStore::titleFrom(accented).size(), 120u);
    // Blank text yields an empty title instead of one made of spaces.
    EXPECT_EQ(ChatStore::titleFrom("   "), "");
}

// The overdue list's rule, the overdue alert's: a timed task once its time has passed, an all-day one once its
// day has passed, both in the user's zone. The zones are those of the client's user-zones table.
TEST(ChatOverdueRule, TimedTasksOnceTheirTimeAllDayTasksOnceTheirDay) {
    // Spans offsets from 11 hours behind UTC to 14 ahead and includes half-hour ones, so a rule
    // that works with the UTC day fails in some of them.
    const char* zones[] = {"UTC",
                           "America/New_York",
                           "Europe/Berlin",
                           "Asia/Kolkata",
                           "Pacific/Kiritimati",
                           "America/St_Johns",
                           "Pacific/Pago_Pago"};
    struct Case {
        const char* name;
        std::int64_t dueFromNowSeconds; // timed: the due instant from now
        int dueDayFromToday;            // all-day: the due date from the local today
        bool timed;
        bool overdue;
    };
    // Timed cases use the seconds and ignore the day offset, all-day cases the reverse. The due
    // time at -60 falls on the current local day, so only the time can make it overdue.
    const Case cases[] = {
        {"timed, a minute ago today", -60, 0, true, true}, {"timed, in a minute today", 60, 0, true, false},
        {"timed, yesterday", -86'400, 0, true, true},      {"all-day, today", 0, 0, false, false},
        {"all-day, yesterday", 0, -1, false, true},        {"all-day, tomorrow", 0, 1, false, false},
    };
    for (const char* name : zones) {
        const TimeZone zone = TimeZone::load(name);
        // 21:03 local on the New York spring-forward day, so the hour before is still that local day.
        const std::int64_t localNow = daysFromCivil({2026, 3, 8}) * 86'400 + 21 * 3600 + 3 * 60;
        // The local clock time is the same in every zone and the UTC instant differs, which puts
        // each zone through the same cases.
        const std::int64_t now = zone.toUtc(localNow) * 1000;
        // Converted back to local seconds before dividing, so this is the number of the user's day
        // and not of the UTC day.
        const std::int64_t today = floorDiv(zone.toLocal(now / 1000), 86'400);
        for (const Case& c : cases) {
            Json task{{"title", c.name}, {"has_due_time", c.timed}};
            if (c.timed) {
                task["due_date"] = isoTimestamp(now + c.dueFromNowSeconds * 1000);
            } else {
                const CivilDate day = civilFromDays(today + c.dueDayFromToday);
                char text[32];
                // Always midnight with a Z, whatever the zone. In New York it is already 01:03 UTC
                // on the 9th, so today's task, dated the 8th at 00:00 UTC, lies in the past as an
                // instant and still must not count as overdue.
                std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00.000Z", day.year, day.month, day.day);
                task["due_date"] = text;
            }
            EXPECT_EQ(chatTaskOverdue(task, now, zone), c.overdue) << name << ": " << c.name;
        }
        // A task without a due date is never overdue, and the missing fields must not cause an
        // error.
        EXPECT_FALSE(chatTaskOverdue(Json{{"title", "undated"}}, now, zone)) << name;
    }
}

} // namespace
} // namespace korvella::server::testing
