/*
 * Serves HTTP connections with one poll thread and two worker pools, so an idle or slow client
 * holds no worker while its head or a small declared body arrives. Accepted sockets enter
 * m_arrivals, and the poll thread moves them to m_waiting and receives bytes until requestIn finds
 * a request ready. A worker then runs it through httplib over a ConnectionStream, waits briefly
 * for the next one, and hands the connection back with readmit. Requests answered by long-lived
 * streams get their own pool, so they cannot use up the ordinary workers. Each connection is a
 * shared pointer whose last holder closes the socket.
 */
#include "connection_dispatcher.h"

#include "body_reader.h"
#include "server_log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvella::server {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the serving of one request learnt beyond httplib's own result.
struct RequestState {
    // Copied from the limits so that unreadBodyError, a function without access to the server's
    // limits, can name the bound.
    milliseconds bodyTimeout{0};
    bool bodyTimedOut = false;
    bool closeAfter = false;
};
// Points at the state on serveOne's stack while a request runs on this thread, and is null
// otherwise. It lets the log hook and unreadBodyError reach the request they run under.
thread_local RequestState* t_request = nullptr;

// The accept loop only hands sockets over, so its tasks run on its own thread.
class HandOverQueue final : public httplib::TaskQueue {
public:
    // Running the task inline is cheap: process_and_close_socket only queues the connection and
    // wakes the poll thread.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// Rounds up, so 0.4 ms left becomes 1 and not 0, which would make callers spin until the deadline.
// A time already past gives 0, and the upper end of one day keeps the value within an int.
int pollMillis(Clock::duration wait) {
    const auto ms = std::chrono::ceil<milliseconds>(wait).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

// 30000 ms reads "30 s", while 1500 ms stays "1500 ms".
std::string timeBoundText(milliseconds bound) {
    return bound.count() % 1000 == 0 ? std::to_string(bound.count() / 1000) + " s"
                                     : std::to_string(bound.count()) + " ms";
}

// The casts matter: std::tolower is undefined for negative values, which a plain char above 127
// can be.
bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The path of a request target as the router matches it: before the query, percent escapes decoded.
std::string decodedPath(std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string path;
    for (std::size_t i = 0; i < target.size(); ++i) {
        // An escape needs two hex digits after the percent sign, else it is copied as it stands:
        // "%6Des" gives "mes", while "100%" keeps its sign.
        if (target[i] == '%' && i + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
            path += static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += target[i];
        }
    }
    return path;
}

// The requests answered by a stream that stays open: the event stream and the assistant's replies.
bool isLongLived(std::string_view method, const std::string& path) {
    if (method == "GET")
        return path == "/realtime/events";
    constexpr std::string_view chat = "/chat/sessions/", messages = "/messages";
    // The length check demands a session id between the two parts. Without it
    // "/chat/sessions/messages" would match, since its one slash would serve both as the end of
    // the prefix and the start of the suffix.
    return method == "POST" && path.size() > chat.size() + messages.size() && startsWith(path, chat) &&
           path.compare(path.size() - messages.size(), messages.size(), messages) == 0;
}

// The client's side stays open after the answer: what it still sends is read and dropped until it closes (or for
// two seconds), so its connection is not reset before it reads the answer.
void refuse(DispatchingServer::Connection& connection, const std::string& answer);

std::string plainAnswer(int status, const char* reason, const std::string& message) {
    const std::string body = Json{{"message", message}}.dump();
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + kJsonContentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Leaves ip and port as they were when the socket has no address to give. NI_NUMERICHOST avoids a
// name lookup, which could block the worker.
void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0)
        return;
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
        ip = host;
    port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                                         : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

} // namespace

// One client connection, waiting in the poll thread or held by one worker, never both.
struct DispatchingServer::Connection {
    explicit Connection(int socket)
        : fd(socket) {}
    // Runs when the last shared pointer goes, so dropping a connection is all it takes to close
    // it.
    ~Connection() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Owned by this object and never changed, so it can serve as the key in m_waiting for as long
    // as someone holds the connection.
    int fd;
    // Bytes received and not yet taken by a request (a pipelined request's may follow the current one's).
    std::string in;
    // Between requests until a byte arrives; then the head, then a declared body read here.
    bool receiving = false;
    // Start of the first line whose end has not been seen, so a later call does not search
    // finished lines again. `lines` counts those finished lines.
    std::size_t scanned = 0;
    std::size_t lines = 0;
    // Offset just past the head's empty line, or 0 while the head is incomplete.
    std::size_t headEnd = 0;
    // How many bytes `in` must hold before a worker gets the request: the head, plus the body when
    // it is read here.
    std::size_t need = 0;
    bool longLived = false;
    // An answer refusing the request went out: what still arrives is read and dropped until the client closes.
    bool closing = false;
    // When the poll thread gives up on the current phase: idle, head, body or closing.
    // `bodyDeadline` is kept apart because the worker reading a body goes by it.
    Clock::time_point deadline;
    Clock::time_point bodyDeadline;
    std::size_t served = 0;

