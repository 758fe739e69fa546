/*
 * Default handlers that hand their input on unchanged, so an interceptor needs to override only
 * the stages it takes part in.
 */
#include "core/network/interceptor.h"

namespace korvella {

QCoro::Task<RequestStep> Interceptor::onRequest(HttpRequest request) {
    co_return RequestStep::next(std::move(request));
}

QCoro::Task<HttpResponse> Interceptor::onResponse(const HttpRequest&, HttpResponse response) {
    co_return response;
}

QCoro::Task<ErrorStep> Interceptor::onError(TransportFailure failure) {
    co_return ErrorStep::next(std::move(failure));
}

} // namespace korvella
