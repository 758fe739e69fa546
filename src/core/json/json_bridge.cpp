/*
 * Turns parsed simdjson values into held Json trees or straight into compact text, and compares,
 * hashes and prints the held ones. toJson and appendCompact walk the same kind of tree, and the
 * second gives up on repeated keys so that its text cannot differ there from the held copy's.
 * Equality and hashing both send numbers through numberOf, which keeps equal numbers on equal
 * hashes, so a change to one needs the matching change in the other.
 */
#include "core/json/json_bridge.h"

#include "core/json/number_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvella {
namespace {

// The exclusive upper bound for a real that fits: the largest signed 64-bit integer, 2^63 - 1, has
// no exact double and would round up to this.
constexpr double kTwoTo63 = 9223372036854775808.0;
// Up to this many members an object is built by look-up; past it, by appending with a hash of its keys.
constexpr std::size_t kLinearObjectMembers = 16;

bool isNumber(const Json& j) {
    return j.is_number();
}

// A number as an exact integer when it is one that fits, else as a real.
struct Number {
    bool integral;
    std::int64_t i;
    double d;
};

// Gives numbers of equal value one form, whatever type they are held as: 3, unsigned 3 and 3.0 all
// become integral 3, while 0.5 stays a real.
Number numberOf(const Json& j) {
    // is_number_integer() is also true for unsigned numbers, so they are ruled out here and get a
    // range check below.
    if (j.is_number_integer() && !j.is_number_unsigned())
        return {true, j.get<std::int64_t>(), 0};
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return {true, static_cast<std::int64_t>(u), 0};
        return {false, 0, static_cast<double>(u)};
    }
    const double d = j.get<double>();
    // The range is tested before the cast, since casting a double that does not fit is undefined.
    // NaN and the infinities stop at isfinite(), and -2^63 is let in because it is exactly
    // representable.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -kTwoTo63 && d < kTwoTo63)
        return {true, static_cast<std::int64_t>(d), 0};
    return {false, 0, d};
}

bool numbersEqual(const Json& a, const Json& b) {
    const Number x = numberOf(a);
    const Number y = numberOf(b);
    // numberOf has already made each whole real in range integral, so in a mixed pair the real is
    // a fraction, not finite or out of range, and cannot equal the integer.
    if (x.integral != y.integral)
        return false;
    return x.integral ? x.i == y.i : realsEqual(x.d, y.d);
}

} // namespace

Json toJson(JsonValue value) {
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        return nullptr;
    case JsonValue::Kind::Boolean:
        return value.asBool();
    case JsonValue::Kind::Integer:
        // Both integer types count as Integer. The unsigned one is read from the element itself
        // because asInteger() throws for it.
        if (value.element().type() == simdjson::dom::element_type::UINT64)
            return value.element().get_uint64().value_unsafe();
        return value.element().get_int64().value_unsafe();
    case JsonValue::Kind::Real:
        return value.asReal();
    case JsonValue::Kind::String:
        return std::string(value.asStringView());
    case JsonValue::Kind::Array: {
        Json out = Json::array();
        value.asArray().forEachElement([&](std::size_t, JsonValue v) { out.push_back(toJson(v)); });
        return out;
    }
    case JsonValue::Kind::Object: {
        // A held object looks members up one by one, so a large one (a cache file of 10,000 records) is appended
        // to directly, with a hash of its keys; a repeated key keeps its first place and takes the last value.
        Json out = Json::object();
        // The ordered object is a vector of pairs underneath, so emplace_back on it skips the
        // look-up that operator[] makes for each key.
        auto& members = out.get_ref<Json::object_t&>();
        const JsonObject object = value.asObject();
        if (object.size() <= kLinearObjectMembers) {
            object.forEachMember([&](std::string_view k, JsonValue v) { out[std::string(k)] = toJson(v); });
            return out;
        }
        members.reserve(object.size());
        std::unordered_map<std::string_view, std::size_t> placed;
        placed.reserve(object.size());
        object.forEachMember([&](std::string_view k, JsonValue v) {
            // For members a, b, a with values 1, 2, 3, the third finds a at index 0 and overwrites
            // it, giving a = 3, b = 2 as the look-up path would.
            const auto [it, added] = placed.try_emplace(k, members.size());
            if (added)
                members.emplace_back(std::string(k), toJson(v));
            else
                (members.begin() + static_cast<std::ptrdiff_t>(it->second))->second = toJson(v);
        });
        return out;
    }
    }
    return nullptr;
}

namespace {

// A string as the held copy prints it: quotes, backslashes and control characters escaped, the rest as it stands.
void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the run not yet copied. For the text ab"c, the quote at index 2 copies ab, moves
    // this to 3 and adds the escape; the c follows after the loop.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because bytes of multi-byte UTF-8 are negative in a signed char and would pass
        // for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text.substr(plain));
    out.push_back('"');
}

