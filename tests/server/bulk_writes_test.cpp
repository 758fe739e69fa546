// A multi-select action sends one keyed write per task, all at once; a retry of any of them may race its
// original. Each write lands once, every answer is the write's own, and a replay answers the same bytes.
#include "live_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvella::server::testing {
namespace {

class BulkWrites : public ::testing::Test {
protected:
    static constexpr int tasks = 12;

    void SetUp() override {
        for (int i = 0; i < tasks; ++i) {
            const Reply created =
                server.callJson("POST", "/tasks", Json{{"title", "task " + std::to_string(i)}}, alice.accessToken);
            ASSERT_EQ(created.status, 201) << created.body;
            ids.push_back(created.json["id"]);
        }
    }

    // Sends `send(i, copy)` for every task, each twice under the same key, all from threads started together.
    std::vector<Reply> burst(const std::function<Reply(int task, int copy)>& send) {
        std::vector<Reply> replies(tasks * 2);
        std::vector<std::thread> threads;
        for (int i = 0; i < tasks * 2; ++i)
            threads.emplace_back([&, i] { replies[i] = send(i / 2, i % 2); });
        for (auto& t : threads)
            t.join();
        return replies;
    }
    static httplib::Headers key(const std::string& action, int task) {
        return {{"Idempotency-Key", action + "-" + std::to_string(task)}};
    }
    Json changesOf(const std::string& id, const std::string& op) {
        Json found = Json::array();
        const Reply log = server.call("GET", "/__test/changes?user_id=" + alice.id);
        for (const Json& e : log.json["entries"])
            if (e["entity_id"] == id && e["op"] == op)
                found.push_back(e);
        return found;
    }

    LiveServer server;
    Account alice = server.signUp();
    std::vector<std::string> ids;
};

TEST_F(BulkWrites, ConcurrentKeyedUpdatesLandOnceEach) {
    const auto replies = burst([&](int task, int) {
        return server.callJson("PUT", "/tasks/" + ids[task], Json{{"priority", "high"}}, alice.accessToken,
                               key("priority", task));
    });
    for (int i = 0; i < tasks; ++i) {
        SCOPED_TRACE(i);
        const Reply& a = replies[2 * i];
        const Reply& b = replies[2 * i + 1];
        ASSERT_EQ(a.status, 200) << a.body;
        ASSERT_EQ(b.status, 200) << b.body;
        EXPECT_EQ(a.body, b.body);       // the racing copy answers the original's bytes
        EXPECT_EQ(a.json["id"], ids[i]); // and every answer is its own task's
        const Json stored = server.call("GET", "/tasks/" + ids[i], "", alice.accessToken).json;
        EXPECT_EQ(stored["priority"], "high");
        EXPECT_EQ(stored["version"], 2);                   // applied once
        EXPECT_EQ(changesOf(ids[i], "upsert").size(), 2u); // its creation and one update
    }
}

TEST_F(BulkWrites, ConcurrentKeyedCompletionsAndDeletesLandOnceEach) {
    const auto completions = burst([&](int task, int) {
        return server.call("POST", "/tasks/" + ids[task] + "/complete", "{}", alice.accessToken, key("complete", task));
    });
    std::set<std::string> answered;
    for (int i = 0; i < tasks; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(completions[2 * i].status, 200) << completions[2 * i].body;
        EXPECT_EQ(completions[2 * i].body, completions[2 * i + 1].body);
        answered.insert(completions[2 * i].json["task"]["id"]);
    }
    EXPECT_EQ(answered.size(), std::size_t(tasks));
    const Json completed = server.call("GET", "/tasks?status=completed&limit=100", "", alice.accessToken).json;
    EXPECT_EQ(completed["total"], tasks) << completed.dump();

    const auto deletes = burst([&](int task, int) {
        return server.call("DELETE", "/tasks/" + ids[task], "", alice.accessToken, key("delete", task));
    });
    for (int i = 0; i < tasks; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(deletes[2 * i].status, deletes[2 * i + 1].status);
        EXPECT_LT(deletes[2 * i].status, 300) << deletes[2 * i].body;
        EXPECT_EQ(server.call("GET", "/tasks/" + ids[i], "", alice.accessToken).status, 404);
        EXPECT_EQ(changesOf(ids[i], "delete").size(), 1u);
    }
}

// The bulk Move into a project is a reorder, whose answer names ids only: the client's next update carries the
// version it holds, so the reorder must not move the version on.
TEST_F(BulkWrites, AMoveByReorderKeepsEachVersionForTheNextUpdate) {
    ASSERT_EQ(server.callJson("POST", "/projects", Json{{"id", "p1"}}, alice.accessToken).status, 201);
    Json order = Json::array();
    for (const std::string& id : ids)
        order.push_back(id);
    const Reply moved =
        server.callJson("POST", "/tasks/reorder", Json{{"task_ids", order}, {"project_id", "p1"}}, alice.accessToken);
    ASSERT_EQ(moved.status, 200) << moved.body;
    for (const std::string& id : ids) {
        const Json stored = server.call("GET", "/tasks/" + id, "", alice.accessToken).json;
        EXPECT_EQ(stored["project_id"], "p1");
        EXPECT_EQ(stored["version"], 1);
        const Reply edited = server.callJson("PUT", "/tasks/" + id, Json{{"title", "renamed"}, {"expected_version", 1}},
                                             alice.accessToken);
        EXPECT_EQ(edited.status, 200) << edited.body;
    }
    EXPECT_EQ(changesOf(ids[0], "upsert").size(), 3u); // creation, move, edit: still seen by sync
}

// Sends `head` (a request without a body) on a fresh connection and answers the status line.
std::string statusLineOf(int port, const std::string& head) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size())) {
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

// Completing, reopening or skipping sends a POST with no body and, from some clients, no Content-Length.
TEST_F(BulkWrites, AWriteWithoutLengthOrChunksHasNoBody) {
    for (const char* action : {"complete", "uncomplete"}) {
        SCOPED_TRACE(action);
        const std::string head = "POST /tasks/" + ids[0] + "/" + action + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                 "Authorization: Bearer " + alice.accessToken +
                                 "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
        EXPECT_EQ(statusLineOf(server.port(), head), "HTTP/1.1 200 OK");
    }
    EXPECT_TRUE(server.call("GET", "/tasks/" + ids[0], "", alice.accessToken).json["completed_at"].is_null());
}

} // namespace
} // namespace korvella::server::testing
