#pragma once

#include "core/json/json.h"
#include "core/network/transport_failure.h"

#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace korvella {

// The one error of server access, thrown by repositories and mapped to what the user sees.
class ApiError : public std::exception {
public:
    explicit ApiError(QString message, std::optional<int> statusCode = std::nullopt,
                      std::optional<Json> data = std::nullopt,
                      std::optional<std::chrono::seconds> retryAfter = std::nullopt, bool isParseError = false,
                      bool isNetworkError = false);

    static ApiError fromTransportFailure(const TransportFailure& failure);
    static ApiError unreadableResponse(const QString& detail);
    // The server's message in a body: "message", "error" or "detail" of an object
    // (the first that is text), or a text body whole.
    static std::optional<QString> messageFromBody(const Json& body);
    // A whole number of seconds, the only form of "retry-after" understood.
    static std::optional<std::chrono::seconds> parseRetryAfter(const QString& value);

    const QString& message() const { return m_message; }
    const std::optional<int>& statusCode() const { return m_statusCode; }
    const std::optional<Json>& data() const { return m_data; }
    const std::optional<std::chrono::seconds>& retryAfter() const { return m_retryAfter; }
    bool isParseError() const { return m_isParseError; }
    bool isNetworkError() const { return m_isNetworkError; }
    bool isOfflineQueued() const { return m_message == QLatin1String("OFFLINE_QUEUED"); }

    // The message only: never the body, which may hold user content.
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::optional<Json> m_data;
    std::optional<std::chrono::seconds> m_retryAfter;
    bool m_isParseError;
    bool m_isNetworkError;
    std::string m_what;
};

} // namespace korvella
