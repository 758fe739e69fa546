/*
 * Turns a record's field table into its JSON reader, JSON writers, text form, equality, hash and
 * copyWith. FieldCodec supplies the behaviour of one field type; the codecs for optionals, lists
 * and records hand over to the codec of what they hold, so nested data is handled by recursion.
 * The record_detail templates walk the table and call those codecs. Reading runs from fromJsonText
 * through read and readField to a codec, and a read error collects keys and indexes on its way
 * back out. A Json argument is first dumped to text, so both inputs share one reader.
 */
#pragma once
// How each kind of record field is read, written, printed, compared and hashed, and the record
// definitions built from them. Only the .cpp that defines a record includes this.

#include "core/json/json.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/json/number_text.h"
#include "core/time/date_time.h"
#include "data/models/enum_traits.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace korvella {

// Left undefined, so a field of an unsupported type fails to compile. A specialisation supplies
// missing, read, write, toJson, appendText, equals and hash. Values that equals calls equal must
// get the same hash, because record equality and record hashing are built from these two.
template <typename T> struct FieldCodec;

namespace codec_detail {
// The error is returned rather than thrown, so that failMissing can add the field's key to it
// first.
inline TypeError missing(const char* expected) {
    return TypeError(std::string("expected ") + expected + ", got null");
}
// The length is passed explicitly, so a text with an embedded NUL character is appended whole.
inline void appendUtf8(std::string& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
} // namespace codec_detail

template <> struct FieldCodec<QString> {
    static TypeError missing() { return codec_detail::missing("string"); }
    static QString read(JsonValue v) { return v.asString(); }
    static void write(JsonWriter& w, const QString& s) { w.string(s); }
    static Json toJson(const QString& s) { return s.toStdString(); }
    static void appendText(std::string& out, const QString& s) { codec_detail::appendUtf8(out, s); }
    static bool equals(const QString& a, const QString& b) { return a == b; }
    static std::size_t hash(const QString& s) { return qHash(s); }
};

template <> struct FieldCodec<qint64> {
    static TypeError missing() { return codec_detail::missing("number"); }
    static qint64 read(JsonValue v) { return v.asInteger(); }
    static void write(JsonWriter& w, qint64 i) { w.integer(i); }
    // qint64 is long long, while std::int64_t is plain long on some platforms; both have 64 bits,
    // so the cast loses nothing.
    static Json toJson(qint64 i) { return static_cast<std::int64_t>(i); }
    static void appendText(std::string& out, qint64 i) { appendInteger(out, i); }
    static bool equals(qint64 a, qint64 b) { return a == b; }
    static std::size_t hash(qint64 i) { return hashInteger(i); }
};

template <> struct FieldCodec<double> {
    static TypeError missing() { return codec_detail::missing("number"); }
    static double read(JsonValue v) { return v.asReal(); }
    static void write(JsonWriter& w, double d) { w.real(d); }
    static Json toJson(double d) { return d; }
    static void appendText(std::string& out, double d) { appendReal(out, d); }
    // realsEqual and hashReal belong together: a change to what counts as equal needs the same
    // change in the hash.
    static bool equals(double a, double b) { return realsEqual(a, b); }
    static std::size_t hash(double d) { return hashReal(d); }
};

template <> struct FieldCodec<bool> {
    static TypeError missing() { return codec_detail::missing("boolean"); }
    static bool read(JsonValue v) { return v.asBool(); }
    static void write(JsonWriter& w, bool b) { w.boolean(b); }
    static Json toJson(bool b) { return b; }
    static void appendText(std::string& out, bool b) { out += b ? "true" : "false"; }
    static bool equals(bool a, bool b) { return a == b; }
    static std::size_t hash(bool b) { return b ? 0x4cf5ad43 : 0x2ccb1a3b; }
};

template <> struct FieldCodec<DateTime> {
    static TypeError missing() { return codec_detail::missing("date-time string"); }
    static DateTime read(JsonValue v) {
        // Checked before the string is taken, so that a number or an object is reported as a wrong
        // date-time, not just as a wrong string.
        if (!v.isString())
            throw TypeError(std::string("expected date-time string, got ") + JsonValue::kindName(v.kind()));
        return DateTime::parse(v.asStringView());
    }
    static void write(JsonWriter& w, const DateTime& d) {
        std::string text;
        d.appendIso8601(text);
        w.string(std::string_view(text));
    }
    static Json toJson(const DateTime& d) {
        std::string text;
        d.appendIso8601(text);
        return text;
    }
    static void appendText(std::string& out, const DateTime& d) { codec_detail::appendUtf8(out, d.toString()); }
    static bool equals(const DateTime& a, const DateTime& b) { return a == b; }
    static std::size_t hash(const DateTime& d) {
        // The UTC flag is mixed in with the instant, so the same microsecond count gives one hash
        // as UTC and another as local time. DateTime's == has to keep the two apart as well, or
        // equal records could hash differently.
        return hashMix(hashInteger(d.microsecondsSinceEpoch()), d.isUtc() ? 1 : 2);
    }
};

// A map field: string keys to JSON values, held unchanged.
template <> struct FieldCodec<Json> {
    static TypeError missing() { return codec_detail::missing("object"); }
    static Json read(JsonValue v) {
        if (!v.isObject())
            throw TypeError(std::string("expected object, got ") + JsonValue::kindName(v.kind()));
        // The qualified name is needed: inside this struct a plain toJson finds the static member
        // below, which takes a Json and not a JsonValue.
        return korvella::toJson(v);
    }
    static void write(JsonWriter& w, const Json& j) { w.value(j); }
    static Json toJson(const Json& j) { return j; }
    static void appendText(std::string& out, const Json& j) { appendJsonText(out, j); }
    // Entry order in a map does not count for equality, so jsonDeepHash must not depend on it
    // either.
    static bool equals(const Json& a, const Json& b) { return jsonDeepEquals(a, b); }
    static std::size_t hash(const Json& j) { return jsonDeepHash(j); }
};

template <Enumeration E> struct FieldCodec<E> {
    // The return type is deduced because the two branches may give different error types; a caller
    // needs just something it can add a key to and throw.
    static auto missing() {
        if constexpr (WireEnumeration<E>)
            return missingValueError<E>();
        else
            return codec_detail::missing("string");
    }
    // Enumerations without a wire map travel, where at all, as their value names.
    static constexpr const auto& strings() {
        if constexpr (WireEnumeration<E>)
            return EnumTraits<E>::wire;
        else
            return EnumTraits<E>::names;
    }
    // The position of the match is cast straight to the enumerator, so the string table must list
    // the values in enumerator order starting at 0. A match at index 2, for example, returns the
    // enumerator whose value is 2. An unknown string gives nullopt and leaves the decision to the
    // caller: read throws, while readField applies the field's unknown-string rule.
    static std::optional<E> readLenient(JsonValue v) {
        const std::string_view s = v.asStringView();
        const auto& all = strings();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == s)
                return static_cast<E>(i);
        return std::nullopt;
    }
    // The strict form, used for fields without an unknown-string rule and for enumerations inside
    // lists. One unknown string in a list therefore fails the whole list.
    static E read(JsonValue v) {
        if (auto value = readLenient(v))
            return *value;
        if constexpr (WireEnumeration<E>)
            throw unsupportedValueError<E>(v.asStringView());
        else
            throw ArgumentError("unknown value");
    }
    // Undoes the cast in readLenient by looking the string up by position, so a written value
    // reads back as the same enumerator as long as no two entries share a string.
    static std::string_view wire(E e) { return strings()[enumPosition(e)]; }
    static void write(JsonWriter& w, E e) { w.string(wire(e)); }
    static Json toJson(E e) { return std::string(wire(e)); }
    static void appendText(std::string& out, E e) { out += enumText(e); }
    static bool equals(E a, E b) { return a == b; }
    // Hashes the position, not the string, so changing a wire string leaves the hash as it was,
    // while reordering the enumerators changes it.
    static std::size_t hash(E e) { return hashInteger(static_cast<std::int64_t>(enumPosition(e)) + 0x51); }
};

