/*
 * Recognises PNG, JPEG, GIF and WebP pictures from their leading bytes, reads the pixel size out
 * of their headers, and tidies the text that travels with an upload: its declared type, its name
 * and the header value that offers it for saving. sniffImage matches the signature and hands JPEG
 * and WebP to a parser of their own. The functions share no state. The byte readers check no
 * bounds, so each caller compares the size of the head first.
 */
#include "attachment_files.h"

#include "body_reader.h"

#include <algorithm>
#include <cctype>

namespace korvella::server {
namespace {

// The casts to std::uint8_t come before widening because char may be signed, and a byte such as
// 0xFF would otherwise spread ones over the upper bits. Bytes 01 2C give 300.
std::uint32_t bigEndian16(std::string_view bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 8) | std::uint8_t(bytes[at + 1]);
}

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    return (bigEndian16(bytes, at) << 16) | bigEndian16(bytes, at + 2);
}

// Works from the last byte down, so the first byte ends up lowest: 2C 01 with a count of 2 gives
// 0x012C, 300. The result has room for a count of at most 4.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// Walks the segments until a frame header gives the size. A broken or cut-off head still answers
// image/jpeg, with width and height unset.
std::optional<SniffedImage> sniffJpeg(std::string_view head) {
    SniffedImage image{"image/jpeg", std::nullopt, std::nullopt};
    // Segments after the start marker: each 0xFF, a marker, a big-endian length counting itself.
    std::size_t at = 2;
    while (at + 4 <= head.size()) {
        if (std::uint8_t(head[at]) != 0xFF)
            break;
        const std::uint8_t marker = std::uint8_t(head[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // These markers stand alone with no length after them, so reading one would misplace every
        // later step.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::uint32_t length = bigEndian16(head, at + 2);
        if (length < 2)
            break;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Marker, length and one precision byte fill the first five bytes, then come height and
        // width, two bytes each: nine in all.
        if (frame && at + 9 <= head.size()) {
            image.height = bigEndian16(head, at + 5);
            image.width = bigEndian16(head, at + 7);
            break;
        }
        if (marker == 0xDA || marker == 0xD9) // image data: no frame header found before it
            break;
        // The length leaves out the two marker bytes. A segment at 2 with length 16 puts the next
        // one at 20.
        at += 2 + length;
    }
    return image;
}

std::optional<SniffedImage> sniffWebp(std::string_view head) {
    SniffedImage image{"image/webp", std::nullopt, std::nullopt};
    // 30 bytes reach the end of the furthest field read below, the VP8X height at 27 to 29.
    if (head.size() < 30)
        return image;
    const std::string_view chunk = head.substr(12, 4);
    if (chunk == "VP8 " && std::uint8_t(head[23]) == 0x9D && std::uint8_t(head[24]) == 0x01 &&
        std::uint8_t(head[25]) == 0x2A) {
        // The low 14 bits are the size; the top two are a scaling hint and must be masked off.
        image.width = littleEndian(head, 26, 2) & 0x3FFF;
        image.height = littleEndian(head, 28, 2) & 0x3FFF;
    } else if (chunk == "VP8L" && std::uint8_t(head[20]) == 0x2F) {
        // Two 14-bit fields packed from the lowest bit, each holding the size minus one: a width
        // of 300 is stored as 299.
        const std::uint32_t bits = littleEndian(head, 21, 4);
        image.width = (bits & 0x3FFF) + 1;
        image.height = ((bits >> 14) & 0x3FFF) + 1;
    } else if (chunk == "VP8X") {
        image.width = littleEndian(head, 24, 3) + 1;
        image.height = littleEndian(head, 27, 3) + 1;
    }
    return image;
}

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
}

// The longest prefix of `text` that ends at a character boundary and holds at most `most` bytes.
std::string_view cutAtCharacter(std::string_view text, std::size_t most) {
    if (text.size() <= most)
        return text;
    // text[end] is the first byte to be dropped; while it continues a character, the cut moves
    // back. For bytes 61 C3 A9 and a limit of 2, A9 moves the cut to 1, leaving "a".
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

// Each size check covers the fixed offsets read in its branch, such as 24 bytes for a PNG height
// at 20 to 23. A shorter head counts as unrecognised even if its signature matches.
std::optional<SniffedImage> sniffImage(std::string_view head) {
    if (head.size() >= 24 && head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        SniffedImage image{"image/png", std::nullopt, std::nullopt};
        if (head.substr(12, 4) == "IHDR") {
            image.width = bigEndian32(head, 16);
            image.height = bigEndian32(head, 20);
        }
        return image;
    }
    if (head.size() >= 3 && std::uint8_t(head[0]) == 0xFF && std::uint8_t(head[1]) == 0xD8 &&
        std::uint8_t(head[2]) == 0xFF)
        return sniffJpeg(head);
    if (head.size() >= 10 && (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a"))
        return SniffedImage{"image/gif", littleEndian(head, 6, 2), littleEndian(head, 8, 2)};
    if (head.size() >= 16 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP")
        return sniffWebp(head);
    return std::nullopt;
}

// Parameters are cut before trimming, so the blank in "Image/PNG ; q=1" goes too and "image/png"
// remains.
std::string normalisedMimeType(std::string_view declared) {
    std::string type(declared.substr(0, declared.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.pop_back();
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.erase(type.begin());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto slash = type.find('/');
    if (type.size() > 127 || slash == std::string::npos || slash == 0 || slash + 1 == type.size())
        return {};
    // A second slash fails here, since '/' is no token character.
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (i != slash && !isTokenChar(type[i]))
            return {};
    }
    return type;
}

// Compares exactly, so it expects the lower-case form normalisedMimeType gives. sniffImage reports
// image/jpeg for the jpg and pjpeg spellings as well.
bool isCheckedImageType(std::string_view mimeType) {
    return mimeType == "image/png" || mimeType == "image/jpeg" || mimeType == "image/jpg" ||
           mimeType == "image/pjpeg" || mimeType == "image/gif" || mimeType == "image/webp";
}

std::string cleanAttachmentName(std::string_view uploaded) {
    std::string unescaped;
    for (std::size_t i = 0; i < uploaded.size(); ++i) {
        // Escapes are undone before the split below, or the backslash in a\"b.txt would count as a
        // separator. A backslash before any other character stays and does separate.
        if (uploaded[i] == '\\' && i + 1 < uploaded.size() && (uploaded[i + 1] == '"' || uploaded[i + 1] == '\\'))
            ++i;
        unescaped += uploaded[i];
    }
    // Only the last segment: a name is never a path, whichever separator a client's platform uses.
    const auto cut = unescaped.find_last_of("/\\");
    const std::string_view segment =
        cut == std::string::npos ? std::string_view(unescaped) : std::string_view(unescaped).substr(cut + 1);
    std::string name;
    for (std::size_t i = 0; i < segment.size();) {
        const auto byte = static_cast<unsigned char>(segment[i]);
        if (byte < 0x80) {
            if (byte >= 0x20 && byte != 0x7F)
                name += char(byte);
            ++i;
            continue;
        }
        // Keep whole, well-formed UTF-8 characters only.
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // substr shortens a character cut off by the end of the name, which the size comparison
        // then catches. A refused lead byte skips one byte only, so good characters right after it
        // are kept.
        const std::string_view character = segment.substr(i, length);
        if (character.size() == length && isValidUtf8(character))
            name += character;
        i += std::max<std::size_t>(1, character.size() == length && isValidUtf8(character) ? length : 1);
    }
    name = std::string(cutAtCharacter(name, kMaxAttachmentNameBytes));
    // Also true for an empty name, and it keeps "." and ".." from being stored.
    if (name.find_first_not_of('.') == std::string::npos)
        return "file";
    return name;
}

// Works byte by byte, so "é.txt" becomes "__.txt" in the fallback and %C3%A9.txt in the encoded
// form. Quotes, backslashes and control characters turn into '_' so that they cannot end the
// quoted string or the header line.
std::string attachmentDisposition(std::string_view name) {
    std::string ascii;
    std::string encoded;
    static const char* hex = "0123456789ABCDEF";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        ascii += byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' ? c : '_';
        if (std::isalnum(byte) || std::string_view("-._~").find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 15];
        }
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

} // namespace korvella::server
