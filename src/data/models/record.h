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
 * Each row is: C++ type, member name, JSON key, rule, default initialiser (may be empty). The
 * default applies at construction and when the reader meets a missing or null key. Nullable
 * fields are std::optional (a nullable list is std::optional<QList<T>> and stays null).
 * Rules combine with |: Required, Defaulted, Nullable, UnknownToNull and UnknownToDefault
 * (enumerations; Required alone is the strict mode), NotWritten, HiddenInText. Record options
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
 */

#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "data/models/record_codec.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace korvella {

// What a field does when read, written and printed.
struct FieldRule {
    bool required = false;         // a missing or null value fails the read
    bool unknownToNull = false;    // enumerations: an unknown wire string reads as null
    bool unknownToDefault = false; // enumerations: an unknown wire string reads as the default
    bool notWritten = false;       // the writer leaves the field out
    bool hiddenInText = false;     // the text form leaves the field out (secrets)

    constexpr FieldRule operator|(FieldRule o) const {
        return {required || o.required, unknownToNull || o.unknownToNull, unknownToDefault || o.unknownToDefault,
                notWritten || o.notWritten, hiddenInText || o.hiddenInText};
    }
};

inline constexpr FieldRule Required{.required = true};
inline constexpr FieldRule Defaulted{};
inline constexpr FieldRule Nullable{};
inline constexpr FieldRule UnknownToNull{.unknownToNull = true};
inline constexpr FieldRule UnknownToDefault{.unknownToDefault = true};
inline constexpr FieldRule NotWritten{.notWritten = true};
inline constexpr FieldRule HiddenInText{.hiddenInText = true};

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
    R::kFieldTable;
    R::kRecordName;
    r.fields();
};

namespace record_detail {

template <typename R> constexpr std::size_t fieldCount() {
    return std::tuple_size_v<std::remove_cvref_t<decltype(R::kFieldTable)>>;
}

template <typename R> constexpr auto keyTable() {
    return std::apply([](const auto&... d) { return std::array<std::string_view, sizeof...(d)>{d.key...}; },
                      R::kFieldTable);
}

// The fields of a default-constructed record, one block shared by all of them.
template <typename F> const std::shared_ptr<const F>& sharedDefaults() {
    static const std::shared_ptr<const F> defaults = std::make_shared<const F>();
    return defaults;
}

template <typename R> const typename R::Fields& defaultsOf() {
    static const typename R::Fields defaults{};
    return defaults;
}

template <typename R, std::size_t I> bool readField(typename R::Fields& fields, JsonValue value) {
    constexpr auto desc = std::get<I>(R::kFieldTable);
    using T = typename decltype(desc)::Type;
    if (value.isNull()) {
        if constexpr (desc.rule.required)
            throw FieldCodec<T>::missing();
        fields.*desc.pointer = defaultsOf<R>().*desc.pointer; // a repeated key: the last one counts
        return false;
    }
    if constexpr (desc.rule.unknownToNull || desc.rule.unknownToDefault) {
        using E = UnwrapOptional<T>;
        static_assert(WireEnumeration<E>, "unknown-string rules apply to enumerations");
        if (auto decoded = FieldCodec<E>::readLenient(value)) {
            fields.*desc.pointer = *decoded;
            return true;
        }
        if constexpr (desc.rule.unknownToNull) {
            static_assert(IsOptional<T>, "UnknownToNull needs a nullable field");
            fields.*desc.pointer = std::nullopt;
            return false;
        }
        fields.*desc.pointer = defaultsOf<R>().*desc.pointer; // the fallback for an unknown string
        return true;
    } else {
        fields.*desc.pointer = FieldCodec<T>::read(value);
        return true;
    }
}

template <typename R> using FieldReader = bool (*)(typename R::Fields&, JsonValue);

template <typename R, std::size_t... I> constexpr auto readerTable(std::index_sequence<I...>) {
    return std::array<FieldReader<R>, sizeof...(I)>{&readField<R, I>...};
}

template <typename R, std::size_t... I> constexpr std::uint64_t requiredMask(std::index_sequence<I...>) {
    return ((std::get<I>(R::kFieldTable).rule.required ? (std::uint64_t{1} << I) : 0) | ... | 0);
}

template <typename R, std::size_t I> [[noreturn]] void failMissing() {
    constexpr auto desc = std::get<I>(R::kFieldTable);
    auto error = FieldCodec<typename decltype(desc)::Type>::missing();
    error.prependKey(desc.key);
    throw error;
}

template <typename R, std::size_t... I> constexpr auto missingTable(std::index_sequence<I...>) {
    return std::array<void (*)(), sizeof...(I)>{&failMissing<R, I>...};
}

template <typename R> R read(JsonValue value) {
    constexpr std::size_t count = fieldCount<R>();
    static_assert(count <= 64, "a record holds at most 64 fields");
    using Seq = std::make_index_sequence<count>;
    static constexpr auto keys = keyTable<R>();
    static constexpr auto readers = readerTable<R>(Seq{});
    constexpr std::uint64_t required = requiredMask<R>(Seq{});

    const JsonObject object = value.asObject();
    typename R::Fields fields{};
    std::uint64_t seen = 0;
    std::size_t hint = 0;
    // One pass over the members; keys usually arrive in declared order, so try the next one first.
    object.forEachMember([&](std::string_view key, JsonValue member) {
        std::size_t index = count;
        if (hint < count && keys[hint] == key) {
            index = hint;
        } else {
            for (std::size_t i = 0; i < count; ++i)
                if (keys[i] == key) {
                    index = i;
                    break;
                }
        }
        if (index == count)
            return;
        hint = index + 1;
        try {
            if (readers[index](fields, member))
                seen |= std::uint64_t{1} << index;
            else
                seen &= ~(std::uint64_t{1} << index);
        } catch (ReadError& error) {
            error.prependKey(key);
            throw;
        }
    });
    if (const std::uint64_t absent = required & ~seen) {
        static constexpr auto missing = missingTable<R>(Seq{});
        for (std::size_t i = 0; i < count; ++i)
            if (absent & (std::uint64_t{1} << i))
                missing[i]();
    }
    return R(std::move(fields));
}

template <typename T> bool isNullValue(const T& value) {
    if constexpr (IsOptional<T>)
        return !value.has_value();
    else
        return false;
}

// Calls visit(std::integral_constant<std::size_t, I>) for each field index in declared order.
template <typename R, typename F> void forEachField(F&& visit) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<fieldCount<R>()>{});
}

