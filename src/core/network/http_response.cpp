/*
 * Turns a body into Json and falls back to its text when it is not readable as JSON.
 */
#include "core/network/http_response.h"

#include "core/json/json_bridge.h"

namespace korvella {

Json HttpResponse::decodeBody(const QByteArray& body, const QString& contentType) {
    if (body.isEmpty()) {
        return nullptr;
    }
    // A missing content type still gets a JSON attempt, and "application/problem+json" passes
    // because "json" may stand anywhere.
    if (!contentType.isEmpty() && !contentType.contains(QLatin1String("json"), Qt::CaseInsensitive)) {
        return body.toStdString();
    }
    try {
        return readJsonText(std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                            [](JsonValue root) { return toJson(root); });
    } catch (const ReadError&) {
        // Not JSON after all: the readers report it as unreadable.
        return body.toStdString();
    }
}

} // namespace korvella
