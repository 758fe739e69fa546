#pragma once

#include "connection_dispatcher.h"
#include "server_options.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korvella::server {

struct ServerContext;
class Router;

// The whole server: opens the data folder, binds, serves until stopped, and drains on stop.
class ServerApp {
public:
    explicit ServerApp(ServerOptions options);
    ~ServerApp();

    // Binds the listening socket; returns the port (useful with port 0). Throws on failure.
    int bind();
    std::string baseUrl() const;
    // The HTTPS listener of the update packages; empty without one.
    std::string packagesBaseUrl() const;
    // Serves until stop(); returns once in-flight requests have finished.
    void run();
    // Ends the event streams and stops accepting; safe from any thread.
    void stop();

    ServerContext& context() { return *m_context; }

private:
    // Null when the folder has no secret yet (it was never used).
    static std::optional<std::string> loadSecret(const std::string& dataDir);
    static void saveSecret(const std::string& dataDir, const std::string& secret);
    // Refuses a used folder whose database is missing or empty, unless a fresh start was asked for.
    void checkDatabaseFile(bool folderInUse);
    void reportOverDeepRecords();
    void housekeeping();
    void bindPackages();
    void scanDeadlines();

    // httplib's stop() does nothing before its listen loop has begun, so a stop asked for right after binding
    // (a signal as soon as "listening on" is out) was lost and the server served on. A listener starts only while
    // no stop was asked, and a stop waits for a started listener to be running before ending it.
    struct Listener {
        bool started = false;
        // Under m_endMutex.
        bool stopped = false;
        std::atomic<bool> ended{false};
    };
    void listen(httplib::Server& server, Listener& listener);
    void endListening(httplib::Server& server, Listener& listener);

    ServerOptions m_options;
    std::unique_ptr<ServerContext> m_context;
    DispatchingServer m_http;
    // Outlives every handler it registered.
    std::unique_ptr<Router> m_router;
    int m_port = -1;
    std::unique_ptr<httplib::SSLServer> m_tls;
    std::thread m_tlsThread;
    std::atomic<bool> m_tlsStopping{false};
    Listener m_httpListener;
    Listener m_tlsListener;

    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    // One stop ends the listeners at a time: httplib's stop() may not be called twice on one listen.
    std::mutex m_endMutex;
    std::thread m_housekeeper;
    std::thread m_deadlineScanner;
};

} // namespace korvella::server
