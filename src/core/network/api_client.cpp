/*
 * Turns each HTTP call into one HttpRequest and runs it through the interceptors and the
 * transport. fetch() drives three stages in list order: request interceptors, then the send with
 * its response interceptors, then error interceptors if a failure came up. The request or failure
 * is moved into an interceptor and taken back from the step it returns. A call ends with a
 * response or an exception, and failures that fetch() itself ends with go through throwFailure().
 */
#include "core/network/api_client.h"

#include "core/async/cancelled_error.h"

#include <QSysInfo>

namespace korvella {

namespace {

// A request its owner cancelled ends its caller with the cancellation, which
// unwinds silently; every other failure stays a TransportFailure.
[[noreturn]] void throwFailure(TransportFailure failure) {
    const auto& token = failure.request().cancelToken;
    // Both the kind and the token must agree. A timeout that arrives after the token was cancelled
    // is still thrown as a TransportFailure, as is a cancelled kind without a token.
    if (failure.kind() == TransportFailureKind::cancelled && token && token->isCancelled()) {
        throw CancelledError(token->reason().toStdString());
    }
    throw std::move(failure);
}

} // namespace

// Gives linux for a linux kernel, the product type for darwin, and darwin itself when the product
// type is empty.
QString userAgentSystemName(const QString& kernelType, const QString& productType) {
    if (kernelType == QLatin1String("winnt"))
        return QStringLiteral("windows");
    // Apple's kernel runs several systems: the product type tells macOS from iOS.
    if (kernelType == QLatin1String("darwin") && !productType.isEmpty())
        return productType;
    return kernelType.isEmpty() ? QStringLiteral("unknown") : kernelType;
}

QString korvellaUserAgent() {
    // Worked out once: every request sends it.
    static const QString agent = QStringLiteral("Korvella/1.0 (Qt; %1)")
                                     .arg(userAgentSystemName(QSysInfo::kernelType(), QSysInfo::productType()));
    return agent;
}

ApiClient::ApiClient(ClientOptions options, std::shared_ptr<HttpTransport> transport,
                     std::vector<std::shared_ptr<Interceptor>> interceptors)
    : m_options(std::move(options))
    , m_transport(std::move(transport))
    , m_interceptors(std::move(interceptors)) {}

HttpRequest ApiClient::buildRequest(QString method, QString path, QList<QPair<QString, QString>> query,
                                    std::optional<Json> body, RequestOptions options) const {
    HttpRequest request;
    // A method set in the options replaces the verb of the calling function, so post() can send
    // another one.
    request.method = (options.method ? *options.method : method).toUpper();
    request.path = std::move(path);
    request.queryParameters = std::move(query);
    request.headers = m_options.headers;
    request.headers.merge(options.headers);
    request.data = std::move(body);
    request.multipart = std::move(options.multipart);
    request.baseUrl = m_options.baseUrl;
    request.connectTimeout = m_options.connectTimeout;
    // The receive timeout can be set per call, while the connect timeout comes from the client's
    // options.
    request.receiveTimeout = options.receiveTimeout.value_or(m_options.receiveTimeout);
    request.extra = options.extra;
    request.responseKind = options.responseKind;
    request.cancelToken = std::move(options.cancelToken);
    return request;
}

QCoro::Task<HttpResponse> ApiClient::get(QString path, QList<QPair<QString, QString>> query, RequestOptions options) {
    return fetch(
        buildRequest(QStringLiteral("GET"), std::move(path), std::move(query), std::nullopt, std::move(options)));
}

QCoro::Task<HttpResponse> ApiClient::post(QString path, std::optional<Json> body, RequestOptions options) {
    return fetch(buildRequest(QStringLiteral("POST"), std::move(path), {}, std::move(body), std::move(options)));
}

QCoro::Task<HttpResponse> ApiClient::put(QString path, std::optional<Json> body, RequestOptions options) {
    return fetch(buildRequest(QStringLiteral("PUT"), std::move(path), {}, std::move(body), std::move(options)));
}

QCoro::Task<HttpResponse> ApiClient::patch(QString path, std::optional<Json> body, RequestOptions options) {
    return fetch(buildRequest(QStringLiteral("PATCH"), std::move(path), {}, std::move(body), std::move(options)));
}

QCoro::Task<HttpResponse> ApiClient::del(QString path, std::optional<Json> body, RequestOptions options) {
    return fetch(buildRequest(QStringLiteral("DELETE"), std::move(path), {}, std::move(body), std::move(options)));
}

// Makes any status outside 200 to 299 a badResponse failure that carries both the request and the
// response, so error interceptors can inspect them. The transport is held by reference and must
// outlive the task; fetch() ensures this with its own shared pointer.
QCoro::Task<HttpResponse> sendChecked(HttpTransport& transport, HttpRequest request) {
    HttpResponse response = co_await transport.send(request);
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw TransportFailure(std::move(request), TransportFailureKind::badResponse,
                               QStringLiteral("The request failed with status %1").arg(response.statusCode),
                               std::move(response));
    }
    co_return response;
}

QCoro::Task<HttpResponse> ApiClient::fetch(HttpRequest request) {
    // Keeps the chain alive even if the client is dropped while the call runs.
    const auto transport = m_transport;
    // Past the first co_await the code must use these local copies, since reading the members
    // would go through a client that may be gone.
    const auto interceptors = m_interceptors;

    std::optional<TransportFailure> failure;
    for (const auto& interceptor : interceptors) {
        if (!(interceptor->stages() & Interceptor::requestStage)) {
            continue;
        }
        RequestStep step = co_await interceptor->onRequest(std::move(request));
        if (step.passes()) {
            // The request was moved into onRequest(), so it must be put back before the next
            // interceptor or the send uses it.
            request = std::move(step.request());
            continue;
        }
        // A failure not meant for the error stage ends the call at once, and no error interceptor
        // sees it.
        if (!step.handsToErrorStage()) {
            throwFailure(std::move(step.failure()));
        }
        // Setting the failure makes the code below skip the send. The remaining request
        // interceptors are skipped too, but the error stage still starts from the first
        // interceptor.
        failure = std::move(step.failure());
        break;
    }

    if (!failure) {
        try {
            // Passes a copy, because the response interceptors need the request afterwards.
            HttpResponse response = co_await sendChecked(*transport, request);
            for (const auto& interceptor : interceptors) {
                if (interceptor->stages() & Interceptor::responseStage) {
                    response = co_await interceptor->onResponse(request, std::move(response));
                }
            }
            co_return response;
        } catch (TransportFailure& sendFailure) {
            // Catches a TransportFailure from a response interceptor as well as from the send;
            // other exceptions leave fetch() directly. The failure is stored because co_await is
            // not allowed inside a catch block, so the error stage has to run after it.
            failure = std::move(sendFailure);
        }
    }

    for (const auto& interceptor : interceptors) {
        if (!(interceptor->stages() & Interceptor::errorStage)) {
            continue;
        }
        ErrorStep step = co_await interceptor->onError(std::move(*failure));
        if (step.resolves()) {
            // The replacement response goes straight to the caller, past the response stage and
            // the remaining error interceptors.
            co_return std::move(step.response());
        }
        if (step.endsWithFailure()) {
            throwFailure(std::move(step.failure()));
        }
        // Refills the failure that was moved into onError(), so the next error interceptor gets
        // what this one returned.
        failure = std::move(step.failure());
    }
    // Reached when no error interceptor resolved or ended the call, including when none handles
    // errors.
    throwFailure(std::move(*failure));
}

} // namespace korvella
