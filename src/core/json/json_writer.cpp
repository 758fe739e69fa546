/*
 * Builds JSON text by appending each value straight to one output string, with no tree in between.
 * The state beside the text is m_needComma: beforeValue() writes a comma when a finished value
 * came just before, and opening a container or writing a key clears the flag. Nesting is not
 * tracked, so the caller must pair begin and end calls and give a key before each member's value.
 * value() walks a held Json recursively through these same calls.
 */
#include "core/json/json_writer.h"

#include "core/json/number_text.h"

#include <cmath>

namespace korvella {
namespace {

constexpr char kHex[] = "0123456789abcdef";

inline void appendEscapedAscii(std::string& out, char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    default:
        if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
}

// The leading byte carries the top bits and each later byte six more: U+20AC becomes E2 82 AC.
// Surrogates must be combined or replaced before the call, since they are not checked here.
inline void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        appendEscapedAscii(out, static_cast<char>(cp));
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

void JsonWriter::beginObject() {
    beforeValue();
    m_out += '{';
    m_needComma = false;
}

void JsonWriter::endObject() {
    m_out += '}';
    // The closed object is itself a finished value of its parent. Setting the flag here also
    // covers an empty object, where beginObject() left it false.
    m_needComma = true;
}

void JsonWriter::beginArray() {
    beforeValue();
    m_out += '[';
    m_needComma = false;
}

void JsonWriter::endArray() {
    m_out += ']';
    m_needComma = true;
}

void JsonWriter::key(std::string_view name) {
    string(name);
    m_out += ':';
    // Writing the name through string() set the flag, but the member's value must follow the colon
    // without a comma.
    m_needComma = false;
}

void JsonWriter::null() {
    beforeValue();
    m_out += "null";
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    m_out += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value) {
    beforeValue();
    appendInteger(m_out, value);
}

void JsonWriter::real(double value) {
    beforeValue();
    // JSON has no non-finite numbers, and appendReal() would write NaN or Infinity here.
    if (!std::isfinite(value))
        m_out += "null";
    else
        appendReal(m_out, value);
}

void JsonWriter::string(std::string_view utf8) {
    beforeValue();
    m_out += '"';
    for (char c : utf8) {
        // The cast keeps bytes from 0x80 up out of the escape branch where char is signed. They
        // are copied unchecked, so the caller must supply valid UTF-8.
        if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\')
            m_out += c;
        else
            appendEscapedAscii(m_out, c);
    }
    m_out += '"';
}

void JsonWriter::string(const QString& text) {
    beforeValue();
    m_out += '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\')
                m_out += static_cast<char>(u);
            else
                appendEscapedAscii(m_out, static_cast<char>(u));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Each half of the pair gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200, which
            // is U+1F600.
            appendUtf8(m_out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00));
            // Skips the low half, which the next round would otherwise take for a lone surrogate.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(m_out, 0xFFFD); // a lone surrogate has no UTF-8 form
        } else {
            appendUtf8(m_out, u);
        }
    }
    m_out += '"';
}

void JsonWriter::value(const Json& json) {
    switch (json.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        null();
        return;
    case Json::value_t::boolean:
        boolean(json.get<bool>());
        return;
    case Json::value_t::number_integer:
        integer(json.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned: {
        // Written here rather than through integer(), because values above the int64 maximum do
        // not fit its parameter.
        beforeValue();
        m_out += std::to_string(json.get<std::uint64_t>());
        return;
    }
    case Json::value_t::number_float:
        real(json.get<double>());
        return;
    case Json::value_t::string:
        string(std::string_view(json.get_ref<const std::string&>()));
        return;
    case Json::value_t::array:
        beginArray();
        for (const auto& element : json)
            value(element);
        endArray();
        return;
    case Json::value_t::object:
        beginObject();
        for (const auto& [k, v] : json.items()) {
            key(k);
            value(v);
        }
        endObject();
        return;
    case Json::value_t::binary:
        null();
        return;
    }
}

} // namespace korvella
