#include "router.h"

#include "body_reader.h"
#include "connection_dispatcher.h"
#include "crypto.h"
#include "memory_release.h"
#include "server_context.h"
#include "server_log.h"

#include <chrono>
#include <thread>

namespace korvella::server {
namespace {

bool isWrite(Method method) {
    return method != Method::Get;
}

// Answers worth replaying: final ones. Server faults and throttling may succeed on a later try.
bool isReplayable(int status) {
    return status < 500 && status != 429 && status != 408;
}

// An answer this long was built from JSON trees of many times its size, freed by the time the handler returns.
constexpr std::size_t kReleaseAfterAnswerBytes = 1 << 20;

Router::Handler guarded(Router::Handler handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const HttpError& e) {
            sendError(res, e);
        } catch (const std::exception& e) {
            sendInternalError(req, res, e.what());
        }
        // The allocator keeps freed pages for the thread's arena; without giving them back every worker
        // would hold the largest list it ever built (a page of 20,000 tasks is hundreds of megabytes).
        if (res.body.size() >= kReleaseAfterAnswerBytes)
            releaseFreedMemory();
    };
}

// Reads the body through the content reader, so a chunked body is cut off at the limit as it arrives
// rather than held whole first (httplib checks only a declared Content-Length). Nothing past the limit is
// kept, and the handler never runs.
httplib::Server::HandlerWithContentReader withBodyLimit(Router::Handler handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
        // A request with neither a length nor chunks has no body (HTTP/1.1); httplib would wait for the
        // connection to close instead, so a bodiless POST hung until the read timeout and was refused.
        if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
            handler(req, res);
            return;
        }
        if (req.is_multipart_form_data()) {
            sendError(res, HttpError(415, "Request body must be JSON"));
            return;
        }
        std::string body;
        bool tooLarge = false;
        const std::size_t limit = bodyLimitFor(req.path);
        const bool read = reader([&body, &tooLarge, limit](const char* data, std::size_t length) {
            if (body.size() + length > limit) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        if (tooLarge || res.status == 413) {
            // The rest of the body is still on the wire: the connection cannot carry another request.
            sendError(res, HttpError(413, bodyTooLargeMessage(req.path), Json::object(), {{"Connection", "close"}}));
            return;
        }
        if (!read) {
            sendError(res, DispatchingServer::unreadBodyError());
            return;
        }
        // httplib hands handlers a const view of its own, non-const request object.
        const_cast<httplib::Request&>(req).body = std::move(body);
        handler(req, res);
    };
}

void truncateBody(httplib::Response& res) {
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    // Announce the whole length, send half, then end the connection.
    res.set_content_provider(body->size(), type.empty() ? kJsonContentType : type,
                             [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write(body->data(), body->size() / 2);
                                 return false;
                             });
}

} // namespace

void Router::add(Method method, const std::string& pattern, Handler handler) {
    // A request that carries a body goes to the reader variant; one without goes to the plain one.
    switch (method) {
    case Method::Get:
        m_server.Get(pattern, handler);
        break;
    case Method::Post:
        m_server.Post(pattern, withBodyLimit(handler));
        m_server.Post(pattern, handler);
        break;
    case Method::Put:
        m_server.Put(pattern, withBodyLimit(handler));
        m_server.Put(pattern, handler);
        break;
    case Method::Patch:
        m_server.Patch(pattern, withBodyLimit(handler));
        m_server.Patch(pattern, handler);
        break;
    case Method::Delete:
        m_server.Delete(pattern, withBodyLimit(handler));
        m_server.Delete(pattern, handler);
        break;
    }
}

void Router::finish() {
    // Bodies sent to no route are read under the same limit before the 404, never held whole.
    const Handler notFound = [](const httplib::Request&, httplib::Response& res) {
        sendError(res, HttpError(404, "Not found"));
    };
    for (const Method method : {Method::Post, Method::Put, Method::Patch, Method::Delete})
        add(method, ".*", notFound);
}

