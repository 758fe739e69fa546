#pragma once

#include "http_util.h"
#include "server_app.h"

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace korvella::server::testing {

// One answer, with its body read as JSON when it is JSON.
struct Reply {
    int status = -1; // -1: no answer (connection failed or dropped)
    std::string body;
    Json json;
    httplib::Headers headers;
    std::string header(const std::string& name) const;
};

struct Account {
    std::string id;
    std::string email;
    std::string password;
    std::string accessToken;
    std::string refreshToken;
};

// A server running in this process on a free loopback port with a throw-away data folder.
class LiveServer {
public:
    explicit LiveServer(const std::function<void(ServerOptions&)>& tweak = {});
    ~LiveServer();

    const std::string& url() const { return m_url; }
    int port() const { return m_port; }
    const std::string& dataDir() const { return m_dataDir; }
    // Stops the server, runs `whileStopped` on its data folder, and starts it again on a new port.
    void restart(const std::function<void(const std::string& dataDir)>& whileStopped = {});
    ServerApp& app() { return *m_app; }

    Reply call(const std::string& method, const std::string& path, const std::string& body = {},
               const std::string& token = {}, const httplib::Headers& headers = {});
    Reply callJson(const std::string& method, const std::string& path, const Json& body, const std::string& token = {},
                   const httplib::Headers& headers = {}) {
        return call(method, path, body.dump(), token, headers);
    }

    // Sends `body` with chunked transfer encoding, `chunk` bytes at a time (no Content-Length).
    Reply callChunked(const std::string& method, const std::string& path, const std::string& body, std::size_t chunk,
                      const std::string& token = {});

    // Registers and signs in a new account (a fresh e-mail unless one is given).
    Account signUp(const std::string& email = {});

private:
    void start();

    ServerOptions m_options;
    std::string m_dataDir;
    std::unique_ptr<ServerApp> m_app;
    std::thread m_thread;
    std::string m_url;
    int m_port = 0;
};

// The payload of a JWT, undecoded claims as JSON.
Json jwtPayload(const std::string& token);

} // namespace korvella::server::testing
