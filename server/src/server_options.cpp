/*
 * Turns the command line into a ServerOptions in one left-to-right pass, then checks the rules
 * that span several options. Those checks wait until the loop has ended, so the order of the flags
 * does not matter, and a flag given twice keeps its last value. Defaults come from the struct's
 * own initialisers, except the data folder, which is worked out from the environment. Each refusal
 * is a std::invalid_argument, so a caller never receives half-checked options.
 */
#include "server_options.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <stdexcept>

namespace korvella::server {
namespace {

// The bounds are inclusive. Text that is no number and a number too large for long both make stol
// throw, and both end in the same message as a value out of range.
long parseNumber(const std::string& flag, const std::string& text, long low, long high) {
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // A number must use up the whole text: "80x" stops at 2 of 3 characters and is refused. Empty
    // text needs its own test, because after the failed parse used is 0 and would equal its size.
    if (used != text.size() || text.empty() || value < low || value > high)
        throw std::invalid_argument(flag + " needs a whole number from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return value;
}

} // namespace

std::string usageText() {
    return "usage: korvella-server [--data DIR] [--host 127.0.0.1] [--port 8787] [--test-hooks]\n"
           "                      [--allow-remote] [--keep-alive-ms 15000] [--max-streams 256]\n"
           "                      [--head-timeout-ms 10000] [--body-timeout-ms 60000]\n"
           "                      [--max-streams-per-user 8] [--change-log-days 30] [--quiet]\n"
           "                      [--exit-with-parent] [--fresh-database] [--assistant-delay-ms 0]\n"
           "                      [--update-feed FILE] [--packages DIR --tls-port N --tls-cert F --tls-key F]\n";
}

std::string defaultDataDir() {
    // A variable that is set but empty counts as unset; with neither one usable, the folder is
    // relative to the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Korvella/server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/Korvella/server";
    return "korvella-server-data";
}

// Does no name lookup: apart from "localhost", only literal addresses can count as loopback, and
// any other host name is treated as remote.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

ServerOptions parseServerOptions(const std::vector<std::string>& args) {
    ServerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Moves i past the value, so the loop does not read it as the next flag. Whatever follows
        // is taken, even text that begins with dashes.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw std::invalid_argument(flag + " needs a value");
            return args[++i];
        };
        if (flag == "--data")
            options.dataDir = value();
        else if (flag == "--host")
            options.host = value();
        else if (flag == "--port")
            options.port = static_cast<int>(parseNumber(flag, value(), 0, 65535));
        else if (flag == "--test-hooks")
            options.testHooks = true;
        else if (flag == "--allow-remote")
            options.allowRemote = true;
        else if (flag == "--keep-alive-ms")
            options.keepAliveMs = static_cast<int>(parseNumber(flag, value(), 10, 600000));
        else if (flag == "--head-timeout-ms")
            options.headTimeoutMs = static_cast<int>(parseNumber(flag, value(), 10, 600000));
        else if (flag == "--body-timeout-ms")
            options.bodyTimeoutMs = static_cast<int>(parseNumber(flag, value(), 10, 3600000));
        else if (flag == "--assistant-delay-ms")
            options.assistantDelayMs = static_cast<int>(parseNumber(flag, value(), 0, 10000));
        else if (flag == "--max-streams")
            options.maxStreams = static_cast<std::size_t>(parseNumber(flag, value(), 1, 4096));
        else if (flag == "--max-streams-per-user")
            options.maxStreamsPerUser = static_cast<std::size_t>(parseNumber(flag, value(), 1, 4096));
        else if (flag == "--fresh-database")
            options.freshDatabase = true;
        else if (flag == "--change-log-days")
            options.changeLogDays = static_cast<int>(parseNumber(flag, value(), 1, 3650));
        else if (flag == "--quiet")
            options.quiet = true;
        else if (flag == "--exit-with-parent")
            options.exitWithParent = true;
        else if (flag == "--update-feed")
            options.updateFeed = value();
        else if (flag == "--packages")
            options.packagesDir = value();
        else if (flag == "--tls-port")
            options.tlsPort = static_cast<int>(parseNumber(flag, value(), 0, 65535));
        else if (flag == "--tls-cert")
            options.tlsCert = value();
        else if (flag == "--tls-key")
            options.tlsKey = value();
        else
            throw std::invalid_argument("unknown option " + flag);
    }
    // An explicitly empty --data ends up here too.
    if (options.dataDir.empty())
        options.dataDir = defaultDataDir();
    if (options.host.empty())
        throw std::invalid_argument("--host needs a value");
    const bool loopback = isLoopbackHost(options.host);
    if (!loopback && !options.allowRemote)
        throw std::invalid_argument("refusing to listen on " + options.host +
                                    ", which is not a loopback address; pass --allow-remote to do so");
    // Port 0 is a real request for any free port, so only a negative port means the option was not
    // given. Any one of the three makes the other two required.
    const bool tlsPart = options.tlsPort >= 0 || !options.tlsCert.empty() || !options.tlsKey.empty();
    if (tlsPart && (options.tlsPort < 0 || options.tlsCert.empty() || options.tlsKey.empty()))
        throw std::invalid_argument("--tls-port, --tls-cert and --tls-key go together");
    if (!options.packagesDir.empty() && options.tlsPort < 0)
        throw std::invalid_argument("--packages needs the HTTPS listener (--tls-port, --tls-cert, --tls-key)");
    // Holds even with --allow-remote, which lifts only the address check above.
    if (!loopback && options.testHooks)
        throw std::invalid_argument("--test-hooks are only accepted on a loopback address");
    return options;
}

} // namespace korvella::server