template <typename T> struct FieldCodec<std::optional<T>> {
    using Inner = FieldCodec<T>;
    static auto missing() { return Inner::missing(); }
    // Returns the bare value and has no null case, because readField has already replaced a null
    // with the field's default. The assignment there wraps the result in the optional.
    static T read(JsonValue v) { return Inner::read(v); }
    static void write(JsonWriter& w, const std::optional<T>& o) {
        if (o)
            Inner::write(w, *o);
        else
            w.null();
    }
    static Json toJson(const std::optional<T>& o) { return o ? Inner::toJson(*o) : Json(nullptr); }
    static void appendText(std::string& out, const std::optional<T>& o) {
        if (o)
            Inner::appendText(out, *o);
        else
            out += "null";
    }
    static bool equals(const std::optional<T>& a, const std::optional<T>& b) {
        // Two nulls are equal and a null never equals a value, so a null list differs from an
        // empty one. Both sides are known to hold a value before they are dereferenced below.
        if (!a || !b)
            return !a && !b;
        return Inner::equals(*a, *b);
    }
    // Null has a fixed hash of its own. It differs from the start value used for lists, so a null
    // list and an empty list hash apart, in line with equals.
    static std::size_t hash(const std::optional<T>& o) { return o ? Inner::hash(*o) : 0x6e756c6c; }
};

