#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvella::server {

// The largest file an upload may carry.
inline constexpr std::uint64_t kMaxAttachmentBytes = 25ull * 1024 * 1024;
// The longest stored original name, in bytes (cut at a character boundary).
inline constexpr std::size_t kMaxAttachmentNameBytes = 255;

// A picture type recognised by its first bytes, with the size its header gives (when it gives one).
struct SniffedImage {
    std::string mimeType;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
};
// PNG, JPEG, GIF and WebP by their signatures; `head` is the start of the file (the first 1 MiB is plenty:
// a JPEG's frame header can follow its metadata).
std::optional<SniffedImage> sniffImage(std::string_view head);

// The declared type of a file part, lower-cased and without parameters; empty when it is not a well-formed
// "type/subtype".
std::string normalisedMimeType(std::string_view declared);
// The picture types whose bytes are checked: a part declaring one of them must hold that format.
bool isCheckedImageType(std::string_view mimeType);

// The name an upload is stored under as its `original_filename`: never a path. The multipart escapes ("\\\"",
// "\\\\") undone, only the last segment after "/" or "\\", control characters and bytes that are not UTF-8
// dropped, at most kMaxAttachmentNameBytes; "file" when nothing is left (or only dots).
std::string cleanAttachmentName(std::string_view uploaded);

// A Content-Disposition value that offers `name` for saving: an ASCII fallback and the UTF-8 form.
std::string attachmentDisposition(std::string_view name);

} // namespace korvella::server
