#pragma once

#include "core/json/read_error.h"

#include <QString>

#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvella {

class JsonObject;
class JsonArray;

// UTF-8 text as a QString, keeping a leading U+FEFF: in a JSON string it is content, not a byte-order mark.
// Invalid sequences become U+FFFD, as QString::fromUtf8 makes them.
QString utf8Text(std::string_view text);

// A read-only view of one parsed JSON value with strict typed accessors. Accessors throw
// TypeError ("expected string, got number") and never quote the value itself.
class JsonValue {
public:
    enum class Kind { Null, Boolean, Integer, Real, String, Array, Object };

    JsonValue() = default;
    explicit JsonValue(simdjson::dom::element element)
        : m_element(element)
        , m_present(true) {}

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const {
        const Kind k = kind();
        return k == Kind::Integer || k == Kind::Real;
    }
    bool isString() const { return kind() == Kind::String; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isArray() const { return kind() == Kind::Array; }

    std::string_view asStringView() const;
    QString asString() const;
    // Any JSON number; a fraction is dropped toward zero (2.7 gives 2, -2.7 gives -2).
    std::int64_t asInteger() const;
    double asReal() const;
    bool asBool() const;
    JsonObject asObject() const;
    JsonArray asArray() const;

    simdjson::dom::element element() const { return m_element; }

    static const char* kindName(Kind kind);

private:
    [[noreturn]] void fail(const char* expected) const;

    simdjson::dom::element m_element;
    bool m_present = false; // a default-constructed value reads as null
};

// A parsed JSON object; members are visited in document order.
class JsonObject {
public:
    explicit JsonObject(simdjson::dom::object object)
        : m_object(object) {}

    std::size_t size() const { return m_object.size(); }

    template <typename F> void forEachMember(F&& visit) const {
        for (auto member : m_object)
            visit(member.key, JsonValue(member.value));
    }

    // One look-up by key; a missing key gives a null value. Readers walking many members use forEachMember.
    JsonValue operator[](std::string_view key) const;
    bool contains(std::string_view key) const;

    simdjson::dom::object object() const { return m_object; }

private:
    simdjson::dom::object m_object;
};

// A parsed JSON array.
class JsonArray {
public:
    explicit JsonArray(simdjson::dom::array array)
        : m_array(array) {}

    std::size_t size() const { return m_array.size(); }

    template <typename F> void forEachElement(F&& visit) const {
        std::size_t index = 0;
        for (auto element : m_array)
            visit(index++, JsonValue(element));
    }

private:
    simdjson::dom::array m_array;
};

// A parsed JSON text that owns its storage; values taken from it live as long as it does.
class JsonDocument {
public:
    // Throws FormatError "Invalid JSON" (with simdjson's reason) for text that is not JSON.
    static JsonDocument parse(std::string_view text);

    JsonDocument(JsonDocument&&) noexcept = default;
    JsonDocument& operator=(JsonDocument&&) noexcept = default;
    ~JsonDocument();

    JsonValue root() const { return m_root; }

private:
    JsonDocument();

    std::unique_ptr<simdjson::dom::parser> m_parser;
    JsonValue m_root;
};

// Bytes a text handed to forEachRawMember must have readable after its end.
constexpr std::size_t kRawMemberPadding = simdjson::SIMDJSON_PADDING;

// Calls each(key, value) for the members of the JSON object `text` in order: the key unescaped, the value as its text
// stands in `text`, so a long object of records is split without building or printing a tree. A member's nested
// content is only balanced, not checked: its reader finds what is wrong with it. `text` must be followed by
// kRawMemberPadding readable bytes. Throws FormatError "Invalid JSON" (with simdjson's reason) when the text is not one
// object; views passed to each live only for the call.
void forEachRawMember(std::string_view text, const std::function<void(std::string_view, std::string_view)>& each);

// The same for the elements of the JSON array `text`: each(index, value) with the value's text as it stands. The same
// padding; throws FormatError "Invalid JSON" when the text is not one array.
void forEachRawElement(std::string_view text, const std::function<void(std::size_t, std::string_view)>& each);

// Parses text with this thread's reusable parser and hands the root to read; the values must
// not outlive the call. Cheaper than a JsonDocument for many small texts.
template <typename F> decltype(auto) readJsonText(std::string_view text, F&& read);

namespace detail {
class ThreadParser {
public:
    explicit ThreadParser(std::string_view text);
    ~ThreadParser();
    ThreadParser(const ThreadParser&) = delete;
    ThreadParser& operator=(const ThreadParser&) = delete;
    JsonValue root() const { return m_root; }

private:
    std::unique_ptr<simdjson::dom::parser> m_own; // used when this thread's parser is busy
    bool m_borrowed = false;
    JsonValue m_root;
};
} // namespace detail

template <typename F> decltype(auto) readJsonText(std::string_view text, F&& read) {
    detail::ThreadParser parser(text);
    return read(parser.root());
}

} // namespace korvella
