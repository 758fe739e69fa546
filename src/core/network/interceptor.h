#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"
#include "core/network/transport_failure.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace korvella {

// What a request step decided: pass the request on, end the call at once with a
// failure no error step sees, or hand a failure to the error stage.
class RequestStep {
public:
    static RequestStep next(HttpRequest request) { return RequestStep(std::move(request)); }
    static RequestStep endCall(TransportFailure failure) { return RequestStep(std::move(failure), false); }
    static RequestStep toErrorStage(TransportFailure failure) { return RequestStep(std::move(failure), true); }

    bool passes() const { return m_request.has_value(); }
    bool handsToErrorStage() const { return m_toErrorStage; }
    HttpRequest& request() { return *m_request; }
    TransportFailure& failure() { return *m_failure; }

private:
    explicit RequestStep(HttpRequest request)
        : m_request(std::move(request)) {}
    RequestStep(TransportFailure failure, bool toErrorStage)
        : m_failure(std::move(failure))
        , m_toErrorStage(toErrorStage) {}

    std::optional<HttpRequest> m_request;
    std::optional<TransportFailure> m_failure;
    bool m_toErrorStage = false;
};

// What an error step decided: pass the failure on, end the call with a failure
// (the remaining error steps are skipped) or end it with a response (which does
// not pass the response stage).
class ErrorStep {
public:
    static ErrorStep next(TransportFailure failure) { return ErrorStep(Action::next, std::move(failure)); }
    static ErrorStep fail(TransportFailure failure) { return ErrorStep(Action::fail, std::move(failure)); }
    static ErrorStep resolve(HttpResponse response) { return ErrorStep(std::move(response)); }

    bool passesOn() const { return m_action == Action::next; }
    bool endsWithFailure() const { return m_action == Action::fail; }
    bool resolves() const { return m_action == Action::resolve; }
    TransportFailure& failure() { return *m_failure; }
    HttpResponse& response() { return *m_response; }

private:
    enum class Action { next, fail, resolve };
    ErrorStep(Action action, TransportFailure failure)
        : m_action(action)
        , m_failure(std::move(failure)) {}
    explicit ErrorStep(HttpResponse response)
        : m_action(Action::resolve)
        , m_response(std::move(response)) {}

    Action m_action;
    std::optional<TransportFailure> m_failure;
    std::optional<HttpResponse> m_response;
};

// One interceptor of the client's chain; it takes part in the stages it names.
class Interceptor {
public:
    enum Stage : unsigned { requestStage = 1, responseStage = 2, errorStage = 4 };

    virtual ~Interceptor() = default;
    virtual unsigned stages() const = 0;

    virtual QCoro::Task<RequestStep> onRequest(HttpRequest request);
    virtual QCoro::Task<HttpResponse> onResponse(const HttpRequest& request, HttpResponse response);
    virtual QCoro::Task<ErrorStep> onError(TransportFailure failure);
};

} // namespace korvella