// Lists compare and hash by their elements in order, whatever their storage.
template <typename T> struct FieldCodec<QList<T>> {
    using Inner = FieldCodec<T>;
    static TypeError missing() { return codec_detail::missing("array"); }
    static QList<T> read(JsonValue v) {
        const JsonArray array = v.asArray();
        QList<T> out;
        out.reserve(static_cast<qsizetype>(array.size()));
        array.forEachElement([&](std::size_t index, JsonValue element) {
            // Elements go straight to the inner codec without the null handling of readField, so
            // no default stands in for a null element.
            try {
                out.append(Inner::read(element));
            } catch (ReadError& error) {
                // The index is added here and the list's own key later, in the record reader, so
                // the path grows from the inside out: a bad third element of "tag_ids" first gets
                // index 2 and then its key. The bare throw passes on the same error object with
                // its original type.
                error.prependIndex(index);
                throw;
            }
        });
        return out;
    }
    static void write(JsonWriter& w, const QList<T>& list) {
        w.beginArray();
        for (const T& element : list)
            Inner::write(w, element);
        w.endArray();
    }
    static Json toJson(const QList<T>& list) {
        Json out = Json::array();
        for (const T& element : list)
            out.push_back(Inner::toJson(element));
        return out;
    }
    static void appendText(std::string& out, const QList<T>& list) {
        out += '[';
        bool first = true;
        for (const T& element : list) {
            if (!first)
                out += ", ";
            first = false;
            Inner::appendText(out, element);
        }
        out += ']';
    }
    static bool equals(const QList<T>& a, const QList<T>& b) {
        if (a.size() != b.size())
            return false;
        // Copies of a QList share their storage until one is changed, so equal pointers with equal
        // sizes mean the same elements. This spares a deep walk over lists of records that came
        // from a common copy.
        if (a.constData() == b.constData())
            return true;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!Inner::equals(a[i], b[i]))
                return false;
        return true;
    }
    static std::size_t hash(const QList<T>& list) {
        // An empty list hashes to this start value, and the elements are then mixed in one after
        // another.
        std::size_t h = 0x11575;
        for (const T& element : list)
            h = hashMix(h, Inner::hash(element));
        return h;
    }
};

