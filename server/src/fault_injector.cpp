/*
 * Keeps a mutex-guarded list of armed HTTP faults and finds a request's socket, so that a fault
 * can act on the connection itself. A fault is read from JSON, gets its id when it is added, and
 * is handed out as a copy by one of the two take methods, which spend one use until none is left.
 * The caller acts on that copy; only the delay and the shutdown of a connection are carried out
 * here. A delay also logs requests whose client went away, in a list kept apart from the armed
 * faults.
 */
#include "fault_injector.h"

#include "http_util.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace korvella::server {
namespace {

// Read in both directions: fromJson looks up the name, toJson the value. An action without a row
// here is refused on input and written as an empty name.
const std::vector<std::pair<const char*, FaultInjector::Action>> kActions = {
    {"status", FaultInjector::Action::Status},       {"delay", FaultInjector::Action::Delay},
    {"drop", FaultInjector::Action::Drop},           {"truncate", FaultInjector::Action::Truncate},
    {"malformed", FaultInjector::Action::Malformed}, {"stall", FaultInjector::Action::Stall},
};

// Ports are stored in network byte order, hence ntohs. Other families, such as Unix sockets, give
// -1, which no real port equals.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// The fallback is returned without a range check, so it may lie outside the range: after_events
// falls back to -1 for "not given", while a sent -1 is refused.
int integerMember(const nlohmann::ordered_json& json, const char* name, int fallback, int low, int high) {
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return fallback;
    // Compared as long long before narrowing to int, so 4294967297 is refused instead of wrapping
    // to 1.
    if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high)
        throw HttpError(400, std::string("Member must be an integer from ") + std::to_string(low) + " to " +
                                 std::to_string(high) + ": " + name);
    return it->get<int>();
}

