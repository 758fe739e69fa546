/*
 * Runs a real server inside the test process, on its own thread and over a temporary data
 * directory, and talks to it through loopback HTTP. Construction saves the options and starts the
 * server; a restart builds a new one from the same options and directory, and destruction stops it
 * and deletes the directory. Requests open a new client each time and turn the outcome into a
 * Reply.
 */
#include "live_server.h"

#include "crypto.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace korvella::server::testing {

// Names match without regard to case and the first match wins. An absent header gives an empty
// string, just like a header with an empty value.
std::string Reply::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

LiveServer::LiveServer(const std::function<void(ServerOptions&)>& tweak) {
    char pattern[] = "/tmp/korvella-server-test-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array and not
    // a string literal.
    m_dataDir = mkdtemp(pattern);
    ServerOptions options;
    options.dataDir = m_dataDir;
    options.port = 0;
    options.testHooks = true;
    options.quiet = true;
    options.maxStreams = 32;
    if (tweak)
        tweak(options);
    m_options = options;
    start();
}

void LiveServer::start() {
    m_app = std::make_unique<ServerApp>(m_options);
    // Binding happens before the thread starts, so the port and URL are set by the time the caller
    // can send a request.
    m_port = m_app->bind();
    m_url = m_app->baseUrl();
    m_thread = std::thread([this] { m_app->run(); });
}

// The callback runs with the old server destroyed and its thread joined, so it can alter the data
// directory undisturbed. Port and URL are read afresh afterwards, so copies taken earlier may be
// stale.
void LiveServer::restart(const std::function<void(const std::string& dataDir)>& whileStopped) {
    m_app->stop();
    m_thread.join();
    m_app.reset();
    if (whileStopped)
        whileStopped(m_dataDir);
    start();
}

// The answer as the tests read it; an empty reply when no answer came.
static Reply replyOf(const httplib::Result& result) {
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
    // With exceptions turned off, a body that isn't JSON yields a discarded value while status and
    // body stay usable.
    reply.json = Json::parse(reply.body, nullptr, false);
    return reply;
}

Reply LiveServer::callChunked(const std::string& method, const std::string& path, const std::string& body,
                              std::size_t chunk, const std::string& token) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    // Having no declared length makes the client use chunked transfer encoding. A 10-byte body
    // with chunk 4 goes out as 4, 4 and 2 bytes, then offset 10 ends it.
    const httplib::ContentProviderWithoutLength provider = [&body, chunk](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
            sink.done();
            return true;
        }
        return sink.write(body.data() + offset, std::min(chunk, body.size() - offset));
    };
    httplib::Result result{nullptr, httplib::Error::Unknown};
    if (method == "POST")
        result = client.Post(path, headers, provider, "application/json");
    else if (method == "PUT")
        result = client.Put(path, headers, provider, "application/json");
    else if (method == "PATCH")
        result = client.Patch(path, headers, provider, "application/json");
    return replyOf(result);
}

LiveServer::~LiveServer() {
    // The pointer is null if a restart callback threw, in which case the thread is already joined.
    if (m_app) {
        m_app->stop();
        m_thread.join();
        m_app.reset();
    }
    std::error_code ec;
    std::filesystem::remove_all(m_dataDir, ec);
}

Reply LiveServer::call(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& token, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    httplib::Headers all = headers;
    if (!token.empty())
        all.emplace("Authorization", "Bearer " + token);
    // An unlisted method leaves this null result in place, so the caller gets an empty Reply.
    httplib::Result result{nullptr, httplib::Error::Unknown};
    const char* type = "application/json";
    if (method == "GET")
        result = client.Get(path, all);
    else if (method == "POST")
        result = client.Post(path, all, body, type);
    else if (method == "PUT")
        result = client.Put(path, all, body, type);
    else if (method == "PATCH")
        result = client.Patch(path, all, body, type);
    else if (method == "DELETE")
        result = client.Delete(path, all, body, type);
    return replyOf(result);
}

Account LiveServer::signUp(const std::string& email) {
    static std::atomic<int> counter{0};
    Account account;
    account.email = email.empty() ? "user" + std::to_string(++counter) + "@example.test" : email;
    account.password = "correct horse 1";
    callJson("POST", "/auth/register",
             Json{{"email", account.email}, {"password", account.password}, {"display_name", "Test User"}});
    // The registration reply is ignored, so a failure there shows up only if this sign-in fails
    // too.
    const Reply login = callJson("POST", "/auth/login", Json{{"email", account.email}, {"password", account.password}});
    if (login.status != 200)
        throw std::runtime_error("sign-in failed: " + login.body);
    account.id = login.json["user"]["id"];
    account.accessToken = login.json["access_token"];
    account.refreshToken = login.json["refresh_token"];
    return account;
}

Json jwtPayload(const std::string& token) {
    const auto first = token.find('.');
    const auto second = token.find('.', first + 1);
    // For "aa.bbb.cc" the dots are at 2 and 6, so this takes 3 characters from index 3. The
    // signature is not checked.
    const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
    return payload ? Json::parse(*payload, nullptr, false) : Json();
}

} // namespace korvella::server::testing
