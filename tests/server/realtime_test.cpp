/*
 * Runs a live server in the test process's reach and reads its event streams over real HTTP, each
 * on its own thread. A reader gathers raw text, which is then cut into JSON events and compared
 * with what the test caused. Most of the order matters: open the stream, wait until the server
 * itself counts it as open, then make the change, since an earlier change could be announced
 * before anyone listens. The last tests move the server's clock and start the reminder scan by
 * hand, so nothing has to wait for real days.
 */
#include "auth_service.h"
#include "live_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

namespace korvella::server::testing {
namespace {

// One open event stream read on its own thread until `done` says so (or the stream stalls for 5 s).
class StreamReader {
public:
    // The thread starts in the constructor's body and not in the initializer list, because
    // m_thread is declared before the mutex, text and flags that the thread uses. The thread holds
    // `this`, so a reader must stay at one address.
    StreamReader(LiveServer& server, const std::string& token, std::function<bool(const std::string&)> done)
        : m_done(std::move(done)) {
        // The port is whatever follows the last colon, so a url ending in ":8080" gives 8080.
        const auto port = std::stoi(server.url().substr(server.url().rfind(':') + 1));
        m_thread = std::thread([this, port, token] {
            httplib::Client client("127.0.0.1", port);
            // The limit is on silence, not on total time: each keep-alive counts as data and
            // starts the 5 s again.
            client.set_read_timeout(5);
            httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Accept", "text/event-stream"}};
            auto result = client.Get(
                "/realtime/events", headers,
                [this](const httplib::Response& response) {
                    // Runs once the headers are in and before any body, so a refusal such as 503
                    // is recorded too. Returning true goes on to the body.
                    std::lock_guard lock(m_mutex);
                    m_status = response.status;
                    m_type = response.get_header_value("Content-Type");
                    return true;
                },
                [this](const char* data, std::size_t length) {
                    // A chunk may end in the middle of an event, so `done` is asked about the
                    // whole text so far and not about the new piece.
                    std::lock_guard lock(m_mutex);
                    m_text.append(data, length);
                    // Returning false makes Get give up the request. A normal end therefore looks
                    // like a cancelled one in the result, which is why the result is ignored.
                    return !m_stop && !m_done(m_text);
                });
            (void)result;
            // Set however Get ended: by `done`, by a stop, by a timeout, by a failed connection or
            // by the server closing the stream.
            m_finished = true;
        });
    }
    // Destroying a std::thread that is still joinable ends the program, so the reader is always
    // joined here. Declare a reader after its server, so that it is gone before the server is.
    ~StreamReader() { finish(); }