// Uses just the members declared by KORVELLA_RECORD, so a record can hold another whose table is
// defined in a different .cpp. Since writing goes through the inner record's own writeJson, its
// own options decide whether its nulls are left out, not those of the outer record.
template <Record R> struct FieldCodec<R> {
    static TypeError missing() { return codec_detail::missing("object"); }
    static R read(JsonValue v) { return R::fromJson(v); }
    static void write(JsonWriter& w, const R& r) { r.writeJson(w); }
    static Json toJson(const R& r) { return r.toJson(); }
    static void appendText(std::string& out, const R& r) { r.appendText(out); }
    static bool equals(const R& a, const R& b) { return a == b; }
    static std::size_t hash(const R& r) { return r.hashCode(); }
};

namespace record_detail {

// The table is a constexpr member and so has a const type; the qualifier is stripped before the
// tuple size is taken.
template <typename R> constexpr std::size_t fieldCount() {
    return std::tuple_size_v<std::remove_cvref_t<decltype(R::Schema::kFieldTable)>>;
}

// Keeps the keys in table order, so one index serves for the key, its reader, its bit in the
// required mask and its missing-value function.
template <typename R> constexpr auto keyTable() {
    return std::apply([](const auto&... d) { return std::array<std::string_view, sizeof...(d)>{d.key...}; },
                      R::Schema::kFieldTable);
}

// One default block per record type, built on first use. It holds the initialisers from the field
// rows, which makes it the source for null values and unknown-string fallbacks.
template <typename R> const typename R::Fields& defaultsOf() {
    static const typename R::Fields defaults{};
    return defaults;
}

// Stores one member and returns whether it counts as present, which read uses for its required
// check. For a sort_order row with default 0, the value 7 stores 7 and returns true, while null
// stores 0 and returns false.
template <typename R, std::size_t I> bool readField(typename R::Fields& fields, JsonValue value) {
    constexpr auto desc = std::get<I>(R::Schema::kFieldTable);
    using T = typename decltype(desc)::Type;
    if (value.isNull()) {
        // A null in a required field fails at once, even if an earlier copy of the key had a
        // value.
        if constexpr (desc.rule.required)
            throw FieldCodec<T>::missing();
        // Without this reset, "sort_order": 5 followed by "sort_order": null would keep the 5;
        // with it the field ends as 0.
        fields.*desc.pointer = defaultsOf<R>().*desc.pointer; // a repeated key: the last one counts
        return false;
    }
    // If a row carries both unknown-string rules, unknownToNull wins, because its branch returns
    // before the fallback is reached.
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
        // True, because an unknown string is still a value that was sent: a field marked Required
        // | UnknownToDefault accepts it, while a null or missing key fails.
        return true;
    } else {
        fields.*desc.pointer = FieldCodec<T>::read(value);
        return true;
    }
}

// Gives the readers of all field types one signature, so that an index found at run time can
// select code that was generated per field.
template <typename R> using FieldReader = bool (*)(typename R::Fields&, JsonValue);

template <typename R, std::size_t... I> constexpr auto readerTable(std::index_sequence<I...>) {
    return std::array<FieldReader<R>, sizeof...(I)>{&readField<R, I>...};
}

template <typename R, std::size_t... I> constexpr std::uint64_t requiredMask(std::index_sequence<I...>) {
    return ((std::get<I>(R::Schema::kFieldTable).rule.required ? (std::uint64_t{1} << I) : 0) | ... | 0);
}

// Raises the same error for an absent key as for an explicit null, but has to add the key itself,
// since no member was visited whose handler could do so.
template <typename R, std::size_t I> [[noreturn]] void failMissing() {
    constexpr auto desc = std::get<I>(R::Schema::kFieldTable);
    auto error = FieldCodec<typename decltype(desc)::Type>::missing();
    error.prependKey(desc.key);
    throw error;
}

template <typename R, std::size_t... I> constexpr auto missingTable(std::index_sequence<I...>) {
    return std::array<void (*)(), sizeof...(I)>{&failMissing<R, I>...};
}

