#pragma once

#include "core/json/json.h"
#include "core/network/http_headers.h"
#include "core/network/response_stream.h"

#include <QByteArray>

#include <memory>

namespace korvella {

// A received answer: status, headers and the body decoded from JSON (an object,
// a list, text, or null for an empty body). A body that is not JSON is text.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    Json data;
    // The raw bytes (empty for a stream, and for a raw answer cut off before its announced length). A raw answer's
    // are followed by kAnswerPadding readable bytes of capacity, so a reader parses them where they lie.
    QByteArray body;
    std::shared_ptr<ResponseStream> stream; // set for ResponseKind::stream

    // Decodes a body as the client does: JSON when it parses and the content type
    // does not say otherwise, else its text; an empty body is null.
    static Json decodeBody(const QByteArray& body, const QString& contentType = {});

    // Capacity a raw answer's body keeps after its end (the JSON reader's padding).
    static constexpr qsizetype kAnswerPadding = 64;
};

} // namespace korvella