    // Waits for `done` (or a stalled stream) and gives what arrived.
    std::string wait() {
        // The check lets wait and finish be called again, as the destructor does. The join comes
        // before the lock because the thread needs the mutex for its last chunk, and holding it
        // here would deadlock.
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    // Ends the stream at its next chunk.
    std::string finish() {
        // The flag is looked at only when a chunk comes in, so this can block until the next
        // keep-alive, or for the 5 s read timeout on a silent stream.
        m_stop = true;
        return wait();
    }
    // Does not block, so a test can poll it against a deadline while the stream is still open.
    bool finished() const { return m_finished; }
    int status() {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    std::string contentType() {
        std::lock_guard lock(m_mutex);
        return m_type;
    }

private:
    // Called on the reader's thread with m_mutex held, so it must not call status, contentType,
    // wait or finish on the same reader.
    std::function<bool(const std::string&)> m_done;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_text;
    std::string m_type;
    // Stays -1 when no response headers ever arrived, which no HTTP status can be mistaken for.
    int m_status = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
};

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The piece must not be empty,
// as the search would then never move on.
int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

// Generous deadline: hundreds of streams connect slowly on a loaded machine.
bool waitForStreams(LiveServer& server, const std::string& userId, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Asks the server for its own count, since a started reader thread does not yet mean a
        // registered stream. A missing "open" counts as 0 and the poll goes on.
        if (server.call("GET", "/__test/streams?user_id=" + userId).json.value("open", 0) >= expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The data of each complete event block, in order.
std::vector<Json> events(const std::string& text) {
    std::vector<Json> out;
    std::size_t start = 0;
    // Text after the last blank line is an event still on its way and is left out. For example, ":
    // connected\n\ndata: {}\n\ndata: {" gives one event.
    for (auto end = text.find("\n\n"); end != std::string::npos; end = text.find("\n\n", start)) {
        const std::string block = text.substr(start, end - start);
        start = end + 2;
        // Comment blocks such as the greeting and the keep-alives do not start with "data: " and
        // are skipped. Parsing is told not to throw, so broken JSON stays in the list as a
        // discarded value and makes a comparison fail instead of ending the test.
        if (startsWith(block, "data: "))
            out.push_back(Json::parse(block.substr(6), nullptr, false));
    }
    return out;
}

TEST(Realtime, AChangeIsAnnouncedAsSyncInvalidateInLfFraming) {
    LiveServer server;
    const Account alice = server.signUp();
    // Finding the word is not enough, as the chunk may stop inside the event; the closing blank
    // line shows that it is whole. The word is tested first, so the text is surely longer than the
    // two characters taken from its end.
    StreamReader stream(server, alice.accessToken, [](const std::string& text) {
        return text.find("sync_invalidate") != std::string::npos && startsWith(text.substr(text.size() - 2), "\n\n");
    });
    ASSERT_TRUE(waitForStreams(server, alice.id, 1));
    server.call("POST", "/notes", R"({"title":"n"})", alice.accessToken);
    const std::string text = stream.wait();
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.contentType(), "text/event-stream");
    EXPECT_TRUE(startsWith(text, ": connected\n\n")) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto received = events(text);
    // Signing up came before the stream was opened, so the note is the one change it should hear
    // of.
    ASSERT_EQ(received.size(), 1u) << text;
    EXPECT_EQ(received[0], (Json{{"type", "sync_invalidate"}, {"entities", {"notes"}}}));
}

TEST(Realtime, KeepAliveCommentsArriveAtTheConfiguredInterval) {
    LiveServer server([](ServerOptions& o) { o.keepAliveMs = 20; });
    const Account alice = server.signUp();
    // No wait for the open stream is needed here, because keep-alives come without any change
    // being made. Three of them at 20 ms take about 60 ms.
    StreamReader stream(server, alice.accessToken,
                        [](const std::string& text) { return count(text, ": keep-alive\n\n") >= 3; });
    const std::string text = stream.wait();
    EXPECT_GE(count(text, ": keep-alive\n\n"), 3);
    EXPECT_TRUE(events(text).empty());
}

TEST(Realtime, PushedEventsReachOnlyTheirUser) {
    LiveServer server([](ServerOptions& o) { o.keepAliveMs = 20; });
    const Account alice = server.signUp();
    const Account bob = server.signUp();
    StreamReader aliceStream(server, alice.accessToken,
                             [](const std::string& text) { return events(text).size() >= 2; });
    // Bob should get no event, so his reader needs another way to end: ten keep-alives, about 200
    // ms at 20 ms each.
    StreamReader bobStream(server, bob.accessToken,
                           [](const std::string& text) { return count(text, ": keep-alive") >= 10; });
    ASSERT_TRUE(waitForStreams(server, alice.id, 1));
    ASSERT_TRUE(waitForStreams(server, bob.id, 1));
    const Json reminder = {{"type", "reminder"}, {"entity_type", "task"},
                           {"entity_id", "t1"},  {"fire_at", "2026-03-08T09:00:00.000Z"},
                           {"title", "Call"},    {"body", "Now"}};
    const Json update = {{"type", "update_available"}, {"platform", "linux"}};
    // Alice has one open stream, so the push must report exactly one delivery, although Bob is
    // connected as well.
    EXPECT_EQ(server.callJson("POST", "/__test/events", Json{{"user_id", alice.id}, {"event", reminder}})
                  .json["delivered_to"],
              1);
    // The first push names the user by id and this one by email; both have to reach the same
    // stream.
    server.callJson("POST", "/__test/events", Json{{"email", alice.email}, {"event", update}});
    // Compares the whole list, so the order of the pushes and the absence of extra events are
    // checked too.
    EXPECT_EQ(events(aliceStream.wait()), (std::vector<Json>{reminder, update}));
    EXPECT_TRUE(events(bobStream.wait()).empty());
}

TEST(Realtime, StreamsPastTheLimitAre503WhileOrdinaryRequestsGoOn) {
    LiveServer server([](ServerOptions& o) {
        o.maxStreams = 2;
        o.keepAliveMs = 20;
    });
    const Account alice = server.signUp();
    // A `done` that is never true keeps the stream open until finish is called or the server
    // closes it.
    StreamReader first(server, alice.accessToken, [](const std::string&) { return false; });
    StreamReader second(server, alice.accessToken, [](const std::string&) { return false; });
    ASSERT_TRUE(waitForStreams(server, alice.id, 2));
    StreamReader third(server, alice.accessToken, [](const std::string&) { return false; });
    // Asking to stop at once does not lose the status: the flag is read only when body data comes,
    // after the headers were recorded. Had the server let the stream in, the next keep-alive would
    // end it and the status would show the mistake.
    third.finish();
    EXPECT_EQ(third.status(), 503);
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).status, 200);
}

TEST(Realtime, TwoHundredStreamsDoNotStarveOrdinaryRequests) {
    // Both limits have to be above 200, the one per user as well, since all the streams belong to
    // Alice.
    LiveServer server([](ServerOptions& o) {
        o.maxStreams = 256;
        o.maxStreamsPerUser = 256;
        o.keepAliveMs = 1000;
    });
    const Account alice = server.signUp();
    // Readers are held by pointer because they cannot be moved: each has a mutex, and its thread
    // points back at it.
    std::vector<std::unique_ptr<StreamReader>> streams;
    for (int i = 0; i < 200; ++i)
        streams.push_back(std::make_unique<StreamReader>(server, alice.accessToken, [](const std::string& text) {
            return text.find("sync_invalidate") != std::string::npos;
        }));
    ASSERT_TRUE(waitForStreams(server, alice.id, 200));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(server.call("GET", "/tasks", "", alice.accessToken).status, 200);
    // One change reaches every stream.
    server.call("POST", "/tasks", R"({"title":"fan out"})", alice.accessToken);
    // One deadline serves all the readers together. Polling first means that a few slow streams
    // cost one shared wait and not one each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->finished(); }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int reached = 0;
    // Joins every reader, including any that missed the deadline, and adds 1 for each text that
    // holds the notice.
    for (auto& stream : streams)
        reached += stream->finish().find("sync_invalidate") != std::string::npos;
    EXPECT_EQ(reached, 200);
}

TEST(Realtime, AStreamEndsWithinASecondOfItsSessionEnding) {
    // `end` closes the session of the account's own tokens, and `everySession` tells whether the
    // user's second login must lose its stream as well.
    struct Case {
        const char* name;
        std::function<void(LiveServer&, const Account&)> end;
        bool everySession;
    };
    const Case cases[] = {
        {"sign-out",
         [](LiveServer& server, const Account& a) {
             server.callJson("POST", "/auth/logout", Json{{"refresh_token", a.refreshToken}});
         },
         false},
        {"a reused refresh token revokes the family",
         [](LiveServer& server, const Account& a) {
             // The first use is an ordinary renewal that spends the token. Only the second one, a
             // second past the grace time on the server's clock, counts as reuse.
             server.callJson("POST", "/auth/refresh", Json{{"refresh_token", a.refreshToken}});
             // Presented again after the grace window that covers renewals crossing.
             server.app().context().clock.advance((AuthService::kReuseGraceSeconds + 1) * 1000);
             server.callJson("POST", "/auth/refresh", Json{{"refresh_token", a.refreshToken}});
         },
         false},
        {"a password reset",
         [](LiveServer& server, const Account& a) {
             server.callJson("POST", "/auth/forgot-password", Json{{"email", a.email}});
             const std::string mail = server.call("GET", "/__test/outbox").json.back()["body"];
             // The marker `"token": "` is 10 characters long, so the token starts 10 past its
             // first character and runs for 64.
             const std::string token = mail.substr(mail.find("\"token\": \"") + 10, 64);
             server.callJson("POST", "/auth/reset-password", Json{{"token", token}, {"password", "new pass 22"}});
         },
         true},
    };
    for (const auto& c : cases) {
        // Each case gets its own server, so a moved clock or a revoked session does not carry over
        // to the next one. Keep-alives every 200 ms also let staying.finish() return soon.
        LiveServer server([](ServerOptions& o) { o.keepAliveMs = 200; });
        const Account alice = server.signUp();
        // A second session of the same user keeps its stream.
        const Reply other =
            server.callJson("POST", "/auth/login", Json{{"email", alice.email}, {"password", alice.password}});
        StreamReader ending(server, alice.accessToken, [](const std::string&) { return false; });
        StreamReader staying(server, other.json["access_token"], [](const std::string&) { return false; });
        ASSERT_TRUE(waitForStreams(server, alice.id, 2)) << c.name;
        const auto started = std::chrono::steady_clock::now();
        c.end(server, alice);
        // Waits up to 3 s though the limit is 1 s, so that a stream which ends late fails only the
        // time check, and one which never ends fails both.
        while (!ending.finished() && std::chrono::steady_clock::now() - started < std::chrono::seconds(3))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(ending.finished()) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.name;
        if (c.everySession) {
            while (!staying.finished() && std::chrono::steady_clock::now() - started < std::chrono::seconds(3))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A stream that should stay is checked without further waiting, right after the other one
        // has ended.
        EXPECT_EQ(staying.finished(), c.everySession) << c.name;
        // The server's own count must agree with what the readers saw: 0 after a password reset, 1
        // after the other two.
        EXPECT_EQ(server.call("GET", "/__test/streams?user_id=" + alice.id).json["open"], c.everySession ? 0 : 1)
            << c.name;
        staying.finish();
    }
}

TEST(Realtime, EachUserKeepsAtMostEightStreamsTheOldestClosingFirst) {
    LiveServer server([](ServerOptions& o) { o.keepAliveMs = 200; });
    const Account alice = server.signUp();
    const Account bob = server.signUp();
    // Bob's stream is older than all of Alice's, so it would be the first to go if the limit were
    // counted over all users.
    StreamReader bobs(server, bob.accessToken, [](const std::string&) { return false; });
    std::vector<std::unique_ptr<StreamReader>> streams;
    for (int i = 0; i < 8; ++i) {
        streams.push_back(
            std::make_unique<StreamReader>(server, alice.accessToken, [](const std::string&) { return false; }));
        // Waiting after each one fixes the order of arrival. Eight threads started together could
        // connect in any order, and streams[0] need not be the oldest.
        ASSERT_TRUE(waitForStreams(server, alice.id, i + 1));
    }
    StreamReader ninth(server, alice.accessToken,
                       [](const std::string& text) { return text.find("sync_invalidate") != std::string::npos; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!streams[0]->finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(streams[0]->finished());
    for (std::size_t i = 1; i < streams.size(); ++i)
        EXPECT_FALSE(streams[i]->finished()) << i;
    // Nine were opened and one was closed, which leaves eight.
    EXPECT_EQ(server.call("GET", "/__test/streams?user_id=" + alice.id).json["open"], 8);
    EXPECT_FALSE(bobs.finished());
    // The newest stream is a working one.
    server.call("POST", "/tasks", R"({"title":"t"})", alice.accessToken);
    EXPECT_NE(ninth.wait().find("sync_invalidate"), std::string::npos);
    for (auto& stream : streams)
        stream->finish();
    bobs.finish();
}

// A delete that cascades over more rows than a stream queues is announced once per kind, and the stream
// stays open for what follows.
TEST(Realtime, ACascadeOverManyRowsIsOneNoticePerKind) {
    LiveServer server;
    const Account alice = server.signUp();
    ASSERT_EQ(server.call("POST", "/projects", R"({"id":"p1","name":"Big"})", alice.accessToken).status, 201);
    // The tasks are made before the stream is opened, so their own notices are not among the
    // events compared below.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(server.call("POST", "/tasks", R"({"title":"t","project_id":"p1"})", alice.accessToken).status, 201);
    StreamReader stream(server, alice.accessToken,
                        [](const std::string& text) { return text.find("\"notes\"") != std::string::npos; });
    ASSERT_TRUE(waitForStreams(server, alice.id, 1));
    ASSERT_EQ(server.call("DELETE", "/projects/p1", "", alice.accessToken).status, 204);
    // This note is the end mark: its notice stops the reader, and its arrival shows that the
    // stream outlived the delete.
    server.call("POST", "/notes", R"({"title":"after"})", alice.accessToken);
    const auto received = events(stream.wait());
    std::vector<Json> kinds;
    for (const auto& event : received)
        kinds.push_back(event["entities"]);
    // The 600 deleted tasks give a single entry, followed by one for the project and one for the
    // later note.
    EXPECT_EQ(kinds, (std::vector<Json>{Json::array({"tasks"}), Json::array({"projects"}), Json::array({"notes"})}));
}

} // namespace
} // namespace korvella::server::testing

namespace korvella::server::testing {
namespace {

// A user whose task's deadline reminder comes due one day from now, once the clock is moved past it.
struct DeadlineRig {
    // Frequent keep-alives let a stream that waits for nothing end soon.
    LiveServer server{[](ServerOptions& options) { options.keepAliveMs = 100; }};
    // Must come after `server`, since members are set up in the order they are declared and this
    // one signs up on it.
    Account alice = server.signUp();
    std::string taskId;

    DeadlineRig() {
        // Due the day after tomorrow (UTC); reminded the day before at 09:00 UTC.
        const std::int64_t today = std::time(nullptr) / 86400;
        // `today` counts whole days since 1970, and the product is a midnight in milliseconds. On
        // day 20000 the task is due at the start of day 20002 and the reminder falls on day 20001
        // at 09:00, between 9 and 33 hours from now whatever the hour of the run.
        const std::string due = isoTimestamp((today + 2) * 86'400'000);
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(server
                      .callJson("PUT", "/users/me/preferences", Json{{"deadline_reminder_days_before", {1}}},
                                alice.accessToken)
                      .status,
                  200);
        const Reply task =
            server.callJson("POST", "/tasks", Json{{"title", "File taxes"}, {"due_date", due}}, alice.accessToken);
        EXPECT_EQ(task.status, 201) << task.body;
        taskId = task.json.value("id", "");
    }
    // Gives the number of reminders sent, or -1 when the reply has no such number, so a failed
    // call does not pass for "nothing due".
    int scan() { return server.call("POST", "/__test/reminders/scan").json.value("published", -1); }
    // Returns void because ASSERT needs it. A failure here leaves only this helper, and the
    // calling test goes on.
    void advanceDays(int days) {
        ASSERT_EQ(server.callJson("POST", "/__test/clock", Json{{"advance_seconds", days * 86400}}).status, 200);
    }
};

TEST(DeadlineReminderEvents, ADeadlinePassingWhileConnectedIsSentOnce) {
    DeadlineRig rig;
    StreamReader stream(rig.server, rig.alice.accessToken,
                        [](const std::string& text) { return text.find("\"reminder\"") != std::string::npos; });
    ASSERT_TRUE(waitForStreams(rig.server, rig.alice.id, 1));
    EXPECT_EQ(rig.scan(), 0) << "nothing is due yet";
    // Two days lead past the reminder at any hour of the run, and onto the day the task is due.
    rig.advanceDays(2);
    EXPECT_EQ(rig.scan(), 1);
    EXPECT_EQ(rig.scan(), 0) << "each reminder goes out once";
    const auto received = events(stream.wait());
    ASSERT_EQ(received.size(), 1u);
    const Json& event = received.front();
    EXPECT_EQ(event.value("type", ""), "reminder");
    EXPECT_EQ(event.value("entity_type", ""), "task");
    EXPECT_EQ(event.value("entity_id", ""), rig.taskId);
    EXPECT_EQ(event.value("title", ""), "File taxes");
    // The clock already stands on the due day, so the words go by the day the reminder was set for
    // and not by the time of the scan.
    EXPECT_EQ(event.value("body", ""), "Due tomorrow");
    // Only the time of day is compared, as the date depends on when the test runs.
    EXPECT_TRUE(event.value("fire_at", "").ends_with("T09:00:00.000Z")) << event.dump();
}

TEST(DeadlineReminderEvents, NothingGoesOutWithoutAStreamOffOrForACompletedTask) {
    struct Case {
        const char* name;
        // Runs before the stream is opened and before the clock moves, so each case is settled by
        // the time the reminder comes due.
        std::function<void(DeadlineRig&)> before;
        bool connected;
    };
    const Case cases[] = {
        {"no stream", [](DeadlineRig&) {}, false},
        {"reminders off",
         [](DeadlineRig& rig) {
             rig.server.callJson("PUT", "/users/me/preferences", Json{{"notify_deadline_reminders", false}},
                                 rig.alice.accessToken);
         },
         true},
        {"completed",
         [](DeadlineRig& rig) {
             EXPECT_EQ(rig.server.call("POST", "/tasks/" + rig.taskId + "/complete", "", rig.alice.accessToken).status,
                       200);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeadlineRig rig;
        c.before(rig);
        // Optional because one case has no stream; emplace builds the reader in place, as it
        // cannot be moved. Being declared after the rig, it is closed while the rig's server still
        // runs.
        std::optional<StreamReader> stream;
        if (c.connected) {
            stream.emplace(rig.server, rig.alice.accessToken, [](const std::string&) { return false; });
            ASSERT_TRUE(waitForStreams(rig.server, rig.alice.id, 1));
        }
        rig.advanceDays(2);
        // The same two days and scan gave 1 in the test above, so 0 here comes from the case's own
        // condition.
        EXPECT_EQ(rig.scan(), 0);
    }
}

} // namespace
} // namespace korvella::server::testing
