#include "core/network/api_error.h"

namespace korvella {

ApiError::ApiError(QString message, std::optional<int> statusCode, std::optional<Json> data,
                   std::optional<std::chrono::seconds> retryAfter, bool isParseError, bool isNetworkError)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_data(std::move(data))
    , m_retryAfter(retryAfter)
    , m_isParseError(isParseError)
    , m_isNetworkError(isNetworkError)
    , m_what(m_message.toStdString()) {}

ApiError ApiError::unreadableResponse(const QString& detail) {
    return ApiError(QStringLiteral("The server response could not be read."), std::nullopt, Json(detail.toStdString()),
                    std::nullopt, true, false);
}

std::optional<QString> ApiError::messageFromBody(const Json& body) {
    if (body.is_object()) {
        for (const char* key : {"message", "error", "detail"}) {
            const auto it = body.find(key);
            if (it != body.end() && it->is_string()) {
                return QString::fromStdString(it->get<std::string>());
            }
        }
        return std::nullopt;
    }
    if (body.is_string()) {
        return QString::fromStdString(body.get<std::string>());
    }
    return std::nullopt;
}

std::optional<std::chrono::seconds> ApiError::parseRetryAfter(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty() || text.size() > 9) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return std::chrono::seconds(text.toLongLong());
}

ApiError ApiError::fromTransportFailure(const TransportFailure& failure) {
    if (failure.isOfflineQueued()) {
        return ApiError(QStringLiteral("OFFLINE_QUEUED"));
    }
    const auto& response = failure.response();
    const std::optional<int> status = response ? std::optional<int>(response->statusCode) : std::nullopt;
    std::optional<Json> body;
    if (response && !response->data.is_null()) {
        body = response->data;
    }

    QString message;
    bool network = false;
    bool unreadable = false;
    switch (failure.kind()) {
    case TransportFailureKind::connectionTimeout:
    case TransportFailureKind::sendTimeout:
    case TransportFailureKind::receiveTimeout:
        message = QStringLiteral("Connection timed out. Please try again.");
        network = true;
        break;
    case TransportFailureKind::badResponse:
        message =
            messageFromBody(body.value_or(Json())).value_or(QStringLiteral("An error occurred. Please try again."));
        break;
    case TransportFailureKind::cancelled:
        message = QStringLiteral("Request was cancelled.");
        break;
    case TransportFailureKind::connectionError:
        message = QStringLiteral("Unable to connect to server. Please check your connection.");
        network = true;
        break;
    case TransportFailureKind::badCertificate:
    case TransportFailureKind::unknown:
    case TransportFailureKind::transformTimeout:
        message = QStringLiteral("An unexpected error occurred.");
        break;
    case TransportFailureKind::answerTooLarge:
        // The server answered, so no cached copy stands in for it: the reader shows this as it shows an unreadable
        // answer.
        message = QStringLiteral("The server's answer is too large to load.");
        unreadable = true;
        break;
    }

    std::optional<std::chrono::seconds> wait;
    if (status == 429) {
        if (const auto header = response->headers.value(QStringLiteral("retry-after"))) {
            wait = parseRetryAfter(*header);
        }
    }
    return ApiError(message, status, std::move(body), wait, unreadable, network);
}

} // namespace korvella
