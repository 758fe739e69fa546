#pragma once
/*
 * The record frame: each record is declared once as a field table, and its constructor, reader,
 * writer, text form, equality, hash and copy-with all come from that table.
 *
 * Declaring a record (tag.h):
 *
 *     #define KORVELLA_TAG_FIELDS(F)                                    \
 *         F(QString, id, "id", Required, )                              \
 *         F(std::optional<QString>, color, "color", Nullable, )         \
 *         F(qint64, sortOrder, "sort_order", Defaulted, = 0)            \
 *         F(QList<qint64>, offsets, "offsets", Defaulted, )             \
 *         F(DateTime, createdAt, "created_at", Required, )
 *     KORVELLA_RECORD(Tag, KORVELLA_TAG_FIELDS)
 *
 * and in the record's .cpp (tag.cpp), so the codecs are expanded once rather than in every includer:
 *
 *     #include "data/models/record_codec.h"
 *     KORVELLA_RECORD_DEFINE(Tag, KORVELLA_TAG_FIELDS);
 *
 * Each row is: C++ type, member name, JSON key, rule, default initialiser (may be empty). The
 * default applies at construction and when the reader meets a missing or null key. Nullable
 * fields are std::optional (a nullable list is std::optional<QList<T>> and stays null).
 * Rules combine with |: Required, Defaulted, Nullable, UnknownToNull and UnknownToDefault
 * (enumerations; Required alone is the strict mode), NotWritten, HiddenInText, SizeInText (a text
 * or map printed as its size, for fields that hold the user's content). Record options
 * follow the field list: KORVELLA_RECORD(UpdateTaskRequest, FIELDS, .omitNulls = true).
 *
 * Using it:
 *     Tag t({.id = "t1", .createdAt = DateTime::utc(2024, 1, 1)});
 *     Tag u = t.copyWith({.color = "#fff"});          // set
 *     Tag v = u.copyWith({.color = cleared});         // clear a nullable field; absent = keep
 *     Tag r = Tag::fromJsonText(bytes);               // or fromJson(JsonValue / Json)
 *     std::string bytes = t.toJsonText();  Json j = t.toJson();  QString s = t.toString();
 *
 * Enumeration decode modes: std::optional<E> + Nullable (null reads null), E + Defaulted with
 * "= E::x" (null reads x), E + Required (strict), E + (Required | UnknownToDefault) with "= E::x"
 * (strict with fallback x), std::optional<E> + UnknownToNull. Declare records inside namespace korvella.
 *
 * Records are immutable values whose copies share one block of fields, so copying a record (or a
 * list of them) costs one reference count, not a copy of every member.
 *
 * Field kinds: QString, qint64, double, bool, DateTime, Json (a map), an enumeration with
 * EnumTraits (enum_traits.h), another record, QList of any of these, std::optional of any.
 * A new kind needs one FieldCodec specialisation (record_codec.h).
 *
 * This header names the JSON types only: a unit that reads or writes JSON includes core/json itself.
 */

#include "core/json/json_fwd.h"
#include "core/json/value_hash.h"

#include <QList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace korvella {

template <typename T> struct IsOptionalT : std::false_type {};
template <typename T> struct IsOptionalT<std::optional<T>> : std::true_type {};
template <typename T>
concept IsOptional = IsOptionalT<T>::value;

template <typename T> struct UnwrapOptionalT { using type = T; };
template <typename T> struct UnwrapOptionalT<std::optional<T>> { using type = T; };
template <typename T> using UnwrapOptional = typename UnwrapOptionalT<T>::type;

// What a field does when read, written and printed.
struct FieldRule {
    bool required = false;         // a missing or null value fails the read
    bool unknownToNull = false;    // enumerations: an unknown wire string reads as null
    bool unknownToDefault = false; // enumerations: an unknown wire string reads as the default
    bool notWritten = false;       // the writer leaves the field out
    bool hiddenInText = false;     // the text form leaves the field out (secrets)
    bool sizeInText = false;       // the text form shows the value's size only (user content)

    constexpr FieldRule operator|(FieldRule o) const {
        return {required || o.required,     unknownToNull || o.unknownToNull, unknownToDefault || o.unknownToDefault,
                notWritten || o.notWritten, hiddenInText || o.hiddenInText,   sizeInText || o.sizeInText};
    }
};

inline constexpr FieldRule Required{.required = true};
inline constexpr FieldRule Defaulted{};
inline constexpr FieldRule Nullable{};
inline constexpr FieldRule UnknownToNull{.unknownToNull = true};
inline constexpr FieldRule UnknownToDefault{.unknownToDefault = true};
inline constexpr FieldRule NotWritten{.notWritten = true};
inline constexpr FieldRule HiddenInText{.hiddenInText = true};
inline constexpr FieldRule SizeInText{.sizeInText = true};

struct RecordOptions {
    bool omitNulls = false; // the writer leaves out keys whose value is null
};

template <typename Fields, typename T> struct FieldDesc {
    using Type = T;
    std::string_view member;
    std::string_view key;
    FieldRule rule;
    T Fields::*pointer;
};
template <typename Fields, typename T>
FieldDesc(std::string_view, std::string_view, FieldRule, T Fields::*) -> FieldDesc<Fields, T>;

