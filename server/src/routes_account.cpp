/*
 * Lets signed-in users change their email address or password and list or end their sessions, and
 * erases an account with its rows, files and live connections. The two credential handlers parse
 * the body, load the user row afresh and check the current password before they write. Their
 * changes are committed before any notice is sent, so a failed commit announces nothing. Refusals
 * are thrown as HttpError, which also leaves an open transaction uncommitted.
 */
#include "account_mail.h"
#include "account_removal.h"
#include "account_rules.h"
#include "body_reader.h"
#include "crypto.h"
#include "database.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <vector>

namespace korvella::server {
namespace {

// Turns a row that is gone, as after removeAccountData, into a 401, so callers need no null check.
// They get a copy, which they edit and hand back to users.update.
UserRow accountUser(ServerContext& ctx, const AuthContext& auth) {
    auto user = ctx.users.findById(auth.userId);
    if (!user)
        throw HttpError(401, "The session has ended");
    return *user;
}

// Not 401: the client reads that as an expired session and answers with a token refresh.
void checkCurrentPassword(const UserRow& user, const std::string& password) {
    // The length is tested first, so a password of 1025 bytes is refused without the cost of a
    // hash. login applies the same limit.
    if (password.size() > 1024 || !verifyPassword(user.passwordHash, password))
        throw HttpError(400, "Incorrect password");
}

// Asks the schema which tables hold a user_id column, so a new table with one is covered by
// account removal without a change here. A table that names its user in a differently named column
// is not found. The names are collected in full before the caller deletes anything.
std::vector<std::string> tablesWithUserColumn(Database& db) {
    std::vector<std::string> tables;
    auto st = db.prepare("SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                         "WHERE m.type = 'table' AND c.name = 'user_id' ORDER BY m.name");
    while (st.step())
        tables.push_back(st.text(0));
    return tables;
}

// Reads columns by position, so the SELECT in the sessions route must keep its order. Times are
// stored in seconds while isoTimestamp gets milliseconds: 1700000000 is passed on as
// 1700000000000. An empty user agent or address is reported as null, just like a missing one.
Json sessionJson(const Statement& st, const std::string& currentId) {
    const std::string id = st.text(0);
    return Json{{"id", id},
                {"user_agent", st.isNull(1) || st.text(1).empty() ? Json(nullptr) : Json(st.text(1))},
                {"ip_address", st.isNull(2) || st.text(2).empty() ? Json(nullptr) : Json(st.text(2))},
                {"created_at", isoTimestamp(st.integer(3) * 1000)},
                {"last_used_at", st.isNull(4) ? Json(nullptr) : Json(isoTimestamp(st.integer(4) * 1000))},
                {"expires_at", isoTimestamp(st.integer(5) * 1000)},
                {"is_current", id == currentId}};
}

// The session of the refresh token the client names, when it is one of this user's; else the access token's.
std::string currentSessionId(ServerContext& ctx, const httplib::Request& req, const AuthContext& auth) {
    const std::string token = req.get_header_value("X-Refresh-Token");
    if (!token.empty()) {
        auto st = ctx.db.prepare("SELECT s.id FROM refresh_tokens t JOIN sessions s ON s.id = t.session_id "
                                 "WHERE t.token_hash = ? AND s.user_id = ?");
        // The table holds SHA-256 hashes of refresh tokens, so the header's value is hashed before
        // the lookup.
        st.bind(1, sha256Hex(token)).bind(2, auth.userId);
        if (st.step())
            return st.text(0);
    }
    return auth.sessionId;
}

// The old address is a separate argument because user.email already holds the new one by now.
// Sending to the old one reaches the owner even when someone else made the change.
void sendEmailChangedNotice(ServerContext& ctx, const UserRow& user, const std::string& oldEmail) {
    ctx.outbox.send(oldEmail, "Your email address was changed",
                    "Hello " + user.displayName + ",\n\nThe email address of your account was changed to " +
                        user.email + ".\n\nIf you did not do this, reset your password and contact support.\n",
                    ctx.clock.nowMillis());
}

void sendPasswordChangedNotice(ServerContext& ctx, const UserRow& user) {
    ctx.outbox.send(user.email, "Your password was changed",
                    "Hello " + user.displayName +
                        ",\n\nThe password of your account was changed and your other sessions were signed out.\n\n"
                        "If you did not do this, reset your password.\n",
                    ctx.clock.nowMillis());
}

} // namespace

void removeAccountData(ServerContext& ctx, const std::string& userId) {
    // One transaction spans the deletes from all the tables and the users row, so an exception
    // part way commits none of them.
    Transaction tx(ctx.db);
    // Children first; the users row goes last (its cascades then find nothing left).
    for (const std::string& table : tablesWithUserColumn(ctx.db))
        ctx.db.prepare("DELETE FROM \"" + table + "\" WHERE user_id = ?").bind(1, userId).run();
    ctx.users.remove(userId);
    tx.commit();
    // Closing connections and deleting files cannot be rolled back, so they wait for the commit.
    // userId is captured by value because the callback must not depend on the caller's string.
    ctx.db.afterCommit([&ctx, userId] {
        auto guard = ctx.db.lock();
        // The loop above has already covered this table, as it has a user_id column. This second
        // pass takes rows written since then.
        ctx.db.prepare("DELETE FROM idempotency WHERE user_id = ?").bind(1, userId).run();
        ctx.hub.closeUser(userId);
        removeUserAttachmentFiles(ctx, userId);
        ctx.links.forget(userId);
    });
}

void registerAccountRoutes(Router& router) {
    ServerContext& ctx = router.context();

    router.user(
        Method::Post, "/users/me/email",
        [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
            const Json body = parseJsonObject(req);
            const std::string password = requireText(body, "password");
            const std::string email = UserStore::normaliseEmail(requireText(body, "new_email"));
            // Opened before the user is read, so that the password check, the test for a free
            // address and the update work on the same state.
            Transaction tx(ctx.db);
            UserRow user = accountUser(ctx, auth);
            checkCurrentPassword(user, password);
            checkEmail(email);
            // Must come before findByEmail, which would find the user's own row and report the
            // address as taken by another account.
            if (email == user.email)
                throw HttpError(400, "This is already your email address");
            if (ctx.users.findByEmail(email))
                throw HttpError(409, "An account with this email already exists");
            // Copied before the next line overwrites it; the notice needs it after the commit.
            const std::string oldEmail = user.email;
            user.email = email;
            user.emailVerified = false;
            user.updatedAt = ctx.clock.nowMillis();
            ctx.users.update(user);
            ctx.users.changeEmail(user.id, user.email);
            // A link sent to the old address must not verify the new one.
            ctx.db.prepare("DELETE FROM email_tokens WHERE user_id = ? AND purpose = 'verify'").bind(1, user.id).run();
            tx.commit();
            sendVerificationEmail(ctx, user);
            sendEmailChangedNotice(ctx, user, oldEmail);
            sendJson(res, 200, Json{{"message", "Email updated. Check your inbox to verify."}});
        });

    router.user(Method::Post, "/users/me/password",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const Json body = parseJsonObject(req);
                    const std::string oldPassword = requireText(body, "old_password");
                    const std::string newPassword = requireText(body, "new_password");
                    UserRow user = accountUser(ctx, auth);
                    checkCurrentPassword(user, oldPassword);
                    checkNewPassword(newPassword);
                    // Hashing is slow on purpose, so it is done before the transaction opens and
                    // does not hold the database up.
                    const std::string hash = hashPassword(newPassword);
                    Transaction tx(ctx.db);
                    user.passwordHash = hash;
                    user.updatedAt = ctx.clock.nowMillis();
                    ctx.users.update(user);
                    // Part of the same transaction as the new hash, so the password cannot change
                    // while the other sessions stay alive. The session making this request is
                    // passed in to be spared.
                    ctx.auth.endOtherSessions(user.id, auth.sessionId);
                    tx.commit();
                    sendPasswordChangedNotice(ctx, user);
                    sendJson(res, 200, Json{{"message", "Password changed"}});
                });

