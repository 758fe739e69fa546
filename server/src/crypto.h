#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace korvella::server {

// Call once before any other function here.
void initCrypto();

// Argon2id hashes in libsodium's self-describing text form; at most a few run at once to bound memory.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);

std::string randomHex(std::size_t bytes);
std::string uuidV4();
std::string sha256Hex(std::string_view data);
std::string base64UrlEncode(std::string_view data);
std::optional<std::string> base64UrlDecode(std::string_view text);

// Encrypts and authenticates `plaintext` under a key derived from `secret` (a random token of ours), so only a
// holder of that secret can open it; the secret's stored hash cannot. Nothing when the box was not sealed with
// this secret or was altered.
std::string sealWithSecret(std::string_view secret, std::string_view plaintext);
std::optional<std::string> openWithSecret(std::string_view secret, std::string_view sealed);

// Signs and checks HS256 JSON web tokens with the server's secret.
class JwtSigner {
public:
    explicit JwtSigner(std::string key);
    std::string sign(const nlohmann::ordered_json& payload) const;
    // The payload when the token is well formed and its signature holds; expiry is the caller's to check.
    std::optional<nlohmann::ordered_json> verify(std::string_view token) const;

private:
    std::string mac(std::string_view data) const;
    std::string m_key;
};

} // namespace korvella::server
