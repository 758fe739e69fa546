#include "core/network/transport_failure.h"

namespace korvella {

QString transportFailureKindName(TransportFailureKind kind) {
    switch (kind) {
    case TransportFailureKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case TransportFailureKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case TransportFailureKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case TransportFailureKind::badCertificate:
        return QStringLiteral("badCertificate");
    case TransportFailureKind::badResponse:
        return QStringLiteral("badResponse");
    case TransportFailureKind::cancelled:
        return QStringLiteral("cancelled");
    case TransportFailureKind::connectionError:
        return QStringLiteral("connectionError");
    case TransportFailureKind::unknown:
        return QStringLiteral("unknown");
    case TransportFailureKind::transformTimeout:
        return QStringLiteral("transformTimeout");
    case TransportFailureKind::answerTooLarge:
        return QStringLiteral("answerTooLarge");
    }
    return QStringLiteral("unknown");
}

bool isNetworkKind(TransportFailureKind kind) {
    return kind == TransportFailureKind::connectionTimeout || kind == TransportFailureKind::sendTimeout ||
           kind == TransportFailureKind::receiveTimeout || kind == TransportFailureKind::connectionError;
}

TransportFailure::TransportFailure(HttpRequest request, TransportFailureKind kind, std::optional<QString> message,
                                   std::optional<HttpResponse> response, std::any cause)
    : m_request(std::move(request))
    , m_kind(kind)
    , m_message(std::move(message))
    , m_response(std::move(response))
    , m_cause(std::move(cause)) {
    QString text = QStringLiteral("TransportFailure [") + transportFailureKindName(m_kind) + QStringLiteral("]");
    if (m_response) {
        text += QStringLiteral(" status ") + QString::number(m_response->statusCode);
    }
    if (m_message && !m_message->isEmpty()) {
        text += QStringLiteral(": ") + *m_message;
    }
    text += QStringLiteral(" (") + m_request.method + QLatin1Char(' ') + m_request.pathPart() + QLatin1Char(')');
    m_what = text.toStdString();
}

std::optional<int> TransportFailure::statusCode() const {
    if (!m_response) {
        return std::nullopt;
    }
    return m_response->statusCode;
}

bool TransportFailure::isOfflineQueued() const {
    return m_cause.has_value() && m_cause.type() == typeid(OfflineQueuedMarker);
}

} // namespace korvella
