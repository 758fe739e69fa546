#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvella::server {

// The command line of korvella-server.
struct ServerOptions {
    std::string dataDir;
    std::string host = "127.0.0.1";
    int port = 8787;
    bool testHooks = false;
    bool allowRemote = false;
    int keepAliveMs = 15000;
    std::size_t maxStreams = 256;
    int changeLogDays = 30;
    bool quiet = false;
    bool exitWithParent = false;  // stop once the process that started this one is gone
};

// Throws std::invalid_argument with a message for the user on a bad or unsafe command line.
ServerOptions parseServerOptions(const std::vector<std::string>& args);
std::string defaultDataDir();
bool isLoopbackHost(const std::string& host);
std::string usageText();

}  // namespace korvella::server