template <typename R> R read(JsonValue value) {
    constexpr std::size_t count = fieldCount<R>();
    // The seen and required masks are single 64-bit words with one bit per field; a larger record
    // would shift past their width.
    static_assert(count <= 64, "a record holds at most 64 fields");
    using Seq = std::make_index_sequence<count>;
    static constexpr auto keys = keyTable<R>();
    static constexpr auto readers = readerTable<R>(Seq{});
    constexpr std::uint64_t required = requiredMask<R>(Seq{});

    const JsonObject object = value.asObject();
    // Starts from the row defaults, so a key that never appears needs no further work unless it is
    // required.
    typename R::Fields fields{};
    std::uint64_t seen = 0;
    std::size_t hint = 0;
    // One pass over the members; keys usually arrive in declared order, so try the next one first.
    object.forEachMember([&](std::string_view key, JsonValue member) {
        std::size_t index = count;
        // For keys in declared order this takes one comparison per member. After a key that is out
        // of place the search below starts from the first field, so order affects speed and not
        // the result.
        if (hint < count && keys[hint] == key) {
            index = hint;
        } else {
            for (std::size_t i = 0; i < count; ++i)
                if (keys[i] == key) {
                    index = i;
                    break;
                }
        }
        // Keys without a row are skipped, so a sender can add new ones without breaking the read.
        // The hint stays where it was, and the next known key can still match it directly.
        if (index == count)
            return;
        // After the last field the hint equals count, which is why it is checked against count
        // before it is used as an index.
        hint = index + 1;
        try {
            // The bit is cleared as well as set, so for a repeated key the last value also decides
            // whether the field counts as present.
            if (readers[index](fields, member))
                seen |= std::uint64_t{1} << index;
            else
                seen &= ~(std::uint64_t{1} << index);
        } catch (ReadError& error) {
            error.prependKey(key);
            throw;
        }
    });
    // If a project arrives without created_at alone, what is left of the mask is 1024, which is
    // bit 10, and missing[10] throws for that key. With several absent fields the first in
    // declared order is reported, because these functions do not return.
    if (const std::uint64_t absent = required & ~seen) {
        static constexpr auto missing = missingTable<R>(Seq{});
        for (std::size_t i = 0; i < count; ++i)
            if (absent & (std::uint64_t{1} << i))
                missing[i]();
    }
    return R(std::move(fields));
}

// Looks at optionals alone: a plain Json field that holds a JSON null does not count as null and
// is written even with omitNulls.
template <typename T> bool isNullValue(const T& value) {
    if constexpr (IsOptional<T>)
        return !value.has_value();
    else
        return false;
}

// Calls visit(std::integral_constant<std::size_t, I>) for each field index in declared order.
template <typename R, typename F> void forEachField(F&& visit) {
    // The index is passed as a type and not as a number, so the visitor can use decltype(i)::value
    // as a template argument and pick the field's codec at compile time.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<fieldCount<R>()>{});
}

// Stops at the first field for which visit returns false.
template <typename R, typename F> bool allFields(F&& visit) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // The fold over && gives the early stop, and yields true when there are no fields.
        return (visit(std::integral_constant<std::size_t, I>{}) && ...);
    }
    (std::make_index_sequence<fieldCount<R>()>{});
}

// Gives a visitor the field's description and codec as compile-time names. It expects the
// visitor's parameter to be the index constant from forEachField or allFields, and is undefined
// again after its last use.
#define KORVELLA_FIELD_(R, i)                                                                                          \
    constexpr auto desc = std::get<decltype(i)::value>(R::Schema::kFieldTable);                                        \
    using Codec = FieldCodec<typename decltype(desc)::Type>

