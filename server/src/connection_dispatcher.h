#pragma once

#include "http_util.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace korvella::server {

// The plain listener. httplib gives each connection a worker from its accept on and lets a client hold it
// for as long as it sends a byte within each read time-out, so a few hundred dripping clients took every
// worker. Here one poll thread reads every request's head, and a body that declares a length up to the common
// limit, each within a bound on its whole time; a request goes to a worker only once it arrived, and event
// streams (long-lived by design) have workers of their own, so an ordinary request always finds one.
class DispatchingServer : public httplib::Server {
public:
    struct Limits {
        // From a request's first byte until its head is in, and from then until its body is in.
        std::chrono::milliseconds headTimeout{10000};
        std::chrono::milliseconds bodyTimeout{60000};
        std::size_t ordinaryWorkers = 64;
        std::size_t streamWorkers = 264;
    };

    explicit DispatchingServer(Limits limits);
    ~DispatchingServer() override;
    DispatchingServer(const DispatchingServer&) = delete;
    DispatchingServer& operator=(const DispatchingServer&) = delete;

    // The access log, called once per answer written.
    void setLogger(httplib::Logger logger);
    // Ends the waiting connections and lets the workers finish the requests they hold; call once listening
    // has returned (after stop()). Nothing is served afterwards.
    void drain();

    // The answer to a body whose reader failed, for the request this thread serves: 408 once the body's time
    // bound passed, else 400.
    static HttpError unreadBodyError();

    // A request's head is the request line and headers up to the empty line; past this size it is refused.
    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
    // A kept-alive client mostly sends its next request at once: its worker waits this long for it before handing
    // the connection back, saving two hand-overs a request. Short, so a slow client holds no worker.
    static constexpr std::chrono::milliseconds kNextRequestWait{2};

    struct Connection;

private:
    // httplib hands each accepted socket here, on its accept thread.
    bool process_and_close_socket(socket_t sock) override;

    void pollLoop();
    // Reads what arrived; false once the connection is to be closed.
    bool receive(Connection& connection);
    // Whether the connection's request (its head, and a body read here) is in; parses the head as it arrives.
    bool requestIn(Connection& connection);
    // Sends the connection to a worker once its request is in; false while it waits for more.
    bool dispatchIfReady(std::shared_ptr<Connection>& connection);
    // Serves the connection's requests while each next one arrives within kNextRequestWait.
    void serve(std::shared_ptr<Connection> connection);
    // Answers one request; true when the connection stays open for another, held by this worker.
    bool serveOne(const std::shared_ptr<Connection>& connection);
    // True once the next request is in, for this worker to serve; otherwise the connection went back to the poll
    // thread (or to a stream worker) and is no longer this worker's.
    bool nextRequestHere(std::shared_ptr<Connection>& connection);
    void readmit(std::shared_ptr<Connection> connection);
    void wake();

    Limits m_limits;
    httplib::Logger m_logger;
    std::atomic<bool> m_draining{false};
    int m_wakeFd = -1;
    std::thread m_poller;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Connection>> m_arrivals;
    // Only the poll thread touches these.
    std::unordered_map<int, std::shared_ptr<Connection>> m_waiting;
    std::unique_ptr<httplib::ThreadPool> m_ordinary;
    std::unique_ptr<httplib::ThreadPool> m_streams;
    std::once_flag m_drained;
};

} // namespace korvella::server
