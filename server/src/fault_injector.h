#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvella::server {

// Faults the test hooks arm for the next N requests whose path starts with a prefix.
class FaultInjector {
public:
    enum class Action { Status, Delay, Drop, Truncate, Malformed, Stall };

    struct Fault {
        int id = 0;
        std::string pathPrefix;
        std::string method; // empty: any
        Action action = Action::Status;
        int remaining = 1;
        int delayMs = 0;
        int status = 503;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool afterHandler = false; // drop: the request is handled first, then the answer is lost
        // A fault of a streamed answer (drop or stall only): it strikes once this many events were sent, and
        // only the stream's route takes it.
        int afterEvents = -1;
    };

    // Reads a fault from its JSON form; throws HttpError 400 on a bad one.
    static Fault fromJson(const nlohmann::ordered_json& json);
    static nlohmann::ordered_json toJson(const Fault& fault);

    // A request whose client closed the connection while its fault's delay ran.
    struct ClosedRequest {
        int faultId = 0;
        std::string method;
        std::string path;
    };

    int add(Fault fault);
    // Takes one use of the first fault matching the request, if any; faults of streamed answers are left.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    // The same for a fault of a streamed answer (one with `afterEvents`).
    std::optional<Fault> takeStreamFault(const std::string& method, const std::string& path);
    std::vector<Fault> list() const;
    void clear();

    // Waits out the fault's delay for the request on the connection with these ports, and
    // records the request when its client closes that connection meanwhile.
    void delay(const Fault& fault, const std::string& method, const std::string& path, int localPort, int remotePort);
    std::vector<ClosedRequest> closedDuringDelay() const;
    void forgetClosed();

private:
    std::optional<Fault> takeFirst(const std::string& method, const std::string& path, bool streamed);

    mutable std::mutex m_mutex;
    std::vector<Fault> m_faults;
    std::vector<ClosedRequest> m_closed;
    int m_nextId = 1;
};

// Closes the connection a request arrived on without an answer (found by its two port numbers).
void dropConnection(int localPort, int remotePort);
// The descriptor of the connection with these two ports, or -1; valid while its request is being answered.
int connectionDescriptor(int localPort, int remotePort);
// True once the peer of the connection closed or reset it.
bool peerHasClosed(int fd);

} // namespace korvella::server