// Stops at the first field for which visit returns false.
template <typename R, typename F> bool allFields(F&& visit) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (visit(std::integral_constant<std::size_t, I>{}) && ...);
    }
    (std::make_index_sequence<fieldCount<R>()>{});
}

#define KORVELLA_FIELD_(R, i)                                                                                          \
    constexpr auto desc = std::get<decltype(i)::value>(R::kFieldTable);                                                \
    using Codec = FieldCodec<typename decltype(desc)::Type>

template <typename R> void write(const R& record, JsonWriter& writer) {
    writer.beginObject();
    forEachField<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        if constexpr (!desc.rule.notWritten) {
            const auto& value = record.fields().*desc.pointer;
            if (R::kOptions.omitNulls && isNullValue(value))
                return;
            writer.key(desc.key);
            Codec::write(writer, value);
        }
    });
    writer.endObject();
}

template <typename R> Json toJson(const R& record) {
    Json out = Json::object();
    forEachField<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        if constexpr (!desc.rule.notWritten) {
            const auto& value = record.fields().*desc.pointer;
            if (R::kOptions.omitNulls && isNullValue(value))
                return;
            out[std::string(desc.key)] = Codec::toJson(value);
        }
    });
    return out;
}

template <typename R> void appendText(std::string& out, const R& record) {
    out += R::kRecordName;
    out += '(';
    bool first = true;
    forEachField<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        if constexpr (!desc.rule.hiddenInText) {
            if (!first)
                out += ", ";
            first = false;
            out += desc.member;
            out += ": ";
            Codec::appendText(out, record.fields().*desc.pointer);
        }
    });
    out += ')';
}

// Cheap tests first: the same shared fields, then field by field, stopping at the first difference.
template <typename R> bool equals(const R& a, const R& b) {
    if (&a.fields() == &b.fields())
        return true;
    return allFields<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        return Codec::equals(a.fields().*desc.pointer, b.fields().*desc.pointer);
    });
}

template <typename R> std::size_t hash(const R& record) {
    std::size_t h = std::hash<std::string_view>{}(R::kRecordName);
    forEachField<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        h = hashMix(h, Codec::hash(record.fields().*desc.pointer));
    });
    return h;
}

template <typename R> R copyWith(const R& record, typename R::Patch patch) {
    typename R::Fields fields = record.fields();
    forEachField<R>([&](auto i) {
        constexpr auto desc = std::get<decltype(i)::value>(R::kFieldTable);
        auto& change = patch.*std::get<decltype(i)::value>(R::kPatchTable);
        if (change.isSet())
            fields.*desc.pointer = change.take();
    });
    return R(std::move(fields));
}

#undef KORVELLA_FIELD_

} // namespace record_detail

