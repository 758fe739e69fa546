/*
 * Reads JSON text through simdjson in two ways. JsonDocument and ThreadParser build a whole tree,
 * and the values taken from it are views that hold only while its parser lives and has not parsed
 * again. forEachRawMember and forEachRawElement build no tree: they walk the top level and hand
 * out the text of each part. Text that simdjson rejects becomes a FormatError through invalidJson,
 * while reading a value as the wrong kind is a TypeError.
 */
#include "core/json/json_reader.h"

#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace korvella {
namespace {

using simdjson::dom::element_type;

// 2^63 as a double: the first value that no longer fits into a 64-bit signed integer.
constexpr double kJsonReaderTwoTo63 = 9223372036854775808.0;

FormatError invalidJson(simdjson::error_code error) {
    return FormatError(std::string("Invalid JSON: ") + simdjson::error_message(error), {});
}

} // namespace

JsonValue::Kind JsonValue::kind() const {
    if (!m_present)
        return Kind::Null;
    switch (m_element.type()) {
    case element_type::ARRAY:
        return Kind::Array;
    case element_type::OBJECT:
        return Kind::Object;
    case element_type::INT64:
    case element_type::UINT64:
        return Kind::Integer;
    case element_type::DOUBLE:
        return Kind::Real;
    case element_type::STRING:
        return Kind::String;
    case element_type::BOOL:
        return Kind::Boolean;
    case element_type::NULL_VALUE:
        return Kind::Null;
    }
    return Kind::Null;
}

const char* JsonValue::kindName(Kind kind) {
    switch (kind) {
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return "boolean";
    case Kind::Integer:
    case Kind::Real:
        return "number";
    case Kind::String:
        return "string";
    case Kind::Array:
        return "array";
    case Kind::Object:
        return "object";
    }
    return "null";
}

void JsonValue::fail(const char* expected) const {
    throw TypeError(std::string("expected ") + expected + ", got " + kindName(kind()));
}

// The view points into the parser's buffers, not into a copy. The kind test must come first
// because value_unsafe() checks nothing.
std::string_view JsonValue::asStringView() const {
    if (kind() != Kind::String)
        fail("string");
    return m_element.get_string().value_unsafe();
}

