/*
 * Opens, renews and ends sign-in sessions in the sessions and refresh_tokens tables, and checks
 * the bearer token of a request against them. The session row decides: authenticate looks it up on
 * every call that gets past the token checks, so setting revoked_at cuts off access tokens that
 * have not yet expired. Methods that change sessions do so in one transaction and queue the
 * listener's notice to run after its commit. The pairs kept for repeated renewals live in a map
 * with its own mutex, which refresh reaches while its transaction is open.
 */
#include "auth_service.h"

#include "database.h"
#include "server_clock.h"

namespace korvella::server {
namespace {

// The WWW-Authenticate header names the scheme to use, as HTTP asks of a 401 answer.
HttpError unauthorised(const std::string& message) {
    return HttpError(401, message, Json::object(), {{"WWW-Authenticate", "Bearer"}});
}

} // namespace

AuthService::AuthService(Database& db, const ServerClock& clock, std::string signingKey)
    : m_db(db)
    , m_clock(clock)
    , m_signer(std::move(signingKey)) {}

// The sid claim ties the token to its session row, which authenticate looks up. Times are in
// seconds: a token issued at 1000 carries exp 1900.
std::string AuthService::issueAccess(const std::string& userId, const std::string& sessionId) {
    const auto now = m_clock.nowSeconds();
    Json payload = {{"sub", userId}, {"sid", sessionId}, {"iat", now}, {"exp", now + kAccessTtlSeconds}};
    return m_signer.sign(payload);
}

// Opens no transaction itself; startSession and refresh call it inside theirs, so the token row is
// committed together with the session change. The table gets only the hash, so the return value is
// the caller's one chance to pass the token on.
std::string AuthService::issueRefresh(const std::string& sessionId) {
    const std::string token = randomHex(32);
    m_db.prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)")
        .bind(1, sha256Hex(token))
        .bind(2, sessionId)
        .bind(3, m_clock.nowSeconds())
        .run();
    return token;
}

// Call it inside the transaction that ends the sessions, before its commit. The callback captures
// this, so the service must still exist when the commit runs it.
void AuthService::announceEnded(std::vector<std::string> sessionIds) {
    if (sessionIds.empty() || !m_sessionsEnded)
        return;
    m_db.afterCommit([this, ids = std::move(sessionIds)] { m_sessionsEnded(ids); });
}

