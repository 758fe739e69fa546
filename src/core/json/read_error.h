#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace korvella {

// A failed read of JSON input: names where it failed (e.g. "tasks[3].created_at") and why.
// The text never quotes the offending value of a member, since a member may carry a secret.
class ReadError : public std::exception {
public:
    explicit ReadError(std::string message);

    const char* what() const noexcept override { return m_what.c_str(); }
    const std::string& message() const noexcept { return m_message; }
    const std::string& path() const noexcept { return m_path; }

    // Readers add the member or element they were reading while the error unwinds.
    void prependKey(std::string_view key);
    void prependIndex(std::size_t index);

private:
    void rebuild();

    std::string m_message;
    std::string m_path;
    std::string m_what;
};

// A value of the wrong JSON type, or a missing or null required value.
class TypeError : public ReadError {
public:
    using ReadError::ReadError;
};

// Text that does not follow its grammar (JSON syntax, ISO 8601). The offending text is kept
// apart in source() for a caller that may show it; it is never part of what().
class FormatError : public ReadError {
public:
    FormatError(std::string message, std::string source);
    const std::string& source() const noexcept { return m_source; }

private:
    std::string m_source;
};

// A well-formed value outside what the member accepts (an unknown enumeration string).
class ArgumentError : public ReadError {
public:
    using ReadError::ReadError;
};

// A date-time whose instant lies outside the representable range.
class RangeError : public ReadError {
public:
    using ReadError::ReadError;
};

} // namespace korvella
