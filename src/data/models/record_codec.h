#pragma once
// How each kind of record field is read, written, printed, compared and hashed.

#include "core/json/json.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/json/number_text.h"
#include "core/time/date_time.h"
#include "data/models/enum_traits.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace korvella {

template <typename T> struct IsOptionalT : std::false_type {};
template <typename T> struct IsOptionalT<std::optional<T>> : std::true_type {};
template <typename T>
concept IsOptional = IsOptionalT<T>::value;

template <typename T> struct UnwrapOptionalT { using type = T; };
template <typename T> struct UnwrapOptionalT<std::optional<T>> { using type = T; };
template <typename T> using UnwrapOptional = typename UnwrapOptionalT<T>::type;

template <typename T>
concept RecordLike = requires {
    T::kFieldTable;
};

template <typename T> struct FieldCodec;

namespace codec_detail {
inline TypeError missing(const char* expected) {
    return TypeError(std::string("expected ") + expected + ", got null");
}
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
        return hashMix(hashInteger(d.microsecondsSinceEpoch()), d.isUtc() ? 1 : 2);
    }
};

// A map field: string keys to JSON values, held unchanged.
template <> struct FieldCodec<Json> {
    static TypeError missing() { return codec_detail::missing("object"); }
    static Json read(JsonValue v) {
        if (!v.isObject())
            throw TypeError(std::string("expected object, got ") + JsonValue::kindName(v.kind()));
        return korvella::toJson(v);
    }
    static void write(JsonWriter& w, const Json& j) { w.value(j); }
    static Json toJson(const Json& j) { return j; }
    static void appendText(std::string& out, const Json& j) { appendJsonText(out, j); }
    static bool equals(const Json& a, const Json& b) { return jsonDeepEquals(a, b); }
    static std::size_t hash(const Json& j) { return jsonDeepHash(j); }
};

template <Enumeration E> struct FieldCodec<E> {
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
    static std::optional<E> readLenient(JsonValue v) {
        const std::string_view s = v.asStringView();
        const auto& all = strings();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == s)
                return static_cast<E>(i);
        return std::nullopt;
    }
    static E read(JsonValue v) {
        if (auto value = readLenient(v))
            return *value;
        if constexpr (WireEnumeration<E>)
            throw unsupportedValueError<E>(v.asStringView());
        else
            throw ArgumentError("unknown value");
    }
    static std::string_view wire(E e) { return strings()[enumPosition(e)]; }
    static void write(JsonWriter& w, E e) { w.string(wire(e)); }
    static Json toJson(E e) { return std::string(wire(e)); }
    static void appendText(std::string& out, E e) { out += enumText(e); }
    static bool equals(E a, E b) { return a == b; }
    static std::size_t hash(E e) { return hashInteger(static_cast<std::int64_t>(enumPosition(e)) + 0x51); }
};

template <typename T> struct FieldCodec<std::optional<T>> {
    using Inner = FieldCodec<T>;
    static auto missing() { return Inner::missing(); }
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
        if (!a || !b)
            return !a && !b;
        return Inner::equals(*a, *b);
    }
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
            try {
                out.append(Inner::read(element));
            } catch (ReadError& error) {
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
        if (a.constData() == b.constData())
            return true;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!Inner::equals(a[i], b[i]))
                return false;
        return true;
    }
    static std::size_t hash(const QList<T>& list) {
        std::size_t h = 0x11575;
        for (const T& element : list)
            h = hashMix(h, Inner::hash(element));
        return h;
    }
};

template <RecordLike R> struct FieldCodec<R> {
    static TypeError missing() { return codec_detail::missing("object"); }
    static R read(JsonValue v) { return R::fromJson(v); }
    static void write(JsonWriter& w, const R& r) { r.writeJson(w); }
    static Json toJson(const R& r) { return r.toJson(); }
    static void appendText(std::string& out, const R& r) { r.appendText(out); }
    static bool equals(const R& a, const R& b) { return a == b; }
    static std::size_t hash(const R& r) { return r.hashCode(); }
};

} // namespace korvella