// Equality across any two record values: records of different types are never equal.
template <Record A, Record B> bool recordsEqual(const A& a, const B& b) {
    if constexpr (std::is_same_v<A, B>)
        return a == b;
    else
        return false;
}

// Reads a JSON array of record objects; a failure names the element ("[3].created_at").
template <Record R> QList<R> readRecordList(JsonValue value) {
    return FieldCodec<QList<R>>::read(value);
}

// Deep comparison of field values (lists in order, maps regardless of entry order).
template <typename T> bool deepEquals(const T& a, const T& b) {
    return FieldCodec<T>::equals(a, b);
}

// Element-wise comparison of two lists, either of which may be null.
template <typename T> bool elementsEqual(const std::optional<QList<T>>& a, const std::optional<QList<T>>& b) {
    return FieldCodec<std::optional<QList<T>>>::equals(a, b);
}
template <typename T> bool elementsEqual(const QList<T>& a, const QList<T>& b) {
    return FieldCodec<QList<T>>::equals(a, b);
}

} // namespace korvella

#define KORVELLA_RECORD_MEMBER_(Type, name, key, rule, init) Type name init;
#define KORVELLA_RECORD_PATCH_(Type, name, key, rule, init) ::korvella::Change<Type> name;
#define KORVELLA_RECORD_GETTER_(Type, name, key, rule, init)                                                           \
    const Type& name() const {                                                                                         \
        return m_fields->name;                                                                                         \
    }
#define KORVELLA_RECORD_DESC_(Type, name, key, rule, init)                                                             \
    std::make_tuple(::korvella::FieldDesc{#name, key, (rule), &Fields::name}),
#define KORVELLA_RECORD_PATCH_PTR_(Type, name, key, rule, init) std::make_tuple(&Patch::name),

// Declares record Name from a field list macro; extra arguments are RecordOptions members.
#define KORVELLA_RECORD(Name, FIELDS, ...)                                                                             \
    class Name final {                                                                                                 \
    public:                                                                                                            \
        struct Fields {                                                                                                \
            FIELDS(KORVELLA_RECORD_MEMBER_)                                                                            \
        };                                                                                                             \
        struct Patch {                                                                                                 \
            FIELDS(KORVELLA_RECORD_PATCH_)                                                                             \
        };                                                                                                             \
        static constexpr std::string_view kRecordName = #Name;                                                         \
        static constexpr ::korvella::RecordOptions kOptions{__VA_ARGS__};                                              \
        static constexpr auto kFieldTable = std::tuple_cat(FIELDS(KORVELLA_RECORD_DESC_) std::tuple<>{});              \
        static constexpr auto kPatchTable = std::tuple_cat(FIELDS(KORVELLA_RECORD_PATCH_PTR_) std::tuple<>{});         \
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
        static Name fromJson(::korvella::JsonValue value) { return ::korvella::record_detail::read<Name>(value); }     \
        static Name fromJson(const ::korvella::Json& json) { return fromJsonText(json.dump()); }                       \
        static Name fromJsonText(std::string_view text) {                                                              \
            return ::korvella::readJsonText(text, [](::korvella::JsonValue v) { return fromJson(v); });                \
        }                                                                                                              \
        ::korvella::Json toJson() const { return ::korvella::record_detail::toJson(*this); }                           \
        void writeJson(::korvella::JsonWriter& writer) const { ::korvella::record_detail::write(*this, writer); }      \
        std::string toJsonText() const {                                                                               \
            ::korvella::JsonWriter writer;                                                                             \
            writeJson(writer);                                                                                         \
            return writer.take();                                                                                      \
        }                                                                                                              \
        void appendText(std::string& out) const { ::korvella::record_detail::appendText(out, *this); }                 \
        QString toString() const {                                                                                     \
            std::string out;                                                                                           \
            appendText(out);                                                                                           \
            return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));                                  \
        }                                                                                                              \
        std::size_t hashCode() const { return ::korvella::record_detail::hash(*this); }                                \
        Name copyWith(Patch patch = {}) const { return ::korvella::record_detail::copyWith(*this, std::move(patch)); } \
        friend bool operator==(const Name& a, const Name& b) { return ::korvella::record_detail::equals(a, b); }       \
        friend std::size_t qHash(const Name& record, std::size_t seed = 0) noexcept {                                  \
            return ::korvella::hashMix(seed, record.hashCode());                                                       \
        }                                                                                                              \
                                                                                                                       \
    private:                                                                                                           \
        std::shared_ptr<const Fields> m_fields;                                                                        \
    }

template <korvella::Record R> struct std::hash<R> {
    std::size_t operator()(const R& record) const noexcept { return record.hashCode(); }
};