Router::Handler Router::withFaults(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        auto fault = m_context.faults.take(req.method, req.path);
        if (!fault) {
            handler(req, res);
            return;
        }
        if (fault->delayMs > 0)
            m_context.faults.delay(*fault, req.method, req.path, req.local_port, req.remote_port);
        using Action = FaultInjector::Action;
        switch (fault->action) {
        case Action::Status:
            res.status = fault->status;
            for (const auto& [name, value] : fault->headers)
                res.set_header(name, value);
            if (fault->body.empty())
                sendJson(res, fault->status, Json{{"message", "Injected fault"}});
            else
                res.set_content(fault->body, kJsonContentType);
            return;
        case Action::Drop:
            if (fault->afterHandler)
                handler(req, res);
            dropConnection(req.local_port, req.remote_port);
            if (res.status < 0)
                res.status = 503;
            return;
        case Action::Delay:
            handler(req, res);
            return;
        case Action::Truncate:
            handler(req, res);
            if (res.body.empty())
                dropConnection(req.local_port, req.remote_port);
            else
                truncateBody(res);
            return;
        case Action::Malformed:
            handler(req, res);
            res.set_content(R"({"malformed": tru)", kJsonContentType);
            return;
        case Action::Stall:
            // Only a streamed answer stalls; its route takes such faults itself.
            handler(req, res);
            return;
        }
    };
}

void Router::open(Method method, const std::string& pattern, Handler handler) {
    add(method, pattern, withFaults(guarded(std::move(handler))));
}

void Router::hook(Method method, const std::string& pattern, Handler handler) {
    add(method, pattern, guarded(std::move(handler)));
}

void Router::user(Method method, const std::string& pattern, UserHandler handler) {
    const bool write = isWrite(method);
    open(method, pattern,
         [this, write, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
             const AuthContext auth = m_context.auth.authenticate(req.get_header_value("Authorization"));
             if (write && req.has_header("Idempotency-Key"))
                 runKeyed(req, res, auth, handler);
             else
                 handler(req, res, auth);
         });
}

void Router::userUpload(const std::string& pattern, UploadHandler handler) {
    m_server.Post(pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                                const httplib::ContentReader& reader) {
        const Handler inner = [this, &handler, &reader](const httplib::Request& r, httplib::Response& s) {
            const AuthContext auth = m_context.auth.authenticate(r.get_header_value("Authorization"));
            handler(r, s, auth, reader);
        };
        withFaults(guarded(inner))(req, res);
        // A body the handler did not read to its end is still on the wire.
        if (res.status >= 400)
            res.set_header("Connection", "close");
    });
}

void Router::runKeyed(const httplib::Request& req, httplib::Response& res, const AuthContext& auth,
                      const UserHandler& handler) {
    const std::string key = req.get_header_value("Idempotency-Key");
    if (!IdempotencyStore::isValidKey(key))
        throw HttpError(400, "Idempotency-Key must be 1 to 128 letters, digits, '-' or '_'");
    IdempotencyStore::Answer answer{req.method, req.target, sha256Hex(req.body), 0, "", ""};
    auto& store = m_context.idempotency;
    std::optional<HttpError> failure;
    {
        // The check, the write and its recorded answer commit together, so a key is applied once even
        // when two copies of a request race.
        Transaction tx(m_context.db);
        if (const auto stored = store.find(auth.userId, key)) {
            if (stored->method != answer.method || stored->target != answer.target ||
                stored->bodyHash != answer.bodyHash)
                throw HttpError(422, "This Idempotency-Key was already used for a different request");
            res.status = stored->status;
            if (!stored->body.empty())
                res.set_content(stored->body, stored->contentType);
            res.set_header("Idempotent-Replayed", "true");
            tx.commit();
            return;
        }
        try {
            handler(req, res, auth);
        } catch (const HttpError& e) {
            failure = e;
        }
        if (!failure) {
            if (res.status < 0)
                res.status = 200;
            if (isReplayable(res.status)) {
                answer.status = res.status;
                answer.contentType = res.get_header_value("Content-Type");
                answer.body = res.body;
                store.store(auth.userId, key, answer, m_context.clock.nowMillis());
            }
            tx.commit();
            return;
        }
    }
    // The failed write was rolled back; its answer is still the one to replay.
    sendError(res, *failure);
    if (!isReplayable(failure->status()))
        return;
    Transaction tx(m_context.db);
    if (!store.find(auth.userId, key)) {
        answer.status = res.status;
        answer.contentType = res.get_header_value("Content-Type");
        answer.body = res.body;
        store.store(auth.userId, key, answer, m_context.clock.nowMillis());
    }
    tx.commit();
}

} // namespace korvella::server