    router.user(Method::Get, "/users/me/sessions",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // Held over both queries, so the current session and the list come from the
                    // same state.
                    auto guard = ctx.db.lock();
                    const std::string current = currentSessionId(ctx, req, auth);
                    // A session that was never used is ranked by its creation time, and the id
                    // settles ties so that the order is stable.
                    auto st = ctx.db.prepare(
                        "SELECT id, user_agent, ip_address, created_at, last_used_at, expires_at FROM sessions "
                        "WHERE user_id = ? AND revoked_at IS NULL AND expires_at >= ? "
                        "ORDER BY COALESCE(last_used_at, created_at) DESC, id");
                    // Compared in seconds, and with >=, so a session that expires in this very
                    // second is still listed.
                    st.bind(1, auth.userId).bind(2, ctx.clock.nowSeconds());
                    Json list = Json::array();
                    while (st.step())
                        list.push_back(sessionJson(st, current));
                    sendJson(res, 200, list);
                });

    router.user(Method::Delete, R"(/users/me/sessions/([^/]+))",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // The user id goes along with the id from the path, which ties the request to
                    // the caller's own sessions.
                    if (!ctx.auth.endSession(auth.userId, req.matches[1]))
                        throw HttpError(404, "Session not found");
                    sendJson(res, 200, Json{{"message", "Session revoked"}});
                });

    router.user(Method::Delete, "/users/me/sessions",
                [&ctx](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    // Unlike the password change, this names no session to spare, so the caller
                    // has to sign in again too.
                    ctx.auth.endAllSessions(auth.userId);
                    sendJson(res, 200, Json{{"message", "All sessions revoked"}});
                });
}

} // namespace korvella::server
