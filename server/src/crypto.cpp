/*
 * Wraps libsodium for password hashes, random ids, digests, base64url text, sealed boxes and
 * signed tokens. Hashing and checking a password share one process-wide set of slots, which bounds
 * the memory they take together. Sealing and opening derive the same key from the caller's secret,
 * so a box carries all else it needs. Signing and verifying tokens both go through one MAC over
 * the encoded header and payload, and verifying parses nothing until that MAC matches.
 */
#include "crypto.h"

#include <sodium.h>

#include <array>
#include <semaphore>
#include <stdexcept>

namespace korvella::server {
namespace {

// Four slots are open; 64 is only the semaphore's upper bound. New hashes thus take at most 4 × 19
// = 76 MiB at once, and a fifth caller blocks until one ends.
std::counting_semaphore<64>& hashSlots() {
    static std::counting_semaphore<64> slots(4);
    return slots;
}

// Gives the slot back on every exit, including the throw in hashPassword; a lost slot would shrink
// the limit for good.
struct SlotGuard {
    SlotGuard() { hashSlots().acquire(); }
    ~SlotGuard() { hashSlots().release(); }
};

// Argon2id at OWASP's recommended floor (19 MiB, two passes): interactive sign-ins stay quick while each
// guess still costs a brute-forcer real memory.
constexpr unsigned long long kHashOps = 2;
// Raising either cost affects new hashes only, since verification reads the cost from the stored
// hash.
constexpr std::size_t kHashMemory = 19 * 1024 * 1024;

// verify compares this byte for byte, so even a changed space or key order would reject tokens
// already issued.
constexpr std::string_view kJwtHeader = R"({"alg":"HS256","typ":"JWT"})";

} // namespace

void initCrypto() {
    // A repeated call returns 1, not an error, so only negative values count as failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium failed to initialise");
}

std::string hashPassword(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    SlotGuard slot;
    if (crypto_pwhash_str(out, password.data(), password.size(), kHashOps, kHashMemory) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    SlotGuard slot;
    // The hash text carries its own salt and cost. A malformed hash yields false, just like a
    // wrong password.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a terminating NUL: 16 bytes need room for 33 characters, and
    // pop_back leaves 32.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

std::string uuidV4() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Sets the version and variant bits and keeps the rest random: 0xff becomes 0x4f here, and
    // 0xbf in b[8].
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, b, sizeof b);
    const std::string h(hex);
    return h.substr(0, 8) + '-' + h.substr(8, 4) + '-' + h.substr(12, 4) + '-' + h.substr(16, 4) + '-' + h.substr(20);
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string base64UrlEncode(std::string_view data) {
    const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_encoded_len(data.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                      variant);
    // The encoded length counts a NUL: one byte gives 3, cut here to 2 characters.
    out.resize(out.size() - 1);
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at a foreign character without failing, so "QQ.x"
    // would pass as "QQ" if end were not compared with the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

namespace {

// A keyed BLAKE2b of the secret under its own context, unrelated to the SHA-256 hash the database keeps.
std::array<unsigned char, crypto_secretbox_KEYBYTES> keyFromSecret(std::string_view secret) {
    static constexpr std::string_view kContext = "korvella refresh successor box";
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
    // The context is the hash key and the secret its message. Changing the context makes existing
    // boxes impossible to open.
    crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       reinterpret_cast<const unsigned char*>(kContext.data()), kContext.size());
    return key;
}

} // namespace

std::string sealWithSecret(std::string_view secret, std::string_view plaintext) {
    const auto key = keyFromSecret(secret);
    // Layout is nonce (24 bytes), MAC (16), then ciphertext, so 10 bytes of plaintext make 50.
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plaintext.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // One secret always gives the same key, so each box needs a fresh nonce.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          plaintext.size(), out, key.data());
    return sealed;
}

std::optional<std::string> openWithSecret(std::string_view secret, std::string_view sealed) {
    // Keeps the unsigned subtraction below from wrapping; exactly 40 bytes can still open, to an
    // empty plaintext.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    const auto key = keyFromSecret(secret);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, in, key.data()) != 0)
        return std::nullopt;
    return plain;
}

JwtSigner::JwtSigner(std::string key)
    : m_key(std::move(key)) {
    if (m_key.size() < crypto_auth_hmacsha256_KEYBYTES)
        throw std::runtime_error("signing secret too short");
}

std::string JwtSigner::mac(std::string_view data) const {
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(m_key.data()), m_key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    crypto_auth_hmacsha256_final(&state, out);
    // The MAC is raw bytes and may contain zeros, hence the explicit length.
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

std::string JwtSigner::sign(const nlohmann::ordered_json& payload) const {
    // dump throws if a string in the payload is not valid UTF-8.
    const std::string signingInput = base64UrlEncode(kJwtHeader) + '.' + base64UrlEncode(payload.dump());
    return signingInput + '.' + base64UrlEncode(mac(signingInput));
}

std::optional<nlohmann::ordered_json> JwtSigner::verify(std::string_view token) const {
    const auto first = token.find('.');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto second = token.find('.', first + 1);
    // Exactly two dots are allowed.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    const auto signature = base64UrlDecode(token.substr(second + 1));
    // The MAC covers the text as received, so nothing is re-encoded before the check.
    const std::string expected = mac(token.substr(0, second));
    // Sizes must match first because sodium_memcmp reads expected.size() bytes from both; it
    // compares in constant time, revealing no matching prefix.
    if (!signature || signature->size() != expected.size() ||
        sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    // Only our own header is accepted, so no token can choose its algorithm.
    const auto header = base64UrlDecode(token.substr(0, first));
    if (!header || *header != kJwtHeader)
        return std::nullopt;
    const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
    if (!payload)
        return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value; arrays and bare values are
    // refused too.
    auto json = nlohmann::ordered_json::parse(*payload, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

} // namespace korvella::server