    // Leaves `in` alone, since it may already hold the next request, and `served`, which counts
    // over the whole connection.
    void startOver() {
        receiving = false;
        scanned = lines = headEnd = need = 0;
        longLived = false;
    }
};

namespace {

// Also called on the poll thread, so the send must not block: MSG_DONTWAIT returns at once and
// MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE. An empty answer means httplib has
// already written one. With `closing` set, requestIn takes no further request and receive drops
// what arrives.
void refuse(DispatchingServer::Connection& connection, const std::string& answer) {
    if (!answer.empty()) {
        [[maybe_unused]] const ssize_t sent =
            ::send(connection.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown(connection.fd, SHUT_WR);
    connection.in.clear();
    connection.closing = true;
    connection.deadline = Clock::now() + std::chrono::seconds(2);
}

// A request's bytes for httplib: the ones the poll thread received first, then the socket's, within the
// request's time bound (not only each read's time-out).
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(DispatchingServer::Connection& connection, milliseconds readTimeout, milliseconds writeTimeout,
                     RequestState& state)
        : m_connection(connection)
        , m_readTimeout(readTimeout)
        , m_writeTimeout(writeTimeout)
        , m_state(state) {}

    // How much of what the connection still holds the request took.
    std::size_t consumed() const { return m_taken; }

    // Buffered bytes count as readable without asking the socket. Otherwise the wait is the
    // shorter of the read time-out and what is left of the body's bound.
    bool is_readable() const override {
        return m_taken < m_connection.in.size() ||
               waitFor(POLLIN, std::min<Clock::duration>(m_readTimeout, m_connection.bodyDeadline - Clock::now()));
    }
    bool is_writable() const override { return waitFor(POLLOUT, m_writeTimeout) && peerStillThere(); }

    // Serves what is buffered before touching the socket, and may return fewer bytes than asked
    // for. Bytes beyond the current request stay in `in` and are kept by serveOne.
    ssize_t read(char* ptr, size_t size) override {
        if (m_taken >= m_connection.in.size() && !fill())
            return -1;
        const std::size_t n = std::min(size, m_connection.in.size() - m_taken);
        std::memcpy(ptr, m_connection.in.data() + m_taken, n);
        m_taken += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(POLLOUT, m_writeTimeout))
            return -1;
        const ssize_t n = ::send(m_connection.fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full socket buffer or an interrupted call is no failure: 0 bytes written lets httplib
        // try the rest again, where -1 would end the answer.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return 0;
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(m_connection.fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(m_connection.fd, false, ip, port);
    }
    socket_t socket() const override { return m_connection.fd; }

private:
    bool waitFor(short events, Clock::duration wait) const {
        pollfd ready{m_connection.fd, events, 0};
        for (;;) {
            const int n = ::poll(&ready, 1, pollMillis(wait));
            // Only an interrupted poll is repeated. An error or hang-up without the wanted event
            // counts as not ready.
            if (n >= 0 || errno != EINTR)
                return n > 0 && (ready.revents & events) != 0;
        }
    }

    // Peeks, so a pipelined byte stays in the socket. A result of 0 means the client has closed
    // its side; having nothing to read at the moment means it is still there.
    bool peerStillThere() const {
        char byte = 0;
        const ssize_t n = ::recv(m_connection.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    }

    // More of the body from the socket; false once it ended, failed or its time bound passed.
    bool fill() {
        auto& in = m_connection.in;
        // Everything buffered has been taken by now, so the buffer is emptied before it is filled
        // again. A large upload thus passes through in pieces of at most 16 KiB, and consumed()
        // counts from the new start.
        in.erase(0, m_taken);
        m_taken = 0;
        for (;;) {
            const auto left = m_connection.bodyDeadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                m_state.bodyTimedOut = true;
                return false;
            }
            // Example: with a read time-out of 5 s and 2 s left of the bound, the wait is 2 s, and
            // the loop then records the time-out at its top. With 20 s left, 5 s of silence ends
            // the read without marking the body as timed out.
            if (!waitFor(POLLIN, std::min<Clock::duration>(m_readTimeout, left))) {
                if (Clock::now() >= m_connection.bodyDeadline)
                    continue; // the bound, not the read's own time-out
                return false;
            }
            char buffer[16 * 1024];
            const ssize_t n = ::recv(m_connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                in.append(buffer, static_cast<std::size_t>(n));
                return true;
            }
            // Readiness can prove false by the time recv runs; then the loop waits again under the
            // same bound.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
    }

    DispatchingServer::Connection& m_connection;
    milliseconds m_readTimeout;
    milliseconds m_writeTimeout;
    RequestState& m_state;
    std::size_t m_taken = 0;
};

} // namespace

DispatchingServer::DispatchingServer(Limits limits)
    : m_limits(limits) {
    // httplib takes ownership of the queue it asks for here.
    new_task_queue = [] { return new HandOverQueue; };
    // httplib's own logger slot is taken by this hook, which is why setLogger stores the caller's
    // logger for the hook to call. It runs on the worker inside process_request, while t_request
    // is set.
    httplib::Server::set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // An answer that ends its connection (a body left unread on the wire) leaves nothing to read after it.
        if (t_request && res.get_header_value("Connection") == "close")
            t_request->closeAfter = true;
        if (m_logger)
            m_logger(req, res);
    });
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        throw std::runtime_error(std::string("cannot make the listener's wake-up descriptor: ") + std::strerror(errno));
    m_ordinary = std::make_unique<httplib::ThreadPool>(m_limits.ordinaryWorkers);
    m_streams = std::make_unique<httplib::ThreadPool>(m_limits.streamWorkers);
    // Started last, because the poll thread uses the wake-up descriptor and both pools from its
    // first pass.
    m_poller = std::thread([this] { pollLoop(); });
}

DispatchingServer::~DispatchingServer() {
    drain();
    ::close(m_wakeFd);
}

// Workers read the logger without a lock, so set it before the server starts to listen.
void DispatchingServer::setLogger(httplib::Logger logger) {
    m_logger = std::move(logger);
}

// Waits for the poll thread and all workers, so it must be called from none of them. Open streams
// have to end before it returns.
void DispatchingServer::drain() {
    std::call_once(m_drained, [this] {
        // The flag is set before the wake-up, so the poll thread finds it when its wait ends.
        m_draining = true;
        wake();
        if (m_poller.joinable())
            m_poller.join();
        // Each worker finishes the request it holds and closes its connection.
        m_ordinary->shutdown();
        m_streams->shutdown();
        std::lock_guard lock(m_mutex);
        // Closes connections that were queued after the poll thread had taken its last look.
        m_arrivals.clear();
    });
}

// Call it on the worker serving the request, since t_request belongs to the thread. Both errors
// carry "Connection: close", the header the log hook looks for, because the rest of the body may
// still be on its way.
HttpError DispatchingServer::unreadBodyError() {
    if (t_request && t_request->bodyTimedOut)
        return HttpError(408, "The request body did not arrive within " + timeBoundText(t_request->bodyTimeout),
                         Json::object(), {{"Connection", "close"}});
    return HttpError(400, "The request body could not be read", Json::object(), {{"Connection", "close"}});
}

bool DispatchingServer::process_and_close_socket(socket_t sock) {
    // Owns the socket from the first line, so returning early during a drain closes it.
    auto connection = std::make_shared<Connection>(sock);
    if (m_draining)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_arrivals.push_back(std::move(connection));
    }
    wake();
    return true;
}

void DispatchingServer::wake() {
    // The eventfd adds these up, so several wake-ups before the poll thread looks cost it only one
    // pass.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

// While draining, the connection is dropped instead of queued, which closes it once no one else
// holds it.
void DispatchingServer::readmit(std::shared_ptr<Connection> connection) {
    if (m_draining)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_arrivals.push_back(std::move(connection));
    }
    wake();
}

// False means the client closed or the socket failed. One call takes at most 16 KiB; poll reports
// the rest again on the next pass, so one busy sender does not hold up the others.
bool DispatchingServer::receive(Connection& connection) {
    char buffer[16 * 1024];
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0)
        return false;
    if (!connection.closing)
        connection.in.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool DispatchingServer::dispatchIfReady(std::shared_ptr<Connection>& connection) {
    if (!requestIn(*connection))
        return false;
    // Chosen before the enqueue, because from then on a worker may be changing the connection.
    auto& pool = connection->longLived ? *m_streams : *m_ordinary;
    pool.enqueue([this, connection] { serve(connection); });
    return true;
}

// Called again after each arrival and resumes where it stopped. It is true once `in` holds `need`
// bytes, and false while more must come or when the request has just been refused; callers tell
// these apart by `closing`.
bool DispatchingServer::requestIn(Connection& c) {
    if (c.closing || (c.in.empty() && !c.receiving))
        return false;
    const auto now = Clock::now();
    if (!c.receiving) {
        c.receiving = true;
        // Runs from the request's first byte and is not renewed by later ones, so sending the head
        // a byte at a time gains no time.
        c.deadline = now + m_limits.headTimeout;
    }
    if (c.headEnd == 0) {
        // The head ends with the first empty line after the request line.
        while (c.headEnd == 0) {
            const std::size_t end = c.in.find('\n', c.scanned);
            if (end == std::string::npos)
                break;
            const std::size_t start = c.scanned;
            c.scanned = end + 1;
            // For "GET / HTTP/1.1\r\n\r\n" the first line ends at offset 15 and the second starts
            // at 16 with "\r" and ends at 17, so headEnd is 18. The line count keeps an empty
            // first line from ending the head.
            if (c.lines++ > 0 && end == start + 1 && c.in[start] == '\r')
                c.headEnd = end + 1;
        }
        if (c.headEnd == 0) {
            if (c.in.size() > kMaxHeadBytes) {
                refuse(c, plainAnswer(431, "Request Header Fields Too Large",
                                      "The request's headers are longer than 64 KiB"));
            }
            return false;
        }
        const std::string_view head(c.in.data(), c.headEnd);
        const std::size_t lineEnd = head.find('\n');
        const std::string_view requestLine = trimmed(head.substr(0, lineEnd));
        const std::size_t space = requestLine.find(' ');
        const std::string_view method = requestLine.substr(0, space);
        const std::string_view target =
            space == std::string_view::npos ? std::string_view() : requestLine.substr(space + 1);
        c.longLived = isLongLived(method, decodedPath(target.substr(0, target.find(' '))));
        // A body that declares a length within the common limit is read here too; a chunked one, a larger one
        // (an import, an upload) or one awaiting "100 Continue" is read by its worker, under the same bound.
        std::optional<std::uint64_t> declared;
        bool readHere = true;
        for (std::size_t at = lineEnd + 1; at < c.headEnd;) {
            const std::size_t next = head.find('\n', at);
            const std::string_view line = head.substr(at, next - at);
            at = next + 1;
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string_view name = trimmed(line.substr(0, colon));
            const std::string_view value = trimmed(line.substr(colon + 1));
            if (sameWord(name, "Content-Length")) {
                // Nineteen digits always fit in 64 bits, so std::stoull below cannot overflow.
                const bool digits = !value.empty() && value.size() <= 19 &&
                                    value.find_first_not_of("0123456789") == std::string_view::npos;
                // A repeated or malformed length is not waited for here; the request goes to its
                // worker as soon as the head is complete.
                readHere = readHere && digits && !declared;
                if (digits)
                    declared = std::stoull(std::string(value));
            } else if (sameWord(name, "Transfer-Encoding") || sameWord(name, "Expect")) {
                readHere = false;
            }
        }
        readHere = readHere && declared && *declared <= kMaxBodyBytes;
        // A head of 120 bytes with "Content-Length: 30" needs 150 bytes. Without a length, as for
        // a plain GET, `need` is the head alone and the request is ready at once.
        c.need = c.headEnd + (readHere ? static_cast<std::size_t>(*declared) : 0);
        // The bound starts when the head is complete and is shared: the poll thread uses
        // `deadline`, the worker `bodyDeadline`. Time spent queued for a worker counts towards it.
        c.deadline = c.bodyDeadline = now + m_limits.bodyTimeout;
    }
    return c.in.size() >= c.need;
}

// Keeps one worker on a connection while requests follow each other closely. Once either call
// answers false, the connection has been passed on or is dropped here.
void DispatchingServer::serve(std::shared_ptr<Connection> connection) {
    while (serveOne(connection) && nextRequestHere(connection)) {
    }
}

// True only when an ordinary request is ready for this same worker. In each other case the
// connection has already gone to the stream pool or to readmit, and the caller must not use it
// again.
bool DispatchingServer::nextRequestHere(std::shared_ptr<Connection>& connection) {
    const auto until = Clock::now() + kNextRequestWait;
    for (;;) {
        if (m_draining) {
            readmit(std::move(connection));
            return false;
        }
        if (requestIn(*connection)) {
            if (!connection->longLived)
                return true;
            // A long-lived request would hold this worker for as long as its stream is open, so it
            // is queued for the stream pool.
            m_streams->enqueue([this, connection] { serve(connection); });
            return false;
        }
        const auto left = until - Clock::now();
        pollfd ready{connection->fd, POLLIN, 0};
        if (connection->closing || left <= Clock::duration::zero() || ::poll(&ready, 1, pollMillis(left)) <= 0 ||
            !receive(*connection)) {
            // Not (all) here yet, or the client went: the poll thread waits for it, under the usual bounds.
            readmit(std::move(connection));
            return false;
        }
    }
}

bool DispatchingServer::serveOne(const std::shared_ptr<Connection>& connection) {
    RequestState state;
    state.bodyTimeout = m_limits.bodyTimeout;
    t_request = &state;
    ConnectionStream stream(*connection, std::chrono::seconds(read_timeout_sec_),
                            std::chrono::seconds(write_timeout_sec_), state);
    // The last request is served with httplib told to close. With a maximum of 5 the fifth request
    // is the last, and during a drain whichever comes next is.
    const bool last = m_draining || ++connection->served >= keep_alive_max_count_;
    bool closed = false;
    bool answered = false;
    try {
        answered = process_request(stream, last, closed, nullptr);
    } catch (const std::exception& e) {
        logLine(std::string("warning: a request ended its connection: ") + e.what());
    }
    // Cleared before the state leaves scope, so nothing on this thread can reach it afterwards.
    t_request = nullptr;
    if (!answered || closed || last)
        return false; // the last holder closes it
    if (state.closeAfter || state.bodyTimedOut) {
        // A refused body may still be arriving: closed at once, the connection would be reset under the answer.
        refuse(*connection, {});
        readmit(connection);
        return false;
    }
    // Drops only what this request took; pipelined bytes move to the front and become the next
    // request.
    connection->in.erase(0, stream.consumed());
    connection->startOver();
    return true;
}

// Only this thread touches m_waiting, so it needs no lock; other threads hand connections over
// through m_arrivals.
void DispatchingServer::pollLoop() {
    std::vector<pollfd> ready;
    std::vector<std::shared_ptr<Connection>> polled;
    while (!m_draining) {
        // Entry 0 is the wake-up descriptor, so the client in ready[i] is polled[i - 1]. Both
        // lists are rebuilt together on each pass.
        ready.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        polled.clear();
        auto next = Clock::time_point::max();
        for (const auto& [fd, connection] : m_waiting) {
            ready.push_back(pollfd{fd, POLLIN, 0});
            polled.push_back(connection);
            next = std::min(next, connection->deadline);
        }
        // Sleeps until the earliest deadline, or without limit when no client waits; a new arrival
        // ends the sleep through the descriptor.
        const int timeout = next == Clock::time_point::max() ? -1 : pollMillis(next - Clock::now());
        if (::poll(ready.data(), ready.size(), timeout) < 0 && errno != EINTR) {
            logLine(std::string("warning: the listener cannot wait for its clients: ") + std::strerror(errno));
            // Keeps a lasting poll error from turning into a busy loop that floods the log.
            std::this_thread::sleep_for(milliseconds(100));
            continue;
        }
        if (m_draining)
            break;
        if (ready[0].revents != 0) {
            std::uint64_t count = 0;
            // Reset before m_arrivals is taken: a connection queued after the swap raises the
            // descriptor again, so the next poll returns at once and none is missed.
            [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
        }
        for (std::size_t i = 1; i < ready.size(); ++i) {
            if (ready[i].revents == 0)
                continue;
            std::shared_ptr<Connection>& connection = polled[i - 1];
            // `polled` still holds the connection here, so its descriptor stays open and its
            // number cannot be reused before the entry is erased.
            if (!receive(*connection) || dispatchIfReady(connection))
                m_waiting.erase(connection->fd);
        }
        std::vector<std::shared_ptr<Connection>> arrivals;
        {
            std::lock_guard lock(m_mutex);
            arrivals.swap(m_arrivals);
        }
        const auto now = Clock::now();
        for (auto& connection : arrivals) {
            // Idle connections, new or returning, get the keep-alive time. One handed back in the
            // middle of a request keeps its running bound, and a closing one the two seconds set
            // by refuse.
            if (connection->in.empty() && !connection->closing)
                connection->deadline = now + std::chrono::seconds(keep_alive_timeout_sec_);
            if (!dispatchIfReady(connection))
                m_waiting.emplace(connection->fd, std::move(connection));
        }
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            Connection& c = *it->second;
            if (c.deadline > now) {
                ++it;
                continue;
            }
            // Refusing sets a new two-second deadline, so the entry stays and is erased on a later
            // pass, when `closing` is set. Idle connections have no request to answer and are
            // closed without a word.
            if (c.receiving && !c.closing) {
                // Told why, the client sees a time-out rather than a dropped connection.
                refuse(c, plainAnswer(
                              408, "Request Timeout",
                              c.headEnd == 0
                                  ? "The request's headers did not arrive within " + timeBoundText(m_limits.headTimeout)
                                  : "The request body did not arrive within " + timeBoundText(m_limits.bodyTimeout)));
                ++it;
                continue;
            }
            it = m_waiting.erase(it);
        }
    }
    m_waiting.clear();
}

} // namespace korvella::server