// Applies the same notWritten and omitNulls tests as toJson below. The two are separate walks over
// the table, so a change to what is written belongs in both.
template <typename R> void write(const R& record, JsonWriter& writer) {
    writer.beginObject();
    forEachField<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        if constexpr (!desc.rule.notWritten) {
            const auto& value = record.fields().*desc.pointer;
            // The return leaves the visitor and so skips this one field. Without omitNulls the key
            // is written with a null: an UpdateProjectRequest with just its name set still sends
            // its nine other keys.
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

// The size of a field printed in place of its value: "<12 chars>", "{3 entries}".
inline void appendSizeText(std::string& out, const QString& s) {
    out += '<';
    // QString counts UTF-16 units, so a character outside the basic plane, such as many emoji,
    // adds 2 to the number.
    appendInteger(out, s.size());
    out += " chars>";
}
inline void appendSizeText(std::string& out, const Json& j) {
    out += '{';
    appendInteger(out, static_cast<qint64>(j.size()));
    out += " entries}";
}
// Must stay below the QString and Json overloads: argument-dependent lookup does not search
// record_detail for those types, so the call inside finds just what is declared above.
template <typename T> void appendSizeText(std::string& out, const std::optional<T>& o) {
    if (o)
        appendSizeText(out, *o);
    else
        out += "null";
}

// Prints member names rather than JSON keys, and strings without quotes. A CreateProjectRequest
// with just the name Home gives "CreateProjectRequest(id: null, name: Home, color: null, icon:
// null, areaId: null, parentProjectId: null)".
template <typename R> void appendText(std::string& out, const R& record) {
    out += R::kRecordName;
    out += '(';
    bool first = true;
    forEachField<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        if constexpr (!desc.rule.hiddenInText) {
            // Tracks whether something has been printed instead of testing for index 0, because a
            // hidden first field would otherwise leave a leading comma.
            if (!first)
                out += ", ";
            first = false;
            out += desc.member;
            out += ": ";
            if constexpr (desc.rule.sizeInText)
                appendSizeText(out, record.fields().*desc.pointer);
            else
                Codec::appendText(out, record.fields().*desc.pointer);
        }
    });
    out += ')';
}

// Cheap tests first: the same shared fields, then field by field, stopping at the first difference.
template <typename R> bool equals(const R& a, const R& b) {
    if (&a.fields() == &b.fields())
        return true;
    // No field rule is consulted here or in hash: a field kept out of the JSON or the text still
    // counts for both.
    return allFields<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        return Codec::equals(a.fields().*desc.pointer, b.fields().*desc.pointer);
    });
}

template <typename R> std::size_t hash(const R& record) {
    // Starting from the record's name makes two record types with the same field values begin from
    // different hashes.
    std::size_t h = std::hash<std::string_view>{}(R::kRecordName);
    forEachField<R>([&](auto i) {
        KORVELLA_FIELD_(R, i);
        h = hashMix(h, Codec::hash(record.fields().*desc.pointer));
    });
    return h;
}

// Copies the fields, replaces those that were passed and wraps the result in a new block, so the
// original and its other copies stay as they are. An empty patch also makes a new block; the
// result is then equal to the original by comparing fields, not by sharing them.
template <typename R> R copyWith(const R& record, typename R::Patch patch) {
    typename R::Fields fields = record.fields();
    forEachField<R>([&](auto i) {
        constexpr auto desc = std::get<decltype(i)::value>(R::Schema::kFieldTable);
        // The same index is used in both tables. They match because both are expanded from one
        // field list in the same order.
        auto& change = patch.*std::get<decltype(i)::value>(R::Schema::kPatchTable);
        // A field passed as cleared is set and holds nullopt, so it overwrites the old value with
        // null; a field that was not passed is not set and keeps its value.
        if (change.isSet())
            fields.*desc.pointer = change.take();
    });
    return R(std::move(fields));
}

#undef KORVELLA_FIELD_

} // namespace record_detail

template <Record R> QList<R> readRecordList(JsonValue value) {
    return FieldCodec<QList<R>>::read(value);
}

// Deep comparison of field values (lists in order, maps regardless of entry order).
template <typename T> bool deepEquals(const T& a, const T& b) {
    return FieldCodec<T>::equals(a, b);
}

