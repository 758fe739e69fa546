/*
 * Serves chat sessions, their messages, per-action permissions and streamed assistant replies over
 * HTTP. Posting a message stores the user's text, then installs a content provider that runs the
 * reply and writes its events through a ChatReplyWriter. When a write tool needs consent, that
 * reply waits in ChatApprovals until a separate request answers its tool-call id, so both handlers
 * must share one approvals object. A stream slot is taken before the message is stored and is
 * given back when storing fails or the stream ends. Once the stream has begun the status is
 * already 200, so later failures travel as events.
 */
#include "body_reader.h"
#include "chat_assistant.h"
#include "chat_store.h"
#include "crypto.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "server_log.h"
#include "test_hook_user.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace korvella::server {
namespace {

using ChatClock = std::chrono::steady_clock;

// A message's text, in characters; far above anything typed, well under the body limit.
constexpr std::size_t kMaxChatContentChars = 20000;
constexpr std::size_t kMaxChatMentions = 50;
// How long a reply waits for an approval before it gives up (the client gives up after 180 s of no events).
constexpr auto kChatApprovalPatience = std::chrono::minutes(10);
// Bounds how long a waiting reply goes before it looks at its client again, both while it awaits
// an approval and between text chunks.
constexpr auto kChatPollStep = std::chrono::milliseconds(20);

const char* const kChatPathMessage = "Unsafe id in the path";

// Approvals a reply waits for, by tool-call id. An answer is taken once; an abandoned wait is gone, so a late
// answer finds nothing (404).
class ChatApprovals {
public:
    // Held by the map and by the waiting reply at once: answering erases the map entry, yet the
    // reply still reads `approved` through its own pointer. The three strings are fixed at
    // creation; `approved` is written and read only under m_mutex.
    struct Wait {
        std::string userId;
        std::string sessionId;
        std::string action;
        std::optional<bool> approved;
    };

    // An id must be fresh: a second open under the same id replaces the map entry, and the first
    // waiter could then no longer be answered.
    std::shared_ptr<Wait> open(const std::string& id, const std::string& userId, const std::string& sessionId,
                               const std::string& action) {
        auto wait = std::make_shared<Wait>(Wait{userId, sessionId, action, std::nullopt});
        std::lock_guard lock(m_mutex);
        m_waits[id] = wait;
        return wait;
    }

    // The action the answered call was about; null for an id that is unknown, answered, abandoned, or another
    // user's or session's. `beforeWake` runs before the waiting reply sees the answer.
    std::optional<std::string> answer(const std::string& id, const std::string& userId, const std::string& sessionId,
                                      bool approved, const std::function<void(const std::string&)>& beforeWake) {
        std::string action;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_waits.find(id);
            // The three mismatches give the same result, so a caller cannot tell a foreign id from
            // an unknown one.
            if (it == m_waits.end() || it->second->userId != userId || it->second->sessionId != sessionId)
                return std::nullopt;
            action = it->second->action;
            // Runs under m_mutex, so the callback must not call back into this object: std::mutex
            // is not recursive. If it throws, the entry stays in the map unanswered and the same
            // id can be answered again.
            beforeWake(action);
            it->second->approved = approved;
            m_waits.erase(it);
        }
        // One condition variable serves every wait, so all waiters are woken and each tests its
        // own `approved`; waking just one could pick a reply whose answer has not come.
        m_answered.notify_all();
        return action;
    }

    // The answer once given, or null after `step` without one.
    std::optional<bool> await(const std::shared_ptr<Wait>& wait, std::chrono::milliseconds step) {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping, so an answer given between two calls is seen at
        // once, and a wake-up meant for another reply puts this one back to sleep for the rest of
        // the step.
        m_answered.wait_for(lock, step, [&wait] { return wait->approved.has_value(); });
        return wait->approved;
    }

