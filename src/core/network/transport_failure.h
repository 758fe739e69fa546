#pragma once

#include "core/network/http_request.h"
#include "core/network/http_response.h"

#include <QString>

#include <any>
#include <exception>
#include <optional>
#include <string>

namespace korvella {

// What went wrong with a call, in this order.
enum class TransportFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancelled,
    connectionError,
    unknown,
    transformTimeout,
    answerTooLarge, // the answer's body passed the transport's bound and was not read
};

QString transportFailureKindName(TransportFailureKind kind);

// Connection, send and receive time-outs and connection errors: the server was not reached in time.
bool isNetworkKind(TransportFailureKind kind);

// Marks a failure as "the write was put into the offline queue".
struct OfflineQueuedMarker {
    static QString text() { return QStringLiteral("Operation queued for offline sync."); }
};

// The failure the HTTP client and its interceptors raise.
class TransportFailure : public std::exception {
public:
    TransportFailure(HttpRequest request, TransportFailureKind kind, std::optional<QString> message = std::nullopt,
                     std::optional<HttpResponse> response = std::nullopt, std::any cause = {});

    const HttpRequest& request() const { return m_request; }
    HttpRequest& request() { return m_request; }
    const std::optional<HttpResponse>& response() const { return m_response; }
    TransportFailureKind kind() const { return m_kind; }
    const std::optional<QString>& message() const { return m_message; }
    const std::any& cause() const { return m_cause; }

    std::optional<int> statusCode() const;
    bool isOfflineQueued() const;

    // Kind, message, method and path without its query: never headers, bodies or queries,
    // which may carry tokens, passwords or what the user typed.
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    HttpRequest m_request;
    TransportFailureKind m_kind;
    std::optional<QString> m_message;
    std::optional<HttpResponse> m_response;
    std::any m_cause;
    std::string m_what;
};

} // namespace korvella
