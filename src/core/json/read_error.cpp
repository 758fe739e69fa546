/*
 * Keeps the path, the message and the combined what() text of a read error in step as the path
 * grows from the innermost member outward.
 */
#include "core/json/read_error.h"

#include <utility>

namespace korvella {

ReadError::ReadError(std::string message)
    : m_message(std::move(message)) {
    rebuild();
}

void ReadError::prependKey(std::string_view key) {
    std::string path(key);
    // An index attaches without a dot: created_at, then index 3, then tasks gives
    // tasks[3].created_at.
    if (!m_path.empty() && m_path.front() != '[')
        path += '.';
    m_path = path + m_path;
    rebuild();
}

void ReadError::prependIndex(std::size_t index) {
    std::string path = "[" + std::to_string(index) + "]";
    if (!m_path.empty() && m_path.front() != '[')
        path += '.';
    m_path = path + m_path;
    rebuild();
}

void ReadError::rebuild() {
    m_what = m_path.empty() ? m_message : m_path + ": " + m_message;
}

FormatError::FormatError(std::string message, std::string source)
    : ReadError(std::move(message))
    , m_source(std::move(source)) {}

} // namespace korvella