    // Harmless after an answer, since the entry is then already erased.
    void abandon(const std::string& id) {
        std::lock_guard lock(m_mutex);
        m_waits.erase(id);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    // An entry lives from open() until answer() or abandon(), so a reply that stops waiting
    // without an answer must abandon its id or the entry stays.
    std::map<std::string, std::shared_ptr<Wait>> m_waits;
};

// Writes one reply's events as server-sent events (LF framing only) and notices when its client is gone: a
// failed write, the peer closing the connection, or the hub ending the stream (sign-out). Applies an armed
// drop or stall fault once the fault's number of events was sent.
class ChatReplyWriter {
public:
    // The sink is kept by reference, so a writer must not outlive the provider call that received
    // it. A negative `fd` is accepted and merely turns off the check for a closed peer.
    ChatReplyWriter(httplib::DataSink& sink, int fd, std::shared_ptr<RealtimeHub::Stream> slot,
                    std::optional<FaultInjector::Fault> fault, std::chrono::milliseconds keepAlive)
        : m_sink(sink)
        , m_fd(fd)
        , m_slot(std::move(slot))
        , m_fault(std::move(fault))
        , m_keepAlive(keepAlive) {}

    bool alive() const { return m_alive; }

    // Looks for a departure now, where alive() only reports what was last found. The state
    // latches: nothing sets m_alive back to true, so a writer that lost its client stays gone.
    bool gone() {
        if (!m_alive)
            return true;
        if (m_slot->isClosed() || (m_fd >= 0 && peerHasClosed(m_fd)))
            m_alive = false;
        return !m_alive;
    }

    bool send(const Json& event) {
        if (gone())
            return false;
        // Strikes in place of the event after the last permitted one. With afterEvents at 2, the
        // calls that see m_sent at 0 and 1 write normally and the third strikes; with 0 not even
        // the first event goes out.
        if (m_fault && m_sent >= m_fault->afterEvents) {
            strike();
            return false;
        }
        // dump() without an indent escapes line breaks inside strings, so the event fits on a
        // single data line and the blank line after it is what ends the event.
        if (!write("data: " + event.dump() + "\n\n"))
            return false;
        ++m_sent;
        return true;
    }

    // Waits `duration`, with keep-alives, while the client stays; false once it is gone.
    bool pause(std::chrono::milliseconds duration) {
        const auto end = ChatClock::now() + duration;
        while (ChatClock::now() < end) {
            if (!tick())
                return false;
            // Sleeping for the smaller of the step and the time left avoids overshooting: 50 ms
            // becomes naps of about 20, 20 and 10. If the end passes between the two clock reads
            // the difference is negative and sleep_for returns at once.
            std::this_thread::sleep_for(std::min<ChatClock::duration>(kChatPollStep, end - ChatClock::now()));
        }
        // Checked once more because the client may have left during the last nap; with a zero
        // duration this is the only check.
        return !gone();
    }

    // A keep-alive when one is due; false once the client is gone.
    bool tick() {
        if (gone())
            return false;
        // Real events reset m_lastWrite too, so keep-alives only fill silences. A line that starts
        // with a colon is a comment in server-sent events, which clients skip, and it does not
        // count towards m_sent.
        if (ChatClock::now() - m_lastWrite >= m_keepAlive)
            return write(": keep-alive\n\n");
        return true;
    }

    // Ends the chunked body properly, and only for a client still there; after a loss the provider
    // returns false instead.
    void finish() {
        if (m_alive)
            m_sink.done();
    }

private:
    bool write(const std::string& frame) {
        if (!m_alive)
            return false;
        // A failed write is remembered in m_alive, so later sends return false without touching
        // the sink again.
        if (!m_sink.write(frame.data(), frame.size()))
            m_alive = false;
        m_lastWrite = ChatClock::now();
        return m_alive;
    }

    // Requires m_fault to be set. Either action ends with m_alive false, so the body is never
    // finished normally after a strike.
    void strike() {
        if (m_fault->action == FaultInjector::Action::Stall) {
            // Keep-alives only, until the client gives up.
            while (tick())
                std::this_thread::sleep_for(kChatPollStep);
        } else if (m_fd >= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
        }
        m_alive = false;
    }