// The descriptor of our connection with these two ports, or -1.
int findConnection(int localPort, int remotePort) {
    // httplib does not hand the socket to handlers, so find it among our descriptors by its ports.
    int found = -1;
    // On Linux this directory has one entry per open descriptor of the process, named by its
    // number.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return found;
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // atoi gives 0 for "." and "..", so they are skipped together with the standard streams.
        if (fd <= 2)
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Fails for descriptors that are not sockets, such as files and pipes.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
            continue;
        // Fails for a listening socket, which shares the local port but has no peer.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        if (portOf(local) == localPort && portOf(peer) == remotePort) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The peer has closed (or reset) the connection: a read would see its end, not wait.
bool peerClosed(int fd) {
    char byte = 0;
    // MSG_PEEK leaves the byte for the HTTP server to read, and MSG_DONTWAIT returns at once on a
    // quiet connection. A result of 0 is an orderly close.
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return true;
    // The excluded errors mean only that nothing could be read now; others, such as ECONNRESET,
    // count as closed.
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

} // namespace

// With only path_prefix "/api" and action "status" given, the fault strikes once, with status 503
// and no delay.
FaultInjector::Fault FaultInjector::fromJson(const nlohmann::ordered_json& json) {
    Fault fault;
    fault.pathPrefix = requireText(json, "path_prefix");
    if (!startsWith(fault.pathPrefix, "/"))
        throw HttpError(400, "path_prefix must begin with /");
    fault.method = optionalText(json, "method");
    // takeFirst compares methods exactly, so "get" must be stored as "GET".
    for (auto& c : fault.method)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string action = requireText(json, "action");
    bool known = false;
    for (const auto& [name, value] : kActions) {
        if (action == name) {
            fault.action = value;
            known = true;
        }
    }
    if (!known)
        throw HttpError(400, "Unknown action: " + action);
    fault.remaining = integerMember(json, "count", 1, 1, 1000000);
    fault.delayMs = integerMember(json, "delay_ms", 0, 0, 120000);
    fault.status = integerMember(json, "status", 503, 100, 599);
    // A text is used as it stands; other JSON becomes its serialized text.
    if (const auto it = json.find("body"); it != json.end() && !it->is_null())
        fault.body = it->is_string() ? it->get<std::string>() : it->dump();
    if (const auto it = json.find("headers"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw HttpError(400, "headers must be an object of texts");
        for (const auto& [name, value] : it->items()) {
            if (!value.is_string())
                throw HttpError(400, "headers must be an object of texts");
            fault.headers.emplace_back(name, value.get<std::string>());
        }
    }
    if (const auto it = json.find("after"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean())
            throw HttpError(400, "Member must be a boolean: after");
        fault.afterHandler = it->get<bool>();
    }
    fault.afterEvents = integerMember(json, "after_events", -1, 0, 1000000);
    const bool streamed = fault.action == Action::Drop || fault.action == Action::Stall;
    if (fault.afterEvents >= 0 && !streamed)
        throw HttpError(400, "after_events goes only with drop or stall");
    // Without after_events, take would hand the stall to an ordinary request, as takeStreamFault
    // passes such faults over.
    if (fault.action == Action::Stall && fault.afterEvents < 0)
        throw HttpError(400, "stall needs after_events");
    return fault;
}

// "count" is the uses left in the fault given, so it falls as requests take a listed fault.
nlohmann::ordered_json FaultInjector::toJson(const Fault& fault) {
    std::string action;
    for (const auto& [name, value] : kActions)
        if (value == fault.action)
            action = name;
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : fault.headers)
        headers[name] = value;
    return {{"id", fault.id},
            {"path_prefix", fault.pathPrefix},
            {"method", fault.method},
            {"action", action},
            {"count", fault.remaining},
            {"delay_ms", fault.delayMs},
            {"status", fault.status},
            {"body", fault.body},
            {"headers", headers},
            {"after", fault.afterHandler},
            {"after_events", fault.afterEvents}};
}

// Ids rise from 1 and clear does not reset them, so an entry in the closed list never points to a
// later fault.
int FaultInjector::add(Fault fault) {
    std::lock_guard lock(m_mutex);
    fault.id = m_nextId++;
    m_faults.push_back(std::move(fault));
    return m_faults.back().id;
}

std::optional<FaultInjector::Fault> FaultInjector::take(const std::string& method, const std::string& path) {
    return takeFirst(method, path, false);
}

std::optional<FaultInjector::Fault> FaultInjector::takeStreamFault(const std::string& method, const std::string& path) {
    return takeFirst(method, path, true);
}

// Faults are tried in the order they were added. Search and countdown share one lock, so two
// requests cannot both take the last use.
std::optional<FaultInjector::Fault> FaultInjector::takeFirst(const std::string& method, const std::string& path,
                                                             bool streamed) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // The prefix is plain text, not a path segment: "/api/task" also matches "/api/tasks".
        if (!startsWith(path, it->pathPrefix) || (!it->method.empty() && it->method != method))
            continue;
        if ((it->afterEvents >= 0) != streamed)
            continue;
        // Copied before the countdown, because erase destroys the element; the copy's remaining
        // still counts this use.
        Fault taken = *it;
        if (--it->remaining <= 0)
            m_faults.erase(it);
        return taken;
    }
    return std::nullopt;
}

std::vector<FaultInjector::Fault> FaultInjector::list() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void FaultInjector::clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void FaultInjector::delay(const Fault& fault, const std::string& method, const std::string& path, int localPort,
                          int remotePort) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(fault.delayMs);
    // Looked up once, before waiting. If it is not found, the delay still runs, but no close is
    // noticed.
    const int fd = findConnection(localPort, remotePort);
    bool closed = false;
    // The whole delay is waited either way, so the handler runs when it always did.
    while (steady_clock::now() < end) {
        // Polls in slices of at most 20 ms and trims the last: a 50 ms delay sleeps about 20, 20
        // and 10.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(20), end - steady_clock::now()));
        if (!closed && fd >= 0 && peerClosed(fd)) {
            closed = true;
            // Locked only for the append, so other requests can take faults while this one waits.
            std::lock_guard lock(m_mutex);
            m_closed.push_back(ClosedRequest{fault.id, method, path});
        }
    }
}

std::vector<FaultInjector::ClosedRequest> FaultInjector::closedDuringDelay() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

// Leaves the armed faults alone, as clear leaves this list.
void FaultInjector::forgetClosed() {
    std::lock_guard lock(m_mutex);
    m_closed.clear();
}

int connectionDescriptor(int localPort, int remotePort) {
    return findConnection(localPort, remotePort);
}

bool peerHasClosed(int fd) {
    return peerClosed(fd);
}

// Shuts the connection down but does not close the descriptor, which still belongs to the HTTP
// server; closing it here could let its number be reused while the server holds it.
void dropConnection(int localPort, int remotePort) {
    if (const int fd = findConnection(localPort, remotePort); fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

} // namespace korvella::server
