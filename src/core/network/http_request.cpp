/*
 * Prepares what a request is sent from: file parts and header-ready names for multipart bodies,
 * and the final URL, which url() joins from the base and pathWithQuery().
 */
#include "core/network/http_request.h"

#include <QFileInfo>

namespace korvella {

MultipartField MultipartField::fromFile(QString name, QString fileName, QString contentType, const QString& path) {
    MultipartField field;
    field.name = std::move(name);
    field.fileName = std::move(fileName);
    field.contentType = std::move(contentType);
    field.filePath = path;
    const QFileInfo info(path);
    // -1 marks a file that does not exist, while an existing empty one gives 0.
    field.filePathLength = info.exists() ? info.size() : -1;
    return field;
}

QString multipartHeaderName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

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
        // Encoding both halves keeps a separator inside a value from splitting it: q with "a&b"
        // becomes q=a%26b.
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    // "/tasks?limit=5" with page 2 gives "/tasks?limit=5&page=2".
    return path + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QString::fromLatin1(encoded);
}

QUrl HttpRequest::url() const {
    QString base = baseUrl;
    // The path brings its own leading slash, so one left here would be doubled.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(base + pathWithQuery(), QUrl::TolerantMode);
}

} // namespace korvella