TokenPair AuthService::startSession(const std::string& userId, const std::string& userAgent, const std::string& ip) {
    Transaction tx(m_db);
    const std::string sessionId = uuidV4();
    const auto now = m_clock.nowSeconds();
    m_db.prepare("INSERT INTO sessions (id, user_id, user_agent, ip_address, created_at, last_used_at, expires_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, sessionId)
        .bind(2, userId)
        .bind(3, userAgent.substr(0, 512))
        .bind(4, ip)
        .bind(5, now)
        .bind(6, now)
        .bind(7, now + kRefreshTtlSeconds)
        .run();
    TokenPair pair{issueAccess(userId, sessionId), issueRefresh(sessionId)};
    tx.commit();
    return pair;
}

// The order of the checks matters: a spent token is dealt with before revocation and expiry, as it
// either gets its earlier pair back or ends the session. Only an unspent token of a live,
// unexpired session reaches the rotation at the end.
TokenPair AuthService::refresh(const std::string& refreshToken) {
    Transaction tx(m_db);
    const auto now = m_clock.nowSeconds();
    const std::string tokenHash = sha256Hex(refreshToken);
    auto st =
        m_db.prepare("SELECT t.session_id, t.rotated_at, s.user_id, s.revoked_at, s.expires_at FROM refresh_tokens t "
                     "JOIN sessions s ON s.id = t.session_id WHERE t.token_hash = ?");
    st.bind(1, tokenHash);
    if (!st.step())
        throw unauthorised("Invalid refresh token");
    const std::string sessionId = st.text(0);
    const bool rotated = !st.isNull(1);
    const std::string userId = st.text(2);
    const bool revoked = !st.isNull(3);
    const auto expiresAt = st.integer(4);
    // A revoked session gets no pair back, so a retry within the grace window cannot get round a
    // sign-out.
    if (rotated && !revoked) {
        // Spent a moment ago in this session (another window, a lost answer): the same pair again.
        if (auto pair = successorOf(refreshToken, tokenHash, now)) {
            tx.commit();
            return *pair;
        }
    }
    if (rotated) {
        // A spent token came back late: someone holds a copy, so the whole family goes.
        if (!revoked) {
            m_db.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ?").bind(1, now).bind(2, sessionId).run();
            announceEnded({sessionId});
        }
        // Must come before the throw: the revocation has to last although the request fails, and
        // the notice waits for this commit.
        tx.commit();
        throw unauthorised("Refresh token was already used; the session has been ended");
    }
    if (revoked)
        throw unauthorised("The session has ended");
    // The token still works in the second of expires_at itself.
    if (now > expiresAt)
        throw unauthorised("Refresh token expired");
    // The spent row is marked and not deleted; without it a later reuse would look like an unknown
    // token and the session would stay open.
    m_db.prepare("UPDATE refresh_tokens SET rotated_at = ? WHERE token_hash = ?").bind(1, now).bind(2, tokenHash).run();
    // The expiry slides: each renewal gives the session another 30 days from now.
    m_db.prepare("UPDATE sessions SET last_used_at = ?, expires_at = ? WHERE id = ?")
        .bind(1, now)
        .bind(2, now + kRefreshTtlSeconds)
        .bind(3, sessionId)
        .run();
    TokenPair pair{issueAccess(userId, sessionId), issueRefresh(sessionId)};
    // Kept before the commit lets go of the database: a crossing renewal waiting for it must find the pair.
    keepSuccessor(refreshToken, tokenHash, now, pair);
    tx.commit();
    return pair;
}

// Gives nothing when no pair is kept, the window has passed, the seal does not open or the
// separator is missing; refresh then treats the token as reused late. For a rotation at 100, a
// call at 130 still gets the pair and one at 131 does not. The access token is the one issued
// then, so its lifetime counts from the rotation.
std::optional<TokenPair> AuthService::successorOf(const std::string& spentToken, const std::string& tokenHash,
                                                  std::int64_t now) {
    std::lock_guard guard(m_successorsMutex);
    const auto found = m_successors.find(tokenHash);
    if (found == m_successors.end())
        return std::nullopt;
    const Successor& successor = found->second;
    if (now - successor.rotatedAt > kReuseGraceSeconds) {
        m_successors.erase(found);
        return std::nullopt;
    }
    const auto plain = openWithSecret(spentToken, successor.sealed);
    const auto split = plain ? plain->find('\n') : std::string::npos;
    if (split == std::string::npos)
        return std::nullopt;
    return TokenPair{plain->substr(0, split), plain->substr(split + 1)};
}

// Runs under the mutex while refresh holds its transaction. Code that took the mutex first and
// then waited for the database would reverse that order and could deadlock.
void AuthService::keepSuccessor(const std::string& spentToken, const std::string& tokenHash, std::int64_t rotatedAt,
                                const TokenPair& pair) {
    std::lock_guard guard(m_successorsMutex);
    // Whatever has outlived its window goes, so the map holds only the last half minute's rotations.
    std::erase_if(m_successors,
                  [rotatedAt](const auto& entry) { return rotatedAt - entry.second.rotatedAt > kReuseGraceSeconds; });
    // The newline must match the split in successorOf, which cuts at the first one; the access
    // token goes first and must not contain any.
    m_successors[tokenHash] =
        Successor{rotatedAt, sealWithSecret(spentToken, pair.accessToken + '\n' + pair.refreshToken)};
}

void AuthService::logout(const std::string& refreshToken) {
    Transaction tx(m_db);
    // Read before the update, which sets revoked_at and would leave this query without a match.
    // rotated_at is not looked at, so a spent token signs its session out too.
    auto live = m_db.prepare("SELECT s.id FROM refresh_tokens t JOIN sessions s ON s.id = t.session_id "
                             "WHERE t.token_hash = ? AND s.revoked_at IS NULL");
    live.bind(1, sha256Hex(refreshToken));
    if (live.step())
        announceEnded({live.text(0)});
    m_db.prepare("UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL AND id = "
                 "(SELECT session_id FROM refresh_tokens WHERE token_hash = ?)")
        .bind(1, m_clock.nowSeconds())
        .bind(2, sha256Hex(refreshToken))
        .run();
    tx.commit();
}

void AuthService::endAllSessions(const std::string& userId) {
    Transaction tx(m_db);
    // The ids are collected while the rows still count as live; after the update they could not be
    // told from sessions ended earlier.
    auto live = m_db.prepare("SELECT id FROM sessions WHERE user_id = ? AND revoked_at IS NULL");
    live.bind(1, userId);
    std::vector<std::string> ended;
    while (live.step())
        ended.push_back(live.text(0));
    announceEnded(std::move(ended));
    m_db.prepare("UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL AND user_id = ?")
        .bind(1, m_clock.nowSeconds())
        .bind(2, userId)
        .run();
    tx.commit();
}

void AuthService::endOtherSessions(const std::string& userId, const std::string& keptSessionId) {
    Transaction tx(m_db);
    // The select and the update must keep the same conditions, or the listener would hear of
    // sessions other than those ended.
    auto live = m_db.prepare("SELECT id FROM sessions WHERE user_id = ? AND revoked_at IS NULL AND id != ?");
    live.bind(1, userId).bind(2, keptSessionId);
    std::vector<std::string> ended;
    while (live.step())
        ended.push_back(live.text(0));
    announceEnded(std::move(ended));
    m_db.prepare("UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL AND user_id = ? AND id != ?")
        .bind(1, m_clock.nowSeconds())
        .bind(2, userId)
        .bind(3, keptSessionId)
        .run();
    tx.commit();
}

bool AuthService::endSession(const std::string& userId, const std::string& sessionId) {
    Transaction tx(m_db);
    // Matching user_id keeps one user from ending another's session: a foreign id gives false,
    // just like an unknown or already ended one.
    auto live = m_db.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ? AND revoked_at IS NULL");
    live.bind(1, sessionId).bind(2, userId);
    if (!live.step())
        return false;
    m_db.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ?")
        .bind(1, m_clock.nowSeconds())
        .bind(2, sessionId)
        .run();
    announceEnded({sessionId});
    tx.commit();
    return true;
}

AuthContext AuthService::authenticate(const std::string& header) {
    constexpr std::string_view kScheme = "Bearer ";
    if (header.empty())
        throw unauthorised("Missing bearer token");
    if (!startsWith(header, kScheme))
        throw unauthorised("Authorization must be a bearer token");
    const auto payload = m_signer.verify(std::string_view(header).substr(kScheme.size()));
    if (!payload)
        throw unauthorised("Invalid access token");
    const auto exp = payload->find("exp");
    const auto sub = payload->find("sub");
    const auto sid = payload->find("sid");
    // Types are checked before the values are read, so a signed payload of another shape gives a
    // 401 and not a JSON type error.
    if (exp == payload->end() || !exp->is_number_integer() || sub == payload->end() || !sub->is_string() ||
        sid == payload->end() || !sid->is_string())
        throw unauthorised("Invalid access token");
    // Valid at exp itself, expired one second after.
    if (m_clock.nowSeconds() > exp->get<std::int64_t>())
        throw unauthorised("Access token expired");
    AuthContext context{sub->get<std::string>(), sid->get<std::string>()};
    auto guard = m_db.lock();
    // Both ids must match one live row. expires_at needs no check here: whenever a token is issued
    // it is set 30 days ahead, far beyond the token's 15 minutes.
    auto st = m_db.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ? AND revoked_at IS NULL");
    st.bind(1, context.sessionId).bind(2, context.userId);
    if (!st.step())
        throw unauthorised("The session has ended");
    return context;
}

} // namespace korvella::server