    httplib::DataSink& m_sink;
    int m_fd;
    std::shared_ptr<RealtimeHub::Stream> m_slot;
    std::optional<FaultInjector::Fault> m_fault;
    std::chrono::milliseconds m_keepAlive;
    // Starts at construction, so the first keep-alive falls due a full interval after the stream
    // began.
    ChatClock::time_point m_lastWrite = ChatClock::now();
    // Counts events written successfully; the fault threshold is compared with it.
    int m_sent = 0;
    bool m_alive = true;
};

// Owns copies of everything it holds, because the reply runs from the provider after the route
// handler has returned.
struct ChatReplyRequest {
    std::string userId;
    std::string sessionId;
    std::string userMessageId;
    std::string content;
    std::vector<ChatMention> mentions;
};

std::vector<ChatMention> readChatMentions(const Json& body) {
    std::vector<ChatMention> mentions;
    const auto it = body.find("mentions");
    // An absent member and an explicit null both mean no mentions.
    if (it == body.end() || it->is_null())
        return mentions;
    if (!it->is_array() || it->size() > kMaxChatMentions)
        throw HttpError(400, "mentions must be a list of at most " + std::to_string(kMaxChatMentions) + " items",
                        Json{{"member", "mentions"}});
    for (const Json& item : *it) {
        if (!item.is_object())
            throw HttpError(400, "mentions must hold objects", Json{{"member", "mentions"}});
        ChatMention mention{requireText(item, "entity_type"), requireText(item, "entity_id"),
                            optionalText(item, "display_name")};
        // These limits count bytes, unlike the content limit, which counts code points.
        if (mention.entityType.size() > 64 || mention.entityId.size() > 200)
            throw HttpError(400, "mentions must name an item by its type and id", Json{{"member", "mentions"}});
        mentions.push_back(std::move(mention));
    }
    return mentions;
}

// Returns the text exactly as sent: leading and trailing white space is only looked at to refuse a
// message made of nothing else.
std::string readChatContent(const Json& body) {
    const auto it = body.find("content");
    if (it == body.end() || !it->is_string())
        throw HttpError(400, "content must be text", Json{{"member", "content"}});
    const std::string& content = it->get_ref<const std::string&>();
    if (content.find_first_not_of(" \t\r\n") == std::string::npos)
        throw HttpError(400, "content must not be blank", Json{{"member", "content"}});
    // Counting code points treats scripts alike: 20000 characters of four bytes each pass,
    // although they take 80000 bytes.
    if (codePointCount(content) > kMaxChatContentChars)
        throw HttpError(400, "content must be at most " + std::to_string(kMaxChatContentChars) + " characters",
                        Json{{"member", "content"}});
    return content;
}

// Holds the same result and error as the tool_call_result event, so a conversation loaded later
// agrees with what was streamed.
Json chatToolCallEntry(const std::string& name, const ChatToolOutcome& outcome) {
    return Json{{"name", name}, {"result", outcome.result}, {"error", outcome.error}};
}

// The whole reply: the tool (asking first when the user's permission says so), then the text in word chunks,
// then the stored message. Returns when the reply is complete or the client is gone; nothing runs after that.
void streamChatReply(ServerContext& ctx, ChatStore& store, ChatAssistant& assistant, ChatApprovals& approvals,
                     const ChatReplyRequest& request, ChatReplyWriter& out) {
    // Tells the client the id its message was stored under. If this cannot be sent, no tool runs
    // and no answer is stored.
    if (!out.send(Json{{"type", "message_saved"}, {"id", request.userMessageId}}))
        return;
    ChatIntent intent = readChatIntent(request.content, request.mentions);
    if (intent.kind == ChatIntent::Kind::Retry) {
        // Another try runs the latest request of the session that picked the tool, asking again as it would.
        const std::string tool = intent.tool;
        const Json messages = store.listMessages(request.userId, request.sessionId);
        intent = ChatIntent{};
        // Walks backwards from the end of the list. For a retry of tool X after one request for X
        // and then one for Y, the retry itself is skipped, Y does not match, and the request for X
        // is taken.
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            // The current message was stored before the reply began, so it is in this list and
            // must be passed over.
            if ((*it)["role"] != "user" || (*it)["id"] == request.userMessageId)
                continue;
            ChatIntent earlier = readChatIntent((*it)["content"].get<std::string>(), {});
            if (earlier.kind == ChatIntent::Kind::Tool && earlier.tool == tool) {
                intent = std::move(earlier);
                break;
            }
        }
        // Anything but Tool here means no earlier request matched. The kind and tool name are put
        // back so that the answer below can name the tool.
        if (intent.kind != ChatIntent::Kind::Tool) {
            intent.kind = ChatIntent::Kind::Retry;
            intent.tool = tool;
        }
    }
    // Stays null for replies that use no tool, and is stored that way with the message.
    Json toolCalls = nullptr;
    std::string text;
    std::optional<Json> stored;
    if (intent.kind == ChatIntent::Kind::Tool) {
        // One id ties together the approval prompt, the start and result events, and the entry
        // stored with the message.
        const std::string callId = "call_" + randomHex(12);
        // A working copy: the same object goes to prepare(), into the approval prompt and on to
        // run(), so the user is asked about the arguments that will be used.
        Json arguments = intent.arguments;
        // Empty means the tool may still run. Each check that refuses fills it with a failure,
        // which skips run() but still sends the events and stores a message. Access and
        // preparation come before permission, so the user is not asked about a call already
        // refused.
        std::optional<ChatToolOutcome> outcome;
        if (const auto refusal = assistant.accessRefusal(request.userId, intent.tool))
            outcome = ChatToolOutcome::failure(*refusal);
        else if (const auto unable = assistant.prepare(request.userId, intent.tool, arguments))
            outcome = ChatToolOutcome::failure(*unable);
        else if (ChatAssistant::isWriteTool(intent.tool)) {
            // Tools that do not write never reach this point and run unasked. Any stored value
            // other than the two standing choices leads to a prompt.
            const std::string permission = store.permission(request.userId, intent.tool);
            if (permission == "always_deny") {
                outcome = ChatToolOutcome::failure("This action is set to \"Always deny\" in your action permissions.");
            } else if (permission != "always_allow") {
                // Opened before the prompt is sent; otherwise a quick answer could arrive while no
                // entry exists and be refused with 404.
                auto wait = approvals.open(callId, request.userId, request.sessionId, intent.tool);
                if (!out.send(Json{{"type", "tool_approval_required"},
                                   {"id", callId},
                                   {"name", intent.tool},
                                   {"arguments", arguments}})) {
                    approvals.abandon(callId);
                    return;
                }
                // Passing this deadline ends the reply without running the tool or storing an
                // assistant message, just as a departed client does.
                const auto deadline = ChatClock::now() + kChatApprovalPatience;
                std::optional<bool> approved;
                while (!approved) {
                    approved = approvals.await(wait, kChatPollStep);
                    if (approved)
                        break;
                    // Each pass waits at most one poll step, then sends a keep-alive if one is due
                    // and looks for a lost client, so the connection stays active while the user
                    // decides.
                    if (!out.tick() || ChatClock::now() > deadline) {
                        approvals.abandon(callId);
                        return;
                    }
                }
                // An answer that came as the client left runs nothing.
                if (out.gone())
                    return;
                // A refusal is treated as a failed outcome, not an early return, so the client
                // still gets a start and result pair and the conversation records it.
                if (!*approved)
                    outcome = ChatToolOutcome::failure("You declined this action.");
            }
        }
        // Sent for refused calls as well, so each result event has a start before it. It is also
        // the last point where a lost client prevents the tool from running.
        if (!out.send(Json{{"type", "tool_call_start"}, {"id", callId}, {"name", intent.tool}}))
            return;
        if (!outcome)
            outcome = assistant.run(request.userId, intent.tool, arguments);
        toolCalls = Json{{callId, chatToolCallEntry(intent.tool, *outcome)}};
        // Picks the first that applies: the error after a failure, the tool's own reply, the
        // result's "message", then "Done.". The last two need the result to be a JSON object,
        // since value() throws on other types.
        text = !outcome->succeeded()     ? "I couldn't do that: " + outcome->error.get<std::string>()
               : !outcome->reply.empty() ? outcome->reply
                                         : outcome->result.value("message", std::string("Done."));
        // What the tool did is on record before anything else can fail.
        stored =
            store.addMessage(request.userId, request.sessionId, "assistant", text, toolCalls, ctx.clock.nowMillis());
        if (!out.send(Json{
                {"type", "tool_call_result"}, {"id", callId}, {"result", outcome->result}, {"error", outcome->error}}))
            return;
    } else if (intent.kind == ChatIntent::Kind::Retry) {
        text = "I can't try that again: this conversation holds no request of mine that used " + intent.tool + ".";
    } else if (intent.kind == ChatIntent::Kind::Proposal) {
        text = assistant.propose(request.userId, intent.proposal);
    } else {
        text = chatHelpText();
    }
    // Stored before its text streams, so the reply stays on record even when the client leaves midway.
    if (intent.kind != ChatIntent::Kind::Tool)
        stored =
            store.addMessage(request.userId, request.sessionId, "assistant", text, toolCalls, ctx.clock.nowMillis());
    // Empty when the conversation was deleted while the reply was being prepared. A tool may have
    // run by then, so this error can follow its result event.
    if (!stored) {
        out.send(Json{{"type", "error"}, {"message", "This conversation was deleted."}});
        return;
    }
    const auto delay = std::chrono::milliseconds(ctx.options.assistantDelayMs);
    bool first = true;
    for (const std::string& chunk : chatWordChunks(text)) {
        // The delay falls between chunks only: the first goes out at once, and a delay of zero
        // skips the pause altogether.
        if (!first && delay.count() > 0 && !out.pause(delay))
            return;
        first = false;
        if (!out.send(Json{{"type", "content_delta"}, {"content", chunk}}))
            return;
    }
    // Carries the stored message's id, which lets the client match the streamed text to the
    // record.
    out.send(Json{{"type", "message_complete"}, {"id", (*stored)["id"]}});
}

