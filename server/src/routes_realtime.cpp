#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <chrono>

namespace korvella::server {

void registerRealtimeRoutes(Router& router) {
    ServerContext& ctx = router.context();
    router.user(Method::Get, "/realtime/events",
                [&ctx](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    auto stream = ctx.hub.open(auth.userId, auth.sessionId);
                    // Streams hold a worker each; past the limit they would starve ordinary requests.
                    if (!stream)
                        throw HttpError(503, "Too many open event streams", Json::object(), {{"retry-after", "5"}});
                    const auto interval = std::chrono::milliseconds(ctx.options.keepAliveMs);
                    auto greeted = std::make_shared<bool>(false);
                    res.status = 200;
                    res.set_header("Cache-Control", "no-cache");
                    res.set_chunked_content_provider(
                        "text/event-stream",
                        [stream, interval, greeted](std::size_t, httplib::DataSink& sink) {
                            std::string frame;
                            if (!*greeted) {
                                *greeted = true;
                                frame = ": connected\n\n";
                            } else {
                                switch (stream->next(interval, frame)) {
                                case RealtimeHub::Stream::Wait::Frame:
                                    break;
                                case RealtimeHub::Stream::Wait::Idle:
                                    frame = ": keep-alive\n\n";
                                    break;
                                case RealtimeHub::Stream::Wait::Closed:
                                    sink.done();
                                    return true;
                                case RealtimeHub::Stream::Wait::Aborted:
                                    return false;
                                }
                            }
                            return sink.write(frame.data(), frame.size());
                        },
                        [&ctx, stream](bool) { ctx.hub.close(stream); });
                });
}

} // namespace korvella::server
