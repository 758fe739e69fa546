#pragma once

#include "crypto.h"
#include "http_util.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvella::server {

class Database;
class ServerClock;

// Who a request speaks for, from its bearer token.
struct AuthContext {
    std::string userId;
    std::string sessionId;
};

struct TokenPair {
    std::string accessToken;
    std::string refreshToken;
};

// Sessions and their tokens: short-lived signed access tokens, and refresh tokens that rotate on every use
// and are stored only as hashes. A session is one refresh-token family.
//
// Two windows renewing at once, or a renewal whose answer was lost, present a refresh token that was spent a
// moment ago. Within kReuseGraceSeconds of its rotation such a token gets the pair its rotation issued, again;
// later it ends the session (a stolen copy replayed late). To answer that pair the service keeps it in memory
// only, sealed under a key derived from the spent token itself, for the grace window: neither the database nor
// the memory holds it in a form that opens without that token. A restart forgets it (the reuse then ends the
// session).
class AuthService {
public:
    static constexpr std::int64_t kAccessTtlSeconds = 15 * 60;
    static constexpr std::int64_t kRefreshTtlSeconds = 30 * 24 * 3600;
    static constexpr std::int64_t kReuseGraceSeconds = 30;

    AuthService(Database& db, const ServerClock& clock, std::string signingKey);

    // Told, once the change has committed, of the sessions a sign-out, a password reset or a reused refresh
    // token ended.
    void setSessionsEndedListener(std::function<void(const std::vector<std::string>&)> listener) {
        m_sessionsEnded = std::move(listener);
    }

    TokenPair startSession(const std::string& userId, const std::string& userAgent, const std::string& ip);
    // Throws HttpError 401 for an unknown, expired or revoked token. A token rotated at most kReuseGraceSeconds
    // ago gets the pair of that rotation again; one rotated earlier ends its whole session.
    TokenPair refresh(const std::string& refreshToken);
    // Ends the session of a refresh token; unknown tokens are ignored.
    void logout(const std::string& refreshToken);
    void endAllSessions(const std::string& userId);
    // Every live session of the user but `keptSessionId` (a password change keeps the one that made it).
    void endOtherSessions(const std::string& userId, const std::string& keptSessionId);
    // Ends one live session of the user; false when the user has no such live session.
    bool endSession(const std::string& userId, const std::string& sessionId);

    // Throws HttpError 401 when the header holds no valid, unexpired token of a live session.
    AuthContext authenticate(const std::string& authorizationHeader);

private:
    std::string issueAccess(const std::string& userId, const std::string& sessionId);
    std::string issueRefresh(const std::string& sessionId);
    void announceEnded(std::vector<std::string> sessionIds);
    // The pair the rotation of `spentToken` issued, while its grace window lasts.
    std::optional<TokenPair> successorOf(const std::string& spentToken, const std::string& tokenHash, std::int64_t now);
    void keepSuccessor(const std::string& spentToken, const std::string& tokenHash, std::int64_t rotatedAt,
                       const TokenPair& pair);

    // A rotation's pair, sealed with the spent token (sealWithSecret), by that token's hash.
    struct Successor {
        std::int64_t rotatedAt = 0;
        std::string sealed;
    };

    Database& m_db;
    const ServerClock& m_clock;
    JwtSigner m_signer;
    std::function<void(const std::vector<std::string>&)> m_sessionsEnded;
    std::mutex m_successorsMutex;
    std::unordered_map<std::string, Successor> m_successors;
};

} // namespace korvella::server