// The id segments after "/chat/sessions/", each decoded on its own.
std::vector<std::string> chatPathSegments(const httplib::Request& req) {
    return decodedPathSegments(req, "/chat/sessions/", kChatPathMessage);
}

} // namespace

void registerChatRoutes(Router& router) {
    // Several handlers capture this reference, so the context must outlive the router and any
    // running stream.
    ServerContext& ctx = router.context();
    // Shared pointers, because the handlers copy them and go on using them long after this
    // function returns.
    auto store = std::make_shared<ChatStore>(ctx.db);
    auto assistant = std::make_shared<ChatAssistant>(ctx);
    // A single instance for all chat requests: a wait opened by a streaming reply must be found by
    // the request that answers it.
    auto approvals = std::make_shared<ChatApprovals>();

    router.user(Method::Get, "/users/me/action-permissions",
                [store](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, store->listPermissions(auth.userId));
                });
    const auto permissionAction = [](const httplib::Request& req) {
        const auto segments = decodedPathSegments(req, "/users/me/action-permissions/", kChatPathMessage);
        // The route pattern also matches deeper paths, so exactly one segment is demanded here
        // before it is checked against the known actions.
        if (segments.size() != 1 || !isChatActionType(segments[0]))
            throw HttpError(400, "Unknown action: " + printable(segments.empty() ? "" : segments[0]));
        return segments[0];
    };
    router.user(
        Method::Put, "/users/me/action-permissions/(.+)",
        [store, permissionAction](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
            const std::string action = permissionAction(req);
            const Json body = parseJsonObject(req);
            const auto it = body.find("permission");
            // There is no value for asking each time; a client returns to that with DELETE.
            if (it == body.end() || !it->is_string() || (*it != "always_allow" && *it != "always_deny"))
                throw HttpError(400, "permission must be \"always_allow\" or \"always_deny\"",
                                Json{{"member", "permission"}});
            store->setPermission(auth.userId, action, it->get<std::string>());
            sendJson(res, 200, Json{{"action_type", action}, {"permission", *it}});
        });
    // Back to asking each time; already asking answers the same.
    router.user(
        Method::Delete, "/users/me/action-permissions/(.+)",
        [store, permissionAction](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
            store->resetPermission(auth.userId, permissionAction(req));
            res.status = 204;
        });

    router.user(Method::Get, "/chat/sessions",
                [store](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, Json{{"sessions", store->listSessions(auth.userId)}});
                });

    router.user(
        Method::Post, "/chat/sessions",
        [&ctx, store](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
            const Json body = parseJsonObject(req);
            // The client sends {"title": null}: the session is titled by its first message.
            std::optional<std::string> title;
            if (const auto it = body.find("title"); it != body.end() && !it->is_null()) {
                if (!it->is_string())
                    throw HttpError(400, "title must be text or null", Json{{"member", "title"}});
                checkShortText(it->get<std::string>(), "title");
                // A title that titleFrom() reduces to nothing counts as not given, the same as
                // null.
                if (const std::string given = ChatStore::titleFrom(it->get<std::string>()); !given.empty())
                    title = given;
            }
            sendJson(res, 201, Json{{"session", store->createSession(auth.userId, ctx.clock.nowMillis(), title)}});
        });

    router.user(Method::Get, "/chat/sessions/(.+)",
                [store](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const auto segments = chatPathSegments(req);
                    // The pattern accepts anything after the prefix, so the shape
                    // "<session>/messages" is enforced here.
                    if (segments.size() != 2 || segments[1] != "messages")
                        throw HttpError(404, "Not found");
                    // Separates a session without messages, which answers an empty list, from one
                    // this user does not have, which answers 404.
                    if (!store->findSession(auth.userId, segments[0]))
                        throw HttpError(404, "Chat session not found");
                    sendJson(res, 200, Json{{"messages", store->listMessages(auth.userId, segments[0])}});
                });

    router.user(Method::Delete, "/chat/sessions/(.+)",
                [store](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const auto segments = chatPathSegments(req);
                    if (segments.size() != 1)
                        throw HttpError(404, "Not found");
                    if (!store->deleteSession(auth.userId, segments[0]))
                        throw HttpError(404, "Chat session not found");
                    res.status = 204;
                });

    // Replies stream, so they are not kept for Idempotency-Key replay: the route checks the token itself.
    router.open(
        Method::Post, "/chat/sessions/(.+)",
        [&ctx, store, assistant, approvals](const httplib::Request& req, httplib::Response& res) {
            const AuthContext auth = ctx.auth.authenticate(req.get_header_value("Authorization"));
            const auto segments = chatPathSegments(req);
            // One pattern serves two requests: "<session>/tool-approvals/<call>" answers a waiting
            // reply, and "<session>/messages" starts a new one.
            if (segments.size() == 3 && segments[1] == "tool-approvals") {
                const Json body = parseJsonObject(req);
                const auto approved = body.find("approved");
                if (approved == body.end() || !approved->is_boolean())
                    throw HttpError(400, "approved must be true or false", Json{{"member", "approved"}});
                std::string remember;
                if (const auto it = body.find("remember"); it != body.end() && !it->is_null()) {
                    if (!it->is_string() || (*it != "always_allow" && *it != "always_deny"))
                        throw HttpError(400, "remember must be \"always_allow\" or \"always_deny\"",
                                        Json{{"member", "remember"}});
                    remember = it->get<std::string>();
                }
                // "remember" is stored for the action the prompt was about, before the reply goes on.
                const auto remembered = [&](const std::string& action) {
                    if (!remember.empty())
                        store->setPermission(auth.userId, action, remember);
                };
                if (!approvals->answer(segments[2], auth.userId, segments[0], approved->get<bool>(), remembered))
                    throw HttpError(404, "No approval is waiting under this id");
                sendJson(res, 200, Json{{"approved", approved->get<bool>()}});
                return;
            }
            if (segments.size() != 2 || segments[1] != "messages")
                throw HttpError(404, "Not found");
            const Json body = parseJsonObject(req);
            // Content, mentions and session are checked before a stream slot is taken, so a bad
            // request does not use one up.
            ChatReplyRequest request;
            request.userId = auth.userId;
            request.sessionId = segments[0];
            request.content = readChatContent(body);
            request.mentions = readChatMentions(body);
            if (!store->findSession(auth.userId, request.sessionId))
                throw HttpError(404, "Chat session not found");
            // Reply streams hold a worker each, as event streams do, and count against the same limit.
            auto slot = ctx.hub.openReply(auth.userId, auth.sessionId);
            if (!slot)
                throw HttpError(503, "Too many open streams", Json::object(), {{"retry-after", "5"}});
            // Until the provider is installed below, nothing else gives the slot back, so both
            // ways of failing here close it by hand. An empty result means the session went away
            // after the check above.
            std::optional<Json> saved;
            try {
                saved = store->addMessage(auth.userId, request.sessionId, "user", request.content, nullptr,
                                          ctx.clock.nowMillis());
            } catch (...) {
                ctx.hub.close(slot);
                throw;
            }
            if (!saved) {
                ctx.hub.close(slot);
                throw HttpError(404, "Chat session not found");
            }
            request.userMessageId = (*saved)["id"].get<std::string>();
            // Asked for only after the message is stored, so a rejected post does not take a fault
            // meant for a stream.
            auto fault = ctx.faults.takeStreamFault(req.method, req.path);
            const int localPort = req.local_port;
            const int remotePort = req.remote_port;
            const auto keepAlive = std::chrono::milliseconds(ctx.options.keepAliveMs);
            res.status = 200;
            res.set_header("Cache-Control", "no-cache");
            // The provider runs after this handler returns, hence the captures by value; only the
            // long-lived context is held by reference. One call produces the whole reply, and the
            // last callback releases the slot however the stream ended.
            res.set_chunked_content_provider(
                "text/event-stream",
                [&ctx, store, assistant, approvals, slot, fault, request, localPort, remotePort,
                 keepAlive](std::size_t, httplib::DataSink& sink) {
                    ChatReplyWriter out(sink, connectionDescriptor(localPort, remotePort), slot, fault, keepAlive);
                    try {
                        streamChatReply(ctx, *store, *assistant, *approvals, request, out);
                    } catch (const std::exception& e) {
                        // The details go to the log, while the client receives a fixed sentence as
                        // an event.
                        logLine(std::string("chat reply failed: ") + e.what());
                        out.send(Json{{"type", "error"}, {"message", "The assistant could not answer."}});
                    }
                    out.finish();
                    // False makes the HTTP library drop the connection instead of treating the
                    // body as complete.
                    return out.alive();
                },
                [&ctx, slot](bool) { ctx.hub.close(slot); });
        });

    if (!ctx.options.testHooks)
        return;
    // The figures a statistics answer draws on.
    router.hook(Method::Get, "/__test/chat/stats", [&ctx, store](const httplib::Request& req, httplib::Response& res) {
        const std::string userId = testHookUser(ctx, Json{{"user_id", req.get_param_value("user_id")}});
        sendJson(res, 200, Json{{"assistant_messages", store->assistantMessageCount(userId)}});
    });
}

} // namespace korvella::server
