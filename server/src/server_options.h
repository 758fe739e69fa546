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
    // A request's headers must arrive within this from its first byte, and its body within the other from then.
    int headTimeoutMs = 10000;
    int bodyTimeoutMs = 60000;
    // The pause between the word chunks of an assistant reply.
    int assistantDelayMs = 0;
    std::size_t maxStreams = 256;
    // Past this many streams of one user, opening another closes that user's oldest.
    std::size_t maxStreamsPerUser = 8;
    int changeLogDays = 30;
    bool quiet = false;
    bool exitWithParent = false; // stop once the process that started this one is gone
    // Start with a new, empty database where a used data folder lost its korvella.db.
    bool freshDatabase = false;
    // The answer of GET /api/v1/app/version, read from this file at every request; empty: the build's own version.
    std::string updateFeed;
    // Update packages served over HTTPS at /packages/<name> from this folder, on a listener of its own.
    std::string packagesDir;
    int tlsPort = -1; // -1: no HTTPS listener; 0: any free port
    std::string tlsCert;
    std::string tlsKey;
};

// Throws std::invalid_argument with a message for the user on a bad or unsafe command line.
ServerOptions parseServerOptions(const std::vector<std::string>& args);
std::string defaultDataDir();
bool isLoopbackHost(const std::string& host);
std::string usageText();

} // namespace korvella::server
