#pragma once

#include "body_reader.h"

#include <cstddef>
#include <string_view>

namespace korvella::server {

// One member at the top level of a stored JSON object, as its text: lists read every row of a user, and building a
// document per row costs more than the read.
struct ScannedMember {
    enum class Kind { text, nested, literal, number };
    std::string_view key;
    Kind kind = Kind::text;
    // A text's characters between its quotes, a nested object's or array's whole text, a literal's or number's token.
    std::string_view value;
    // The text holds an escape, so `value` is not its decoded form.
    bool escaped = false;
};

// Walks the top level of the object `text` once, handing each member to `visit` (false from it stops the walk).
// Nested objects and arrays are skipped whole, so a key inside them is never taken for the object's own. False for
// anything that is not one well-formed object (an escaped key included), for one nested past kMaxJsonDepth (a row
// of an earlier build, which is served nowhere), and whenever `visit` says false: the caller then reads the text
// with the full parser.
template <class Visit> bool scanFlatJsonObject(std::string_view text, Visit&& visit) {
    std::size_t i = 0;
    const auto blank = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'))
            ++i;
    };
    const auto quoted = [&](std::string_view& out, bool& escaped) {
        escaped = false;
        if (i >= text.size() || text[i] != '"')
            return false;
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != '"') {
            if (text[end] == '\\') {
                escaped = true;
                ++end;
            }
            ++end;
        }
        if (end >= text.size())
            return false;
        out = text.substr(i + 1, end - i - 1);
        i = end + 1;
        return true;
    };
    const auto skipNested = [&] {
        int depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                std::string_view ignored;
                bool escaped = false;
                if (!quoted(ignored, escaped))
                    return false;
                continue;
            }
            ++i;
            if (c == '{' || c == '[') {
                // The object itself is the first level.
                if (++depth >= kMaxJsonDepth)
                    return false;
            } else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    };
    const auto closed = [&] {
        ++i;
        blank();
        return i == text.size();
    };
    blank();
    if (i >= text.size() || text[i] != '{')
        return false;
    ++i;
    blank();
    if (i < text.size() && text[i] == '}')
        return closed();
    for (;;) {
        ScannedMember member;
        if (!quoted(member.key, member.escaped) || member.escaped)
            return false;
        blank();
        if (i >= text.size() || text[i] != ':')
            return false;
        ++i;
        blank();
        if (i >= text.size())
            return false;
        const std::size_t start = i;
        const char c = text[i];
        if (c == '"') {
            if (!quoted(member.value, member.escaped))
                return false;
        } else if (c == '{' || c == '[') {
            if (!skipNested())
                return false;
            member.kind = ScannedMember::Kind::nested;
            member.value = text.substr(start, i - start);
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ' ' && text[i] != '\n' &&
                   text[i] != '\t' && text[i] != '\r')
                ++i;
            member.value = text.substr(start, i - start);
            if (member.value == "true" || member.value == "false" || member.value == "null")
                member.kind = ScannedMember::Kind::literal;
            else if (c == '-' || (c >= '0' && c <= '9'))
                member.kind = ScannedMember::Kind::number;
            else
                return false;
        }
        if (!visit(member))
            return false;
        blank();
        if (i >= text.size())
            return false;
        if (text[i] == '}')
            return closed();
        if (text[i] != ',')
            return false;
        ++i;
        blank();
    }
}

} // namespace korvella::server
