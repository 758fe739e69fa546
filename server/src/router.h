#pragma once

#include "auth_service.h"
#include "http_util.h"

#include <functional>
#include <string>

namespace korvella::server {

struct ServerContext;

enum class Method { Get, Post, Put, Patch, Delete };

// Registers routes with the behaviour every route shares: armed faults, error answers as JSON objects,
// bearer-token checks and, for writes, Idempotency-Key replay. Must outlive the server it fills.
class Router {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using UserHandler = std::function<void(const httplib::Request&, httplib::Response&, const AuthContext&)>;
    using UploadHandler = std::function<void(const httplib::Request&, httplib::Response&, const AuthContext&,
                                             const httplib::ContentReader&)>;

    Router(httplib::Server& server, ServerContext& context)
        : m_server(server)
        , m_context(context) {}

    // A route that needs no token (sign-in and friends, health).
    void open(Method method, const std::string& pattern, Handler handler);
    // A route of the signed-in user.
    void user(Method method, const std::string& pattern, UserHandler handler);
    // A POST of the signed-in user whose body the handler reads itself, as it arrives (a file upload): the token is
    // checked before any of the body is read. No Idempotency-Key replay: such bodies are not kept.
    void userUpload(const std::string& pattern, UploadHandler handler);
    // A test hook: no faults apply to it.
    void hook(Method method, const std::string& pattern, Handler handler);

    // Adds the routes that catch what no other route took; call after every other route.
    void finish();

    ServerContext& context() { return m_context; }

private:
    void add(Method method, const std::string& pattern, Handler handler);
    Handler withFaults(Handler handler);
    void runKeyed(const httplib::Request& req, httplib::Response& res, const AuthContext& auth,
                  const UserHandler& handler);

    httplib::Server& m_server;
    ServerContext& m_context;
};

} // namespace korvella::server
