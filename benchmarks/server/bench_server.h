#pragma once

// The stand-in server in this process for a server benchmark: on loopback over a fresh data folder, with one
// account registered and signed in; stopped, and its folder removed, when it goes.
#include "http_util.h"
#include "server_app.h"

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace korvella::server {

struct BenchServer {
    std::string dir;
    std::unique_ptr<ServerApp> app;
    std::thread thread;
    int port = 0;
    std::string token;

    // `folder`: the data folder's name under /tmp; `testHooks`: the /__test/ routes (seeding) are served.
    BenchServer(const std::string& folder, const std::string& email, bool testHooks = false) {
        std::string pattern = "/tmp/" + folder + "-XXXXXX";
        dir = mkdtemp(pattern.data());
        ServerOptions options;
        options.dataDir = dir;
        options.port = 0;
        options.quiet = true;
        options.testHooks = testHooks;
        app = std::make_unique<ServerApp>(options);
        port = app->bind();
        thread = std::thread([this] { app->run(); });
        httplib::Client client("127.0.0.1", port);
        const Json account = {{"email", email}, {"password", "bench pass 1"}, {"display_name", "Bench"}};
        client.Post("/auth/register", account.dump(), "application/json");
        const auto login =
            client.Post("/auth/login", Json{{"email", email}, {"password", "bench pass 1"}}.dump(), "application/json");
        token = Json::parse(login->body)["access_token"];
    }
    ~BenchServer() {
        app->stop();
        thread.join();
        app.reset();
        std::filesystem::remove_all(dir);
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    httplib::Headers auth() const { return {{"Authorization", "Bearer " + token}}; }
};

} // namespace korvella::server
