/*
 * Stamps write requests with a fresh key before they go further down the chain.
 */
#include "core/network/idempotency_interceptor.h"

#include "core/network/request_paths.h"

#include <QUuid>

namespace korvella {

QString newIdempotencyKey() {
    return QUuid::createUuid().toString(QUuid::Id128).toLower();
}

QCoro::Task<RequestStep> IdempotencyInterceptor::onRequest(HttpRequest request) {
    static const QString header = QStringLiteral("Idempotency-Key");
    // A key already present is kept, since replacing it would make a repeated write look new to
    // the server.
    if (requestPaths::isWriteMethod(request.method) &&
        !requestPaths::matchesAny(request.path, requestPaths::idempotencyExcluded()) &&
        !request.headers.contains(header)) {
        request.headers.set(header, m_newKey());
    }
    co_return RequestStep::next(std::move(request));
}

} // namespace korvella
