#pragma once

#include "core/json/json.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvella {

// Streams JSON text in the order values are given: integers without a fraction, reals in the
// shortest round-trip form with a fraction (2.0), non-finite reals as null.
class JsonWriter {
public:
    JsonWriter() = default;
    explicit JsonWriter(std::size_t reserve) { m_out.reserve(reserve); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void real(double value);
    void string(std::string_view utf8);
    void string(const QString& text);
    // Writes a held JSON value in place.
    void value(const Json& json);

    const std::string& text() const { return m_out; }
    std::string take() { return std::move(m_out); }

private:
    void beforeValue() {
        if (m_needComma)
            m_out += ',';
        m_needComma = true;
    }

    std::string m_out;
    bool m_needComma = false;
};

} // namespace korvella