// Marks a nullable field as passed-as-null in copyWith.
struct ClearedTag {
    explicit constexpr ClearedTag() = default;
};
inline constexpr ClearedTag cleared{};

// One field of a copyWith argument: not passed (keep), passed with a value (set), or, for a
// nullable field, passed as null (cleared or std::nullopt).
template <typename T> class Change {
public:
    Change() = default;
    template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Change> && std::is_constructible_v<T, U&&>) Change(U&& value)
        : m_value(std::in_place, std::forward<U>(value)) {}
    Change(ClearedTag) requires IsOptional<T> : m_value(std::in_place, std::nullopt) {}

    bool isSet() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    T take() { return std::move(*m_value); }

private:
    std::optional<T> m_value;
};

template <typename R>
concept Record = requires(const R& r) {
    R::kRecordName;
    r.fields();
};

namespace record_detail {
// The fields of a default-constructed record, one block shared by all of them.
template <typename F> const std::shared_ptr<const F>& sharedDefaults() {
    static const std::shared_ptr<const F> defaults = std::make_shared<const F>();
    return defaults;
}
} // namespace record_detail

// Equality across any two record values: records of different types are never equal.
template <Record A, Record B> bool recordsEqual(const A& a, const B& b) {
    if constexpr (std::is_same_v<A, B>)
        return a == b;
    else
        return false;
}

// Reads a JSON array of record objects; a failure names the element ("[3].created_at"). Made for
// each record in its .cpp (record_codec.h).
template <Record R> QList<R> readRecordList(JsonValue value);

} // namespace korvella

#define KORVELLA_RECORD_MEMBER_(Type, name, key, rule, init) Type name init;
#define KORVELLA_RECORD_PATCH_(Type, name, key, rule, init) ::korvella::Change<Type> name;
#define KORVELLA_RECORD_GETTER_(Type, name, key, rule, init)                                                           \
    const Type& name() const {                                                                                         \
        return m_fields->name;                                                                                         \
    }
// Declares record Name from a field list macro; extra arguments are RecordOptions members. The
// reader, writer, text form, equality, hash and copy-with are defined by KORVELLA_RECORD_DEFINE
// (record_codec.h) in the record's .cpp.
#define KORVELLA_RECORD(Name, FIELDS, ...)                                                                             \
    class Name final {                                                                                                 \
    public:                                                                                                            \
        struct Fields {                                                                                                \
            FIELDS(KORVELLA_RECORD_MEMBER_)                                                                            \
        };                                                                                                             \
        struct Patch {                                                                                                 \
            FIELDS(KORVELLA_RECORD_PATCH_)                                                                             \
        };                                                                                                             \
        /* The field table, complete only where the record is defined. */                                              \
        struct Schema;                                                                                                 \
        static constexpr std::string_view kRecordName = #Name;                                                         \
        static constexpr ::korvella::RecordOptions kOptions{__VA_ARGS__};                                              \
                                                                                                                       \
        Name()                                                                                                         \
            : m_fields(::korvella::record_detail::sharedDefaults<Fields>()) {}                                         \
        explicit Name(Fields fields)                                                                                   \
            : m_fields(std::make_shared<const Fields>(std::move(fields))) {}                                           \
        /* Copies share the fields; a moved-from record stays readable, so a move is a copy too. */                    \
        Name(const Name&) = default;                                                                                   \
        Name& operator=(const Name&) = default;                                                                        \
                                                                                                                       \
        FIELDS(KORVELLA_RECORD_GETTER_)                                                                                \
        const Fields& fields() const { return *m_fields; }                                                             \
                                                                                                                       \
        /* A template so that a Json argument never weighs a conversion to the incomplete JsonValue. */                \
        template <std::same_as<::korvella::JsonValue> V> static Name fromJson(V value);                                \
        static Name fromJson(const ::korvella::Json& json);                                                            \
        static Name fromJsonText(std::string_view text);                                                               \
        ::korvella::Json toJson() const;                                                                               \
        void writeJson(::korvella::JsonWriter& writer) const;                                                          \
        std::string toJsonText() const;                                                                                \
        void appendText(std::string& out) const;                                                                       \
        QString toString() const;                                                                                      \
        std::size_t hashCode() const;                                                                                  \
        Name copyWith(Patch patch = {}) const;                                                                         \
        /* Records sharing one block of fields are equal without a look at the fields. */                              \
        friend bool operator==(const Name& a, const Name& b) { return a.m_fields == b.m_fields || equalFields(a, b); } \
        friend std::size_t qHash(const Name& record, std::size_t seed = 0) noexcept {                                  \
            return ::korvella::hashMix(seed, record.hashCode());                                                       \
        }                                                                                                              \
                                                                                                                       \
    private:                                                                                                           \
        static bool equalFields(const Name& a, const Name& b);                                                         \
        std::shared_ptr<const Fields> m_fields;                                                                        \
    }

template <korvella::Record R> struct std::hash<R> {
    std::size_t operator()(const R& record) const noexcept { return record.hashCode(); }
};
