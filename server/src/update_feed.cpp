/*
 * Answers which app version is current and serves package files. The feed file is read again on
 * each request, checked and re-serialised, so an edit to it takes effect without a restart. The
 * version route goes on the Router, the package routes on the httplib server handed in. Their
 * handlers keep references to the context and the stopping flag, so both must outlive the servers
 * that run them.
 */
#include "update_feed.h"

#include "http_util.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef KORVELLA_SERVER_APP_VERSION
#define KORVELLA_SERVER_APP_VERSION "0.0.0"
#endif

namespace korvella::server {
namespace {

constexpr std::size_t kMaxFeedBytes = 256 * 1024;
// The length announced for the stalled package. Only 1024 bytes of it are ever sent, so a client
// goes on waiting for the rest.
constexpr std::size_t kStalledPackageBytes = 1024 * 1024;

// The search resumes behind the inserted text, so a `to` that contains `from` is not expanded
// again. `from` must not be empty, as an empty text matches at every position and the loop would
// not end.
std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string updateFeedAnswer(const ServerContext& context) {
    const std::string& path = context.options.updateFeed;
    if (path.empty()) {
        const std::string version = KORVELLA_SERVER_APP_VERSION;
        return Json{{"latest_version", version},
                    {"min_supported_version", version},
                    {"download_url", context.packagesBaseUrl.empty() ? context.baseUrl : context.packagesBaseUrl},
                    {"sha256", nullptr},
                    {"notes", nullptr},
                    {"rollout_percentage", 100}}
            .dump();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw HttpError(500, "The update feed cannot be read");
    // One byte more than the limit is asked for: a file of exactly 262144 bytes passes, while a
    // longer one shows as 262145 without being read whole.
    std::string text(kMaxFeedBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxFeedBytes)
        throw HttpError(500, "The update feed is too large");
    text = replacedAll(std::move(text), "${PACKAGES_URL}", context.packagesBaseUrl);
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next check
    // turns into a 500. Parsing after the substitution also catches an address that breaks the
    // JSON.
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw HttpError(500, "The update feed is not a JSON object");
    return parsed.dump();
}

// No slash or backslash is allowed, so a name stays one path component; "." and ".." fail the test
// for dots only.
bool isPackageName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.find_first_not_of('.') == std::string::npos)
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

void registerUpdateRoutes(Router& router) {
    // Asked before anyone signs in too, so it needs no token.
    router.open(Method::Get, "/api/v1/app/version",
                [&context = router.context()](const httplib::Request&, httplib::Response& res) {
                    res.status = 200;
                    res.set_content(updateFeedAnswer(context), "application/json");
                });
}

void registerPackageRoutes(httplib::Server& server, const ServerContext& context, const std::atomic<bool>& stopping) {
    const std::string folder = context.options.packagesDir;
    server.Get(R"(/packages/([^/]+))", [folder](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        std::ifstream file(folder + "/" + name, std::ios::binary);
        // An empty folder setting would turn the path into "/name", so it gets the same 404 as a
        // bad name or a missing file.
        if (folder.empty() || !isPackageName(name) || !file) {
            sendJson(res, 404, Json{{"message", "No such package"}});
            return;
        }
        std::ostringstream bytes;
        // The whole package is held in memory before the answer goes out.
        bytes << file.rdbuf();
        res.status = 200;
        res.set_content(bytes.str(), "application/octet-stream");
    });
    if (!context.options.testHooks)
        return;
    server.Get("/__test/stalled-package", [&stopping](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content_provider(kStalledPackageBytes, "application/octet-stream",
                                 [&stopping](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // httplib calls the provider again with the offset reached so
                                     // far, so only the first call sends anything.
                                     if (offset == 0) {
                                         const std::string first(1024, 'k');
                                         return sink.write(first.data(), first.size());
                                     }
                                     // Nothing more: the transfer stalls until the client gives up.
                                     const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                                     // Polling every 50 ms lets a shutdown end the wait early;
                                     // otherwise it lasts 60 seconds. Returning false then aborts
                                     // the transfer.
                                     while (!stopping && std::chrono::steady_clock::now() < until)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                     return false;
                                 });
    });
}

} // namespace korvella::server