QString utf8Text(std::string_view text) {
    // QString::fromUtf8 skips an initial EF BB BF; only text that starts with one needs the slower decoder.
    if (text.size() < 3 || static_cast<unsigned char>(text[0]) != 0xEF) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

QString JsonValue::asString() const {
    return utf8Text(asStringView());
}

std::int64_t JsonValue::asInteger() const {
    if (!m_present)
        fail("number");
    switch (m_element.type()) {
    case element_type::INT64:
        return m_element.get_int64().value_unsafe();
    case element_type::UINT64:
        // simdjson uses UINT64 only for integers above 2^63 - 1, so none of them fits.
        throw TypeError("expected number in the 64-bit integer range");
    case element_type::DOUBLE: {
        const double d = std::trunc(m_element.get_double().value_unsafe());
        // Written as a negated range so that NaN, for which the comparisons are false, is refused
        // too. The value is already cut towards zero: 2.9 gives 2 and -2.9 gives -2.
        if (!(d >= -kJsonReaderTwoTo63 && d < kJsonReaderTwoTo63))
            throw TypeError("expected number in the 64-bit integer range");
        return static_cast<std::int64_t>(d);
    }
    default:
        fail("number");
    }
}

double JsonValue::asReal() const {
    if (!m_present)
        fail("number");
    switch (m_element.type()) {
    case element_type::INT64:
        return static_cast<double>(m_element.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(m_element.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return m_element.get_double().value_unsafe();
    default:
        fail("number");
    }
}

bool JsonValue::asBool() const {
    if (kind() != Kind::Boolean)
        fail("boolean");
    return m_element.get_bool().value_unsafe();
}

JsonObject JsonValue::asObject() const {
    if (kind() != Kind::Object)
        fail("object");
    return JsonObject(m_element.get_object().value_unsafe());
}

JsonArray JsonValue::asArray() const {
    if (kind() != Kind::Array)
        fail("array");
    return JsonArray(m_element.get_array().value_unsafe());
}

// A linear search in which the first of repeated keys wins: {"a":1,"a":2} gives 1 here, while
// toJson keeps 2. A missing key gives a default-made value and no error, so contains() is the way
// to ask whether the member is there.
JsonValue JsonObject::operator[](std::string_view key) const {
    for (auto member : m_object)
        if (member.key == key)
            return JsonValue(member.value);
    return {};
}

bool JsonObject::contains(std::string_view key) const {
    for (auto member : m_object)
        if (member.key == key)
            return true;
    return false;
}

// The parser is on the heap, so moving the document leaves it where it is and the elements that
// point into it stay valid.
JsonDocument::JsonDocument()
    : m_parser(std::make_unique<simdjson::dom::parser>()) {}
JsonDocument::~JsonDocument() = default;

JsonDocument JsonDocument::parse(std::string_view text) {
    JsonDocument doc;
    simdjson::dom::element root;
    // The last argument lets simdjson copy the text into a padded buffer of its own, so the
    // caller's text needs no padding and may go away after the call.
    if (auto error = doc.m_parser->parse(text.data(), text.size(), true).get(root))
        throw invalidJson(error);
    doc.m_root = JsonValue(root);
    return doc;
}

namespace {
std::string_view trimmedRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The object's or array's whole span first: it must be the whole text, so a cut one fails here, before any member or
// element is taken.
void requireWholeText(std::string_view text, std::string_view whole, char closer) {
    // `whole` must be a view into `text`, as its end is found by pointer difference. In {"a":1} x
    // it ends at 7, and the x left after it is an error.
    whole = trimmedRight(whole);
    const std::size_t end = std::size_t(whole.data() - text.data()) + whole.size();
    // The bound is tested first since substr() throws past the end, and emptiness before back(),
    // which needs a character.
    if (end > text.size() || !trimmedRight(text.substr(end)).empty() || whole.empty() || whole.back() != closer)
        throw invalidJson(simdjson::TRAILING_CONTENT);
}

// A member's or element's own text, without the white space after it.
std::string_view rawTextOf(simdjson::ondemand::value& value) {
    simdjson::ondemand::json_type type;
    if (auto error = value.type().get(type))
        throw invalidJson(error);
    std::string_view raw;
    simdjson::error_code error = simdjson::SUCCESS;
    // raw_json_token() would give only the opening bracket of a container, so objects and arrays
    // are read to their end through raw_json().
    if (type == simdjson::ondemand::json_type::object) {
        simdjson::ondemand::object inner;
        error = value.get_object().get(inner);
        if (!error)
            error = inner.raw_json().get(raw);
    } else if (type == simdjson::ondemand::json_type::array) {
        simdjson::ondemand::array inner;
        error = value.get_array().get(inner);
        if (!error)
            error = inner.raw_json().get(raw);
    } else {
        raw = value.raw_json_token(); // runs on over the white space after it, as the others may
    }
    if (error)
        throw invalidJson(error);
    return trimmedRight(raw);
}
} // namespace

// The memory behind `text` must go on for kRawMemberPadding more bytes, because iterate() is told
// so and simdjson may read past the end. Members are handed out as they are reached, so `each` may
// already have run for some when a later error throws.
void forEachRawMember(std::string_view text, const std::function<void(std::string_view, std::string_view)>& each) {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (auto error = parser.iterate(text.data(), text.size(), text.size() + kRawMemberPadding).get(doc))
        throw invalidJson(error);
    simdjson::ondemand::object object;
    std::string_view whole;
    if (auto error = doc.get_object().get(object))
        throw invalidJson(error);
    if (auto error = object.raw_json().get(whole))
        throw invalidJson(error);
    requireWholeText(text, whole, '}');
    // raw_json() has moved the forward-only document past the object, so it is rewound before the
    // members are read.
    doc.rewind();
    if (auto error = doc.get_object().get(object))
        throw invalidJson(error);
    for (auto field : object) {
        // Read before the value, as the walk only goes forward. The unescaped key lives in this
        // function's parser, so `each` must copy what it keeps.
        std::string_view key;
        if (auto error = field.unescaped_key().get(key))
            throw invalidJson(error);
        simdjson::ondemand::value value = field.value();
        each(key, rawTextOf(value));
    }
}

void forEachRawElement(std::string_view text, const std::function<void(std::size_t, std::string_view)>& each) {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (auto error = parser.iterate(text.data(), text.size(), text.size() + kRawMemberPadding).get(doc))
        throw invalidJson(error);
    simdjson::ondemand::array array;
    std::string_view whole;
    if (auto error = doc.get_array().get(array))
        throw invalidJson(error);
    if (auto error = array.raw_json().get(whole))
        throw invalidJson(error);
    requireWholeText(text, whole, ']');
    doc.rewind();
    if (auto error = doc.get_array().get(array))
        throw invalidJson(error);
    std::size_t index = 0;
    for (auto element : array) {
        simdjson::ondemand::value value;
        if (auto error = element.get(value))
            throw invalidJson(error);
        each(index++, rawTextOf(value));
    }
}

namespace detail {
namespace {
// One parser per thread, reused so its buffers are not allocated anew for each text. Another parse
// would overwrite the last tree, so `busy` lends it to one ThreadParser at a time and a nested one
// makes its own.
struct ThreadSlot {
    simdjson::dom::parser parser;
    bool busy = false;
};
ThreadSlot& threadSlot() {
    thread_local ThreadSlot slot;
    return slot;
}
} // namespace

ThreadParser::ThreadParser(std::string_view text) {
    ThreadSlot& slot = threadSlot();
    simdjson::dom::parser* parser = nullptr;
    if (!slot.busy) {
        slot.busy = true;
        m_borrowed = true;
        parser = &slot.parser;
    } else {
        m_own = std::make_unique<simdjson::dom::parser>();
        parser = m_own.get();
    }
    simdjson::dom::element root;
    if (auto error = parser->parse(text.data(), text.size(), true).get(root)) {
        // The destructor does not run when the constructor throws, so the slot is given back here;
        // otherwise it would stay busy for the life of the thread.
        if (m_borrowed)
            slot.busy = false;
        throw invalidJson(error);
    }
    m_root = JsonValue(root);
}

// A thread's parser keeps buffers of several times the longest text it read; past this they are let go, so one long
// list does not hold tens of megabytes on every thread that once parsed it.
constexpr std::size_t kKeptParserCapacity = 1024 * 1024;

ThreadParser::~ThreadParser() {
    if (!m_borrowed)
        return;
    // This is the slot of the current thread, so a borrowing object must be destroyed on the
    // thread that made it.
    ThreadSlot& slot = threadSlot();
    // A parser grown for a 3 MB text is replaced by an empty one; one that has only grown to 200
    // KB keeps its buffers.
    if (slot.parser.capacity() > kKeptParserCapacity)
        slot.parser = simdjson::dom::parser();
    slot.busy = false;
}
} // namespace detail

} // namespace korvella
