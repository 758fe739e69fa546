#pragma once

#include "core/json/read_error.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvella {

// Specialised for every enumeration: typeName, the value names in order and, for the ones that
// travel in JSON, the wire strings in the same order.
template <typename E> struct EnumTraits;

template <typename E>
concept Enumeration = std::is_enum_v<E> && requires {
    EnumTraits<E>::names;
};

template <typename E>
concept WireEnumeration = Enumeration<E> && requires {
    EnumTraits<E>::wire;
};

template <Enumeration E> constexpr std::size_t enumPosition(E value) {
    return static_cast<std::size_t>(value);
}

template <Enumeration E> constexpr std::string_view enumValueName(E value) {
    return EnumTraits<E>::names[enumPosition(value)];
}

// The text form: the enumeration's name, "." and the value name (TaskPriority.none).
template <Enumeration E> std::string enumText(E value) {
    std::string out(EnumTraits<E>::typeName);
    out += '.';
    out += enumValueName(value);
    return out;
}

template <Enumeration E> QString toString(E value) {
    return QString::fromStdString(enumText(value));
}

template <WireEnumeration E> constexpr std::string_view toWire(E value) {
    return EnumTraits<E>::wire[enumPosition(value)];
}

// Exact, case-sensitive comparison with each wire string in order.
template <WireEnumeration E> constexpr std::optional<E> fromWire(std::string_view wire) {
    const auto& strings = EnumTraits<E>::wire;
    for (std::size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == wire)
            return static_cast<E>(i);
    return std::nullopt;
}

// "none, low, medium, high": the supported values as decode errors list them.
template <WireEnumeration E> std::string supportedValues() {
    std::string out;
    for (std::string_view s : EnumTraits<E>::wire) {
        if (!out.empty())
            out += ", ";
        out += s;
    }
    return out;
}

template <WireEnumeration E> ArgumentError unsupportedValueError(std::string_view received) {
    std::string message = "`";
    message += received;
    message += "` is not one of the supported values: ";
    message += supportedValues<E>();
    return ArgumentError(std::move(message));
}

template <WireEnumeration E> ArgumentError missingValueError() {
    return ArgumentError("A value must be provided. Supported values: " + supportedValues<E>());
}

// How a field decodes its wire string.
enum class EnumDecodeMode {
    Nullable,              // null gives null (or the default); an unknown string fails
    NullableUnknownToNull, // as Nullable, an unknown string gives null too
    Strict,                // null fails; an unknown string fails
    StrictWithFallback,    // null fails; an unknown string gives the fallback
};

// Decodes a wire string or null in the given mode; nullopt means "null" (or "use the fallback").
template <WireEnumeration E> std::optional<E> decodeEnum(std::optional<std::string_view> wire, EnumDecodeMode mode) {
    if (!wire) {
        if (mode == EnumDecodeMode::Strict || mode == EnumDecodeMode::StrictWithFallback)
            throw missingValueError<E>();
        return std::nullopt;
    }
    if (auto value = fromWire<E>(*wire))
        return value;
    if (mode == EnumDecodeMode::NullableUnknownToNull || mode == EnumDecodeMode::StrictWithFallback)
        return std::nullopt;
    throw unsupportedValueError<E>(*wire);
}

} // namespace korvella
