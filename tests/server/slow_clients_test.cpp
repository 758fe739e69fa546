#include "live_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korvella::server::testing {
namespace {

using namespace std::chrono_literals;

// A bare client connection, to send a request as slowly as a test needs.
class RawConnection {
public:
    explicit RawConnection(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the server");
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void send(const std::string& bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT); }

    // What the server sent within `wait`, up to its end of the connection; `drip` is sent every 50 ms meanwhile.
    std::string readFor(std::chrono::milliseconds wait, const std::string& drip = {},
                        const std::function<bool(const std::string&)>& enough = {}) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end && !(enough && enough(got))) {
            if (!drip.empty())
                send(drip);
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int m_fd = -1;
};

// The number of whole answers in `bytes`, each with a Content-Length.
std::size_t answersIn(const std::string& bytes) {
    std::size_t count = 0;
    for (std::size_t at = 0;;) {
        const std::size_t head = bytes.find("\r\n\r\n", at);
        const std::size_t length = bytes.find("Content-Length: ", at);
        if (head == std::string::npos || length == std::string::npos || length > head)
            return count;
        const std::size_t end = head + 4 + std::stoul(bytes.substr(length + 16));
        if (end > bytes.size())
            return count;
        ++count;
        at = end;
    }
}

// More clients than the server has workers of any kind send their requests a byte at a time, each byte well
// within any read time-out: ordinary requests are still answered at once, since no worker waits on them (not even
// the one that answered a kept-alive client's first request).
TEST(SlowClients, DrippingClientsTakeNoWorkerFromOrdinaryRequests) {
    LiveServer server;
    const Account alice = server.signUp();
    constexpr int kDrippers = 400;
    std::vector<std::unique_ptr<RawConnection>> drippers;
    for (int i = 0; i < kDrippers; ++i) {
        drippers.push_back(std::make_unique<RawConnection>(server.port()));
        // Every third one drips its second request, on a connection kept alive after a first one answered.
        const std::string first = i % 3 == 0 ? "GET /health HTTP/1.1\r\nHost: t\r\n\r\n" : "";
        drippers.back()->send(first + (i % 2 ? "GET /health HTTP/1.1\r\nHost: t\r\n"
                                             : "POST /tasks HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n{"));
    }
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        while (dripping) {
            for (auto& connection : drippers)
                connection->send(" ");
            std::this_thread::sleep_for(200ms);
        }
    });

    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const httplib::Headers auth = {{"Authorization", "Bearer " + alice.accessToken}};
    const auto health = client.Get("/health");
    const auto me = client.Get("/users/me", auth);
    const auto created = client.Post("/tasks", auth, R"({"title":"still served"})", "application/json");
    dripping = false;
    dripper.join();
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 201);
}

// Each byte arriving in time no longer keeps a request alive: its headers and its body each have a bound on their
// whole time, past which it is answered 408 and its connection closed.
TEST(SlowClients, ARequestPastItsTimeBoundIsAnswered408) {
    LiveServer server([](ServerOptions& o) {
        o.headTimeoutMs = 300;
        o.bodyTimeoutMs = 300;
    });
    const Account alice = server.signUp();
    const std::string auth = "Authorization: Bearer " + alice.accessToken + "\r\n";
    struct Case {
        const char* name;
        std::string start;
        std::string drip;
        const char* message;
    };
    const Case cases[] = {
        {"headers", "GET /health HTTP/1.1\r\nHost: t\r\nX-Slow: ", "x", "headers did not arrive within 300 ms"},
        {"a declared body", "POST /tasks HTTP/1.1\r\nHost: t\r\n" + auth + "Content-Length: 1000\r\n\r\n{", " ",
         "body did not arrive within 300 ms"},
        {"a chunked body",
         "POST /tasks HTTP/1.1\r\nHost: t\r\n" + auth + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n", "1\r\n \r\n",
         "body did not arrive within 300 ms"},
        {"an import past the common limit",
         "POST /users/me/import HTTP/1.1\r\nHost: t\r\n" + auth + "Content-Length: 2000000\r\n\r\n{", " ",
         "body did not arrive within 300 ms"},
    };
    for (const Case& c : cases) {
        RawConnection connection(server.port());
        connection.send(c.start);
        const std::string answer = connection.readFor(5000ms, c.drip);
        EXPECT_TRUE(startsWith(answer, "HTTP/1.1 408")) << c.name << ": " << answer;
        EXPECT_NE(answer.find(c.message), std::string::npos) << c.name << ": " << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name << ": " << answer;
    }
    EXPECT_EQ(server.call("GET", "/health").status, 200);
}

// A connection carries requests one after another, pipelined ones too, and ends when a request asks.
TEST(SlowClients, OneConnectionServesItsRequestsInTurn) {
    LiveServer server;
    RawConnection connection(server.port());
    const std::string health = "GET /health HTTP/1.1\r\nHost: t\r\n\r\n";
    connection.send(health + health);
    const auto two = [](const std::string& got) { return answersIn(got) >= 2; };
    EXPECT_EQ(answersIn(connection.readFor(5000ms, {}, two)), 2u);
    const std::string body = R"({"email":"a@example.test","password":"abcdefg1","display_name":"A"})";
    connection.send("POST /auth/register HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body + health.substr(0, 20));
    const auto one = [](const std::string& got) { return answersIn(got) >= 1; };
    const std::string registered = connection.readFor(5000ms, {}, one);
    EXPECT_TRUE(startsWith(registered, "HTTP/1.1 201")) << registered;
    // The rest of the pipelined request, then one that ends the connection.
    connection.send(health.substr(20) + "GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    const std::string last = connection.readFor(5000ms);
    EXPECT_EQ(answersIn(last), 2u) << last;
    EXPECT_NE(last.find("Connection: close"), std::string::npos) << last;
}

} // namespace
} // namespace korvella::server::testing
