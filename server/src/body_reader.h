#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvella::server {

// The limits every request body and every stored record keep.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// An import carries a whole export file, so its route reads under a limit of its own.
inline constexpr std::size_t kMaxImportBodyBytes = 64 * 1024 * 1024;
inline constexpr const char* kImportPath = "/users/me/import";
// Well above any document the client writes; nlohmann copies and writes values recursively.
inline constexpr int kMaxJsonDepth = 64;
// Titles, names and other one-line members, in characters (code points).
inline constexpr std::size_t kMaxShortText = 10000;

// The most bytes a request body to `path` may hold, and the answer that names the limit.
std::size_t bodyLimitFor(std::string_view path);
std::string bodyTooLargeMessage(std::string_view path);

bool isValidUtf8(std::string_view text);
std::size_t codePointCount(std::string_view text);

// What is wrong with JSON text before it is parsed: nesting past kMaxJsonDepth, or bytes that are not
// UTF-8 (naming the innermost member they sit in). Walks the text once, without recursion; says nothing
// about the grammar, which the parser checks afterwards.
std::optional<std::string> scanJsonText(std::string_view text);

// True when JSON text nests deeper than kMaxJsonDepth (found without recursion).
bool nestedTooDeep(std::string_view text);
// A stored JSON text, or null when it nests too deep to be handled safely (a row from an earlier build).
std::optional<nlohmann::ordered_json> readStoredJson(std::string_view text);

// JSON text read under the limits above: a std::invalid_argument naming the problem otherwise. The
// message holds only valid UTF-8.
nlohmann::ordered_json readJsonText(std::string_view text);

// Replaces every byte that is not printable ASCII, so a message built from client bytes is safe to send.
std::string printable(std::string_view text, std::size_t most = 200);

} // namespace korvella::server
