#include "core/network/http_request.h"

namespace korvella {

QString HttpRequest::pathPart() const {
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    return q < 0 ? path : path.left(q);
}

QString HttpRequest::pathWithQuery() const {
    if (queryParameters.isEmpty()) {
        return path;
    }
    QByteArray encoded;
    for (const auto& [key, value] : queryParameters) {
        if (!encoded.isEmpty()) {
            encoded += '&';
        }
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return path + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QString::fromLatin1(encoded);
}

QUrl HttpRequest::url() const {
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(base + pathWithQuery(), QUrl::TolerantMode);
}

} // namespace korvella
