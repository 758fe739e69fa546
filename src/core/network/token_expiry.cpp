#include "core/network/token_expiry.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>

#include <simdjson.h>

namespace korvella {

std::optional<std::int64_t> tokenExpiry(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    QByteArray payload = parts[1].toLatin1();
    if (payload.isEmpty() || parts[1].size() != payload.size()) {
        return std::nullopt;
    }
    while (payload.size() % 4 != 0) {
        payload.append('=');
    }
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QByteArray& bytes = decoded.decoded;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), static_cast<std::size_t>(bytes.size())).get(root) != simdjson::SUCCESS ||
        !root.is_object()) {
        return std::nullopt;
    }
    simdjson::dom::element exp;
    if (root["exp"].get(exp) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    if (exp.get_int64().get(seconds) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return seconds;
}

bool isTokenExpired(const QString& token, std::int64_t nowMs) {
    const auto expiry = tokenExpiry(token);
    return !expiry || nowMs > *expiry * 1000;
}

bool isRenewedPair(const QString& storedAccess, const QString& storedRefresh, const std::optional<QString>& heldAccess,
                   const QString& heldRefresh) {
    if (storedAccess.isEmpty() || storedRefresh.isEmpty() || storedRefresh == heldRefresh) {
        return false;
    }
    const auto storedExpiry = tokenExpiry(storedAccess);
    const auto heldExpiry = heldAccess ? tokenExpiry(*heldAccess) : std::nullopt;
    return storedExpiry && (!heldExpiry || *storedExpiry >= *heldExpiry);
}

} // namespace korvella
