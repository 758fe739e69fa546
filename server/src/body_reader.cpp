/*
 * Checks JSON text before parsing it and turns what is wrong into messages fit for a client.
 * readJsonText runs scanJsonText first and parses only when that finds nothing; the parser's
 * syntax and number-range exceptions then become std::invalid_argument. The scan keeps one Frame
 * per open bracket in a vector instead of recursing. readStoredJson takes a shorter path: it
 * checks depth alone and lets the parser's own exceptions through. No state outlives a call.
 */
#include "body_reader.h"

#include <stdexcept>
#include <vector>

namespace korvella::server {
namespace {

// Length of the UTF-8 sequence starting at `at`, or 0 when it is not a well-formed one (overlong forms,
// surrogates and code points past U+10FFFF included).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80)
        return 1;
    std::size_t length = 0;
    // These bound the second byte only. E0 9F would be overlong, ED A0 a surrogate and F4 90 past
    // U+10FFFF, so those lead bytes narrow the range; later bytes take the full 80..BF.
    unsigned char low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF)
        length = 2;
    else if (first == 0xE0)
        length = 3, low = 0xA0;
    else if (first == 0xED)
        length = 3, high = 0x9F;
    else if (first >= 0xE1 && first <= 0xEF)
        length = 3;
    else if (first == 0xF0)
        length = 4, low = 0x90;
    else if (first >= 0xF1 && first <= 0xF3)
        length = 4;
    else if (first == 0xF4)
        length = 4, high = 0x8F;
    else
        return 0;
    // Must come before the reads below: a sequence cut off by the end of the text, such as a final
    // E2 82, has no third byte to look at.
    if (at + length > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

// One open bracket of the scan. An array leaves `expectKey` false and `key` empty.
struct Frame {
    bool object = false;
    bool expectKey = false;
    // A view into the scanned text with its escapes undecoded, so a Frame must not outlive that
    // text.
    std::string_view key;
};

// Walks outwards from the innermost bracket and skips arrays, so a bad string in {"a":[["..."]]}
// is reported under "a".
std::string memberName(const std::vector<Frame>& stack, bool inKey) {
    if (inKey)
        return "a member name";
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!it->object || it->key.empty())
            continue;
        // Keys met so far were checked, so cutting at a character boundary keeps the name valid.
        std::size_t end = std::min<std::size_t>(it->key.size(), 100);
        // With a two-byte character at bytes 99 and 100, `end` steps from 100 back to 99 and the
        // character is dropped whole.
        while (end > 0 && end < it->key.size() && (static_cast<unsigned char>(it->key[end]) & 0xC0) == 0x80)
            --end;
        return std::string(it->key.substr(0, end));
    }
    return "the body";
}

} // namespace

std::size_t bodyLimitFor(std::string_view path) {
    return path == kImportPath ? kMaxImportBodyBytes : kMaxBodyBytes;
}

std::string bodyTooLargeMessage(std::string_view path) {
    return "Request body too large (the limit is " + std::to_string(bodyLimitFor(path) / (1024 * 1024)) + " MiB)";
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    // Counts the bytes that start a character, so a two-byte letter adds one. The result is a true
    // count only for valid UTF-8.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::optional<std::string> scanJsonText(std::string_view text) {
    std::vector<Frame> stack;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const char c = text[i];
        if (c == '"') {
            const bool isKey = !stack.empty() && stack.back().object && stack.back().expectKey;
            std::size_t j = i + 1;
            while (j < size && text[j] != '"') {
                // Stepping over the escaped character keeps \" from ending the string.
                if (text[j] == '\\') {
                    // An escape takes one ASCII character; any other byte after it is checked as UTF-8.
                    j += j + 1 < size && static_cast<unsigned char>(text[j + 1]) < 0x80 ? 2 : 1;
                    continue;
                }
                const std::size_t length = sequenceLength(text, j);
                if (length == 0)
                    return memberName(stack, isKey) + " must be valid UTF-8 text";
                j += length;
            }
            if (isKey) {
                stack.back().key = text.substr(i + 1, std::min(j, size) - i - 1);
                // The next string in this object is a value; the comma after it turns key reading
                // on again.
                stack.back().expectKey = false;
            }
            i = j + 1;
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            // Tested before the push, so 64 open brackets pass and the 65th is refused.
            if (static_cast<int>(stack.size()) >= kMaxJsonDepth)
                return "JSON is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            stack.push_back(Frame{c == '{', c == '{', {}});
            break;
        case '}':
        case ']':
            if (!stack.empty())
                stack.pop_back();
            break;
        case ',':
            if (!stack.empty() && stack.back().object)
                stack.back().expectKey = true;
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x80 && sequenceLength(text, i) == 0)
                return "Request body must be valid UTF-8";
            break;
        }
        ++i;
    }
    return std::nullopt;
}

bool nestedTooDeep(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Strings are skipped whole, so brackets inside them do not count towards the depth.
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxJsonDepth)
                return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

std::optional<nlohmann::ordered_json> readStoredJson(std::string_view text) {
    if (nestedTooDeep(text))
        return std::nullopt;
    return nlohmann::ordered_json::parse(text);
}

std::string printable(std::string_view text, std::size_t most) {
    std::string out;
    for (const char c : text.substr(0, most)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    // Only a real cut is marked: a text of exactly `most` bytes gets no dots.
    if (text.size() > most)
        out += "...";
    return out;
}

nlohmann::ordered_json readJsonText(std::string_view text) {
    // Depth and encoding come first because only the scan can name the member at fault.
    if (const auto problem = scanJsonText(text))
        throw std::invalid_argument(*problem);
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::parse_error& e) {
        // nlohmann's text names the byte and what it expected there.
        const std::string what = e.what();
        // Drops the library's bracketed exception id in front of the readable part; the whole text
        // is used when the phrase is not found.
        const auto pos = what.find("parse error");
        throw std::invalid_argument("Malformed JSON: " + printable(pos == std::string::npos ? what : what.substr(pos)));
    } catch (const nlohmann::ordered_json::out_of_range& e) {
        // A number past what a double holds (1e400) is the client's mistake, not the server's.
        const std::string what = e.what();
        const auto pos = what.find("number overflow");
        throw std::invalid_argument("Malformed JSON: " + printable(pos == std::string::npos ? what : what.substr(pos)));
    }
}

} // namespace korvella::server
