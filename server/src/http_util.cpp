/*
 * Turns results and failures into JSON answers, and requests into checked values, keeping no state
 * between calls. Each send function ends in sendJsonText: sendError builds its body from a thrown
 * HttpError, sendInternalError builds one around a logged id, and both hand it to sendJson to be
 * serialised. The readers work the other way, throwing HttpError for input they refuse, so a
 * handler gets either a usable value or an exception that sendError can write.
 */
#include "http_util.h"

#include "body_reader.h"
#include "crypto.h"
#include "server_log.h"

#include <cstdio>
#include <ctime>

namespace korvella::server {

void sendJson(httplib::Response& res, int status, const Json& body) {
    // Never throws: whatever a message holds, the answer is still written.
    sendJsonText(res, status, body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void sendJsonText(httplib::Response& res, int status, std::string text) {
    res.status = status;
    // As set_content, but the text is moved in: a list answer runs to tens of megabytes.
    res.body = std::move(text);
    // Headers are a multimap and set_header adds to it, so without the erase an earlier
    // Content-Type would be sent beside this one.
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", kJsonContentType);
}

void sendError(httplib::Response& res, const HttpError& error) {
    Json body = Json::object();
    body["message"] = error.what();
    // Extra members are written after "message", so an extra of that name replaces the exception's
    // text.
    for (const auto& [key, value] : error.extra().items())
        body[key] = value;
    // These stay on the answer, because sendJson replaces no header but Content-Type.
    for (const auto& [name, value] : error.headers())
        res.set_header(name, value);
    sendJson(res, error.status(), body);
}

void sendInternalError(const httplib::Request& req, httplib::Response& res, const std::string& what) {
    const std::string requestId = randomHex(8);
    logLine("error [" + requestId + "]: " + req.method + " " + req.path + ": " + what);
    // The cause stays in the log; the client gets only the id to quote.
    res.headers.clear();
    sendJson(res, 500, Json{{"message", "Internal server error"}, {"request_id", requestId}});
}

Json parseJsonBody(const httplib::Request& req) {
    // The size is tested before parsing, so an oversized body costs no parse and is answered 413,
    // not 400.
    if (req.body.size() > bodyLimitFor(req.path))
        throw HttpError(413, bodyTooLargeMessage(req.path));
    try {
        return readJsonText(req.body);
    } catch (const std::invalid_argument& e) {
        throw HttpError(400, e.what());
    }
}

Json parseJsonObject(const httplib::Request& req) {
    // A body of nothing but JSON whitespace counts as empty too. The text "null" does not: it
    // parses, is no object and gets 400.
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos)
        return Json::object();
    Json body = parseJsonBody(req);
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    return body;
}

void checkShortText(const std::string& text, const std::string& member) {
    // A text never has more code points than bytes, so the cheap byte count settles most texts and
    // only longer ones are counted. Accented text can exceed the limit in bytes and still pass.
    if (text.size() > kMaxShortText && codePointCount(text) > kMaxShortText)
        throw HttpError(400, member + " must be at most " + std::to_string(kMaxShortText) + " characters");
}

std::string requireText(const Json& object, const char* member) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null())
        throw HttpError(400, std::string("Missing member: ") + member);
    if (!it->is_string())
        throw HttpError(400, std::string("Member must be text: ") + member);
    checkShortText(it->get_ref<const std::string&>(), member);
    return it->get<std::string>();
}

// Only an absent or null member yields the fallback; a member of another type is still refused.
// The fallback itself is returned without a length check.
std::string optionalText(const Json& object, const char* member, std::string fallback) {
    const auto it = object.find(member);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw HttpError(400, std::string("Member must be text: ") + member);
    checkShortText(it->get_ref<const std::string&>(), member);
    return it->get<std::string>();
}

std::int64_t wholeQueryParam(const httplib::Request& req, const char* name, std::int64_t least, std::int64_t fallback) {
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    // The order matters: only digits, at most 18 of them, reach stoll, so it can neither fail nor
    // overflow 64 bits. A sign is refused as a non-digit, and a parameter present but empty gets
    // 400, not the fallback.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(text) < least)
        throw HttpError(400, std::string(name) + " must be a whole number from " + std::to_string(least));
    return std::stoll(text);
}

std::string isoTimestamp(std::int64_t unixMillis) {
    // Floor, so an instant before 1970 keeps a positive millisecond part.
    const std::int64_t millis = ((unixMillis % 1000) + 1000) % 1000;
    // For -1 the millisecond part is 999, and (-1 - 999) / 1000 is exactly -1 second, giving
    // 1969-12-31T23:59:59.999Z.
    const std::time_t seconds = static_cast<std::time_t>((unixMillis - millis) / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buffer;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

namespace {

int pathHexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::string> decodedPathSegments(const httplib::Request& req, const std::string& prefix,
                                             const std::string& message) {
    // The query is cut off first, so a "/" inside it cannot start a segment. With prefix "/a/",
    // the target "/a/b%20c/d?x=1" gives "b c" and "d".
    std::string raw = req.target.substr(0, req.target.find('?'));
    if (raw.compare(0, prefix.size(), prefix) != 0)
        throw HttpError(400, message);
    raw.erase(0, prefix.size());
    std::vector<std::string> segments;
    std::size_t from = 0;
    // Runs once more than there are slashes, so the result has at least one segment; a trailing
    // slash leaves an empty last one, which is refused.
    while (true) {
        const std::size_t slash = raw.find('/', from);
        const std::string encoded = raw.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        std::string decoded;
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] != '%') {
                decoded += encoded[i];
                continue;
            }
            // Both digits must lie inside this segment: "%4" at its end fails, while "%41" gives 4
            // * 16 + 1 = 65, "A".
            const int high = i + 2 < encoded.size() ? pathHexValue(encoded[i + 1]) : -1;
            const int low = i + 2 < encoded.size() ? pathHexValue(encoded[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw HttpError(400, message);
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%2E%2E" is caught like "..". The explicit length 4 keeps the
        // NUL in the searched set, which would otherwise end at it.
        if (decoded.empty() || decoded == "." || decoded == ".." ||
            decoded.find_first_of(std::string("/?#\0", 4)) != std::string::npos)
            throw HttpError(400, message);
        segments.push_back(std::move(decoded));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    return segments;
}

} // namespace korvella::server
