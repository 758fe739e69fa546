#pragma once

#include "core/network/http_transport.h"
#include "core/network/interceptor.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

// The User-Agent every HTTP connection of the process sends: "Korvella/1.0 (Qt; <system>)", the system this
// process runs on, so the account's sessions list names the device's real system.
QString korvellaUserAgent();
// The system's word in the User-Agent from QSysInfo's kernel and product types: "linux", "windows", "macos".
QString userAgentSystemName(const QString& kernelType, const QString& productType);

// A client's base settings; a re-sent request keeps its own copies of them.
struct ClientOptions {
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{0}; // 0: none
    std::chrono::milliseconds receiveTimeout{0};
    HttpHeaders headers;
};

// What one call may add: headers, flags, another method, the response kind, a cancel token.
struct RequestOptions {
    HttpHeaders headers;
    RequestExtra extra;
    std::optional<QString> method;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    ResponseKind responseKind = ResponseKind::decoded;
    QList<MultipartField> multipart;
    std::shared_ptr<CancelToken> cancelToken;
};

// An HTTP client: base options plus an interceptor chain (possibly empty) over a transport.
// Every verb completes with a response of status 200-299 or throws a TransportFailure
// (a CancelledError once its cancel token was cancelled).
class ApiClient {
public:
    ApiClient(ClientOptions options, std::shared_ptr<HttpTransport> transport,
              std::vector<std::shared_ptr<Interceptor>> interceptors = {});

    // The options default to RequestOptions(), not {}: callers await these, and GCC 12 destroys an aggregate built
    // from braces inside a co_await statement at the wrong address.
    QCoro::Task<HttpResponse> get(QString path, QList<QPair<QString, QString>> query = {},
                                  RequestOptions options = RequestOptions());
    QCoro::Task<HttpResponse> post(QString path, std::optional<Json> body = std::nullopt,
                                   RequestOptions options = RequestOptions());
    QCoro::Task<HttpResponse> put(QString path, std::optional<Json> body = std::nullopt,
                                  RequestOptions options = RequestOptions());
    QCoro::Task<HttpResponse> patch(QString path, std::optional<Json> body = std::nullopt,
                                    RequestOptions options = RequestOptions());
    QCoro::Task<HttpResponse> del(QString path, std::optional<Json> body = std::nullopt,
                                  RequestOptions options = RequestOptions());

    // Runs a complete request through this client's chain as it is.
    QCoro::Task<HttpResponse> fetch(HttpRequest request);

    HttpRequest buildRequest(QString method, QString path, QList<QPair<QString, QString>> query,
                             std::optional<Json> body, RequestOptions options) const;

    const ClientOptions& options() const { return m_options; }
    const std::shared_ptr<HttpTransport>& transport() const { return m_transport; }
    const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return m_interceptors; }

private:
    ClientOptions m_options;
    std::shared_ptr<HttpTransport> m_transport;
    std::vector<std::shared_ptr<Interceptor>> m_interceptors;
};

// Sends a request unchanged through `transport`, with no interceptors, and turns
// a status outside 200-299 into a bad-response failure.
QCoro::Task<HttpResponse> sendChecked(HttpTransport& transport, HttpRequest request);

} // namespace korvella
