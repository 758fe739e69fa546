#pragma once

#include "core/async/cancel_token.h"
#include "core/json/json.h"
#include "core/network/http_headers.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace korvella {

// Flags that travel with a request through the chain and are never sent.
struct RequestExtra {
    bool skipRetry = false;        // the retry interceptor leaves the request alone
    std::optional<int> retryCount; // retries made so far; absent means 0
    bool isQueueReplay = false;    // a replay of a queued write; never queued again

    friend bool operator==(const RequestExtra&, const RequestExtra&) = default;
};

// One part of a multipart/form-data body: its bytes, or a local file streamed from disk.
struct MultipartField {
    QString name;
    QString fileName;    // empty for a plain form field
    QString contentType; // empty for the default
    QByteArray data;
    // When set, the content is this file, opened afresh at every send (a repeated request reads it again) and
    // never held in memory; `data` is then unused. `filePathLength` is the length read when the field was made:
    // a file that changed since fails the send rather than going out with another length.
    QString filePath;
    qint64 filePathLength = -1;

    bool isFile() const { return !filePath.isEmpty(); }
    // A part made from a local file: its length read now.
    static MultipartField fromFile(QString name, QString fileName, QString contentType, const QString& path);

    friend bool operator==(const MultipartField&, const MultipartField&) = default;
};

// A file name or field name as it may stand between the quotes of a Content-Disposition header: '"' and '\\'
// escaped, CR, LF and other control characters dropped, so a name cannot end the header or add one.
QString multipartHeaderName(const QString& name);

enum class ResponseKind {
    decoded, // the whole body is read and decoded before the call completes
    stream,  // the call completes with the headers; the body arrives through HttpResponse::stream
    // The whole body is read, and a 2xx one is left as its bytes (HttpResponse::body, `data` null) for a reader that
    // decodes it itself: a long list straight into records, with no tree. Other statuses are decoded as `decoded`.
    raw,
};

// A request as the interceptor chain sees it. Re-sending it sends exactly this.
struct HttpRequest {
    QString method;                                 // upper-case verb
    QString path;                                   // relative to baseUrl, starts with "/", may carry "?query"
    QList<QPair<QString, QString>> queryParameters; // added to any query written into the path
    HttpHeaders headers;
    std::optional<Json> data;        // object, array or text; nothing when absent
    QList<MultipartField> multipart; // when not empty, the body instead of data
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{0}; // 0: none
    std::chrono::milliseconds receiveTimeout{0}; // 0: none; re-armed by every chunk received
    RequestExtra extra;
    ResponseKind responseKind = ResponseKind::decoded;
    std::shared_ptr<CancelToken> cancelToken; // optional

    // The path part of `path` (no query).
    QString pathPart() const;
    // The path with its query: the one written into the path followed by queryParameters.
    QString pathWithQuery() const;
    QUrl url() const;
};

} // namespace korvella