// Returns false at the first object with a repeated key, and each level passes that up at once.
// `out` may then hold half a value, which appendCompactText removes.
bool appendCompact(std::string& out, simdjson::dom::element element, std::vector<std::string_view>& keys) {
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::NULL_VALUE:
        out += "null";
        return true;
    case element_type::BOOL:
        out += element.get_bool().value_unsafe() ? "true" : "false";
        return true;
    case element_type::INT64:
        out += std::to_string(element.get_int64().value_unsafe());
        return true;
    case element_type::UINT64:
        out += std::to_string(element.get_uint64().value_unsafe());
        return true;
    case element_type::DOUBLE:
        out += Json(element.get_double().value_unsafe()).dump(); // the held copy's own form of a real
        return true;
    case element_type::STRING:
        appendQuoted(out, element.get_string().value_unsafe());
        return true;
    case element_type::ARRAY: {
        // Held by value: value_unsafe() hands back a reference into the result, which a range-for would outlive.
        const simdjson::dom::array items = element.get_array().value_unsafe();
        out.push_back('[');
        bool first = true;
        for (simdjson::dom::element item : items) {
            if (!first)
                out.push_back(',');
            first = false;
            if (!appendCompact(out, item, keys))
                return false;
        }
        out.push_back(']');
        return true;
    }
    case element_type::OBJECT: {
        const simdjson::dom::object object = element.get_object().value_unsafe();
        // A repeated key is left to the held copy, which keeps its first place and its last value.
        const std::size_t from = keys.size();
        for (auto member : object)
            keys.push_back(member.key);
        // Sorting puts equal keys side by side for adjacent_find. Only the scratch views are
        // sorted, so the output keeps the document's order.
        std::sort(keys.begin() + std::ptrdiff_t(from), keys.end());
        const bool repeats = std::adjacent_find(keys.begin() + std::ptrdiff_t(from), keys.end()) != keys.end();
        // Cut back before the members are walked, so nested objects reuse the same storage.
        keys.resize(from);
        if (repeats)
            return false;
        out.push_back('{');
        bool first = true;
        for (auto member : object) {
            if (!first)
                out.push_back(',');
            first = false;
            appendQuoted(out, member.key);
            out.push_back(':');
            if (!appendCompact(out, member.value, keys))
                return false;
        }
        out.push_back('}');
        return true;
    }
    }
    return false;
}

} // namespace

bool appendCompactText(std::string& out, JsonValue value) {
    const std::size_t size = out.size();
    thread_local std::vector<std::string_view> keys; // kept, so a long list's elements allocate nothing for it
    keys.clear();
    if (appendCompact(out, value.element(), keys))
        return true;
    // Drops what was written before the repeat was met: for [1,{"a":1,"a":2}] that is the opening
    // bracket, the 1 and the comma.
    out.resize(size);
    return false;
}

// The first test makes 0.0 equal -0.0; the second makes a NaN equal to one with the same bits,
// which == denies. NaNs with different bits stay unequal.
bool realsEqual(double a, double b) {
    return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The shifts fold the upper half of the number into the low bits. The arithmetic is unsigned so
// that the multiplication may wrap and no sign bits are shifted in.
std::size_t hashInteger(std::int64_t value) {
    auto x = static_cast<std::uint64_t>(value);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}

std::size_t hashReal(double value) {
    // -0.0 also compares equal to 0 and is replaced by +0.0, since realsEqual treats the two as
    // equal although their bits differ.
    if (value == 0)
        value = 0.0;
    return hashInteger(static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(value)));
}

bool jsonDeepEquals(const Json& a, const Json& b) {
    if (&a == &b)
        return true;
    // Numbers come before the type test because 3 and 3.0 are held as different types.
    if (isNumber(a) || isNumber(b))
        return isNumber(a) && isNumber(b) && numbersEqual(a, b);
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::object: {
        // With equal sizes and no repeated keys, finding each member of a in b is enough; b cannot
        // have one left over.
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !jsonDeepEquals(value, *other))
                return false;
        }
        return true;
    }
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!jsonDeepEquals(a[i], b[i]))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

std::size_t jsonDeepHash(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        return 0x5bd1e995;
    case Json::value_t::boolean:
        return value.get<bool>() ? 0x1231 : 0x1237;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        // The same reduction jsonDeepEquals uses, so 3 and 3.0 both hash as the integer 3.
        const Number n = numberOf(value);
        return n.integral ? hashInteger(n.i) : hashReal(n.d);
    }
    case Json::value_t::string:
        return std::hash<std::string>{}(value.get_ref<const std::string&>());
    case Json::value_t::array: {
        std::size_t h = 0xa11a;
        for (const auto& element : value)
            h = hashMix(h, jsonDeepHash(element));
        return h;
    }
    case Json::value_t::object: {
        // Summing entry hashes makes the result independent of member order.
        std::size_t sum = 0;
        for (const auto& [key, v] : value.items())
            sum += hashMix(std::hash<std::string>{}(key), jsonDeepHash(v));
        return hashMix(0x0b1ec7 + value.size(), sum);
    }
    }
    return 0;
}

// The result is not JSON that can be read back: strings are neither quoted nor escaped, so
// {"a":["x",1]} becomes {a: [x, 1]}.
void appendJsonText(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        appendInteger(out, value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        appendReal(out, value.get<double>());
        return;
    case Json::value_t::string:
        out += value.get_ref<const std::string&>();
        return;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ", ";
            first = false;
            appendJsonText(out, element);
        }
        out += ']';
        return;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, v] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += key;
            out += ": ";
            appendJsonText(out, v);
        }
        out += '}';
        return;
    }
    }
}

std::optional<QString> textMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    // An empty string member gives an empty QString, not nullopt, so callers can tell it from a
    // missing one.
    return utf8Text(it->get_ref<const std::string&>());
}

} // namespace korvella