// Element-wise comparison of two lists, either of which may be null.
template <typename T> bool elementsEqual(const std::optional<QList<T>>& a, const std::optional<QList<T>>& b) {
    // Two null lists are equal, but a null list and an empty one are not.
    return FieldCodec<std::optional<QList<T>>>::equals(a, b);
}
// A separate overload is needed because template deduction does not convert a QList to an
// optional.
template <typename T> bool elementsEqual(const QList<T>& a, const QList<T>& b) {
    return FieldCodec<QList<T>>::equals(a, b);
}

} // namespace korvella

// Each row expands to a one-element tuple with a trailing comma; the empty tuple at the end of the
// tuple_cat call takes up the last comma. The value type is deduced from the member pointer, so it
// cannot drift from the declared member.
#define KORVELLA_RECORD_DESC_(Type, name, key, rule, init)                                                             \
    std::make_tuple(::korvella::FieldDesc{#name, key, (rule), &Fields::name}),
// Has to yield one entry per row, as the row above does, or copyWith would pair a change with the
// wrong field.
#define KORVELLA_RECORD_PATCH_PTR_(Type, name, key, rule, init) std::make_tuple(&Patch::name),

// Defines what KORVELLA_RECORD declared, from the same field list; used once, in the record's .cpp,
// inside the record's namespace.
#define KORVELLA_RECORD_DEFINE(Name, FIELDS)                                                                           \
    struct Name::Schema {                                                                                              \
        static constexpr auto kFieldTable = std::tuple_cat(FIELDS(KORVELLA_RECORD_DESC_) std::tuple<>{});              \
        static constexpr auto kPatchTable = std::tuple_cat(FIELDS(KORVELLA_RECORD_PATCH_PTR_) std::tuple<>{});         \
    };                                                                                                                 \
    template <std::same_as<::korvella::JsonValue> V> Name Name::fromJson(V value) {                                    \
        return ::korvella::record_detail::read<Name>(value);                                                           \
    }                                                                                                                  \
    template Name Name::fromJson<::korvella::JsonValue>(::korvella::JsonValue);                                        \
    Name Name::fromJson(const ::korvella::Json& json) {                                                                \
        return fromJsonText(json.dump());                                                                              \
    }                                                                                                                  \
    Name Name::fromJsonText(std::string_view text) {                                                                   \
        return ::korvella::readJsonText(text, [](::korvella::JsonValue v) { return fromJson(v); });                    \
    }                                                                                                                  \
    ::korvella::Json Name::toJson() const {                                                                            \
        return ::korvella::record_detail::toJson(*this);                                                               \
    }                                                                                                                  \
    void Name::writeJson(::korvella::JsonWriter& writer) const {                                                       \
        ::korvella::record_detail::write(*this, writer);                                                               \
    }                                                                                                                  \
    std::string Name::toJsonText() const {                                                                             \
        ::korvella::JsonWriter writer;                                                                                 \
        writeJson(writer);                                                                                             \
        return writer.take();                                                                                          \
    }                                                                                                                  \
    void Name::appendText(std::string& out) const {                                                                    \
        ::korvella::record_detail::appendText(out, *this);                                                             \
    }                                                                                                                  \
    QString Name::toString() const {                                                                                   \
        std::string out;                                                                                               \
        appendText(out);                                                                                               \
        return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));                                      \
    }                                                                                                                  \
    std::size_t Name::hashCode() const {                                                                               \
        return ::korvella::record_detail::hash(*this);                                                                 \
    }                                                                                                                  \
    Name Name::copyWith(Patch patch) const {                                                                           \
        return ::korvella::record_detail::copyWith(*this, std::move(patch));                                           \
    }                                                                                                                  \
    bool Name::equalFields(const Name& a, const Name& b) {                                                             \
        return ::korvella::record_detail::equals(a, b);                                                                \
    }                                                                                                                  \
    template QList<Name> readRecordList<Name>(::korvella::JsonValue)
