#pragma once

#include "core/json/json.h"
#include "core/network/api_error.h"

#include <QList>
#include <QString>

#include <string_view>
#include <type_traits>

namespace korvella {

namespace detail {
QString jsonTypeName(const Json& value);
bool isReadFailure(const std::exception& error);
} // namespace detail

// Builds a record from a response body that must be a JSON object; a body of another
// shape, or a builder's type or format error, becomes ApiError::unreadableResponse.
template <typename Builder>
auto readResponseObject(const Json& value, Builder&& build, const QString& context)
    -> std::invoke_result_t<Builder, const Json&> {
    if (!value.is_object()) {
        throw ApiError::unreadableResponse(context + QStringLiteral(": expected an object, got ") +
                                           detail::jsonTypeName(value));
    }
    try {
        return build(value);
    } catch (const ApiError&) {
        throw;
    } catch (const std::exception& error) {
        if (!detail::isReadFailure(error)) {
            throw;
        }
        throw ApiError::unreadableResponse(context + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

// The same for one element's compact JSON text, as a list reader or the entity cache made it: read straight from
// the text, with no tree between. `build` takes the text.
template <typename Builder>
auto readResponseText(std::string_view text, Builder&& build, const QString& context)
    -> std::invoke_result_t<Builder, std::string_view> {
    try {
        return build(text);
    } catch (const ApiError&) {
        throw;
    } catch (const std::exception& error) {
        if (!detail::isReadFailure(error)) {
            throw;
        }
        throw ApiError::unreadableResponse(context + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

// Builds one record per element of a response body that must be a JSON list.
template <typename Builder>
auto readResponseList(const Json& value, Builder&& build, const QString& context)
    -> QList<std::invoke_result_t<Builder, const Json&>> {
    if (!value.is_array()) {
        throw ApiError::unreadableResponse(context + QStringLiteral(": expected a list, got ") +
                                           detail::jsonTypeName(value));
    }
    QList<std::invoke_result_t<Builder, const Json&>> records;
    records.reserve(static_cast<qsizetype>(value.size()));
    qsizetype index = 0;
    for (const Json& element : value) {
        records.append(readResponseObject(element, build, context + QStringLiteral("[%1]").arg(index++)));
    }
    return records;
}

} // namespace korvella
