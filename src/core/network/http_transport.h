#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <qcoro/qcorotask.h>

namespace korvella {

// Sends one request as it is, with no interceptors and no status check.
// Completes with whatever answer arrived (any status) or throws a
// TransportFailure when none did (time-outs, connection errors, cancellation).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace korvella
