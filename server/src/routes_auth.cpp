/*
 * Handles the requests that come without an access token: registering, signing in, renewing or
 * ending a session, resetting a forgotten password, verifying an email address, and a health
 * check. Addresses are normalised before they are stored or looked up, so different spellings of
 * one address meet the same row. Links sent by mail return as tokens that consumeEmailToken
 * exchanges for a user id, each for a stated purpose. Session tokens are issued and ended through
 * ctx.auth.
 */
#include "account_mail.h"
#include "account_rules.h"
#include "crypto.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

namespace korvella::server {
namespace {

// Checked against when the e-mail is unknown, so a wrong address costs as long as a wrong password.
const std::string& dummyHash() {
    // Computed once, on the first call, and shared by later sign-ins. The password behind it is
    // random and not kept.
    static const std::string hash = hashPassword(randomHex(16));
    return hash;
}

void registerUser(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    // The input checks and the lookup for an existing account come before hashPassword, so a
    // refused registration does not pay for a hash.
    const Json body = parseJsonObject(req);
    const std::string email = UserStore::normaliseEmail(requireText(body, "email"));
    checkEmail(email);
    const std::string password = requireText(body, "password");
    checkNewPassword(password);
    std::string displayName = requireText(body, "display_name");
    // Trims both ends, so "  Ann " becomes "Ann". For a blank name the first search finds nothing
    // and the erase empties the string; in the second, npos + 1 wraps to 0, which is a valid
    // position even in an empty string. The test below then refuses the name.
    displayName.erase(0, displayName.find_first_not_of(" \t\r\n"));
    displayName.erase(displayName.find_last_not_of(" \t\r\n") + 1);
    if (displayName.empty())
        throw HttpError(400, "Please enter your name");
    if (displayName.size() > 200)
        throw HttpError(400, "Display name must be at most 200 characters");
    const std::string timezone = optionalText(body, "timezone", "UTC");
    if (!isKnownTimezone(timezone))
        throw HttpError(400, "Unknown time zone: " + timezone, Json{{"member", "timezone"}});
    if (ctx.users.findByEmail(email))
        throw HttpError(409, "An account with this email already exists");

    UserRow user;
    user.id = uuidV4();
    user.email = email;
    user.passwordHash = hashPassword(password);
    user.displayName = displayName;
    user.timezone = timezone;
    user.createdAt = user.updatedAt = ctx.clock.nowMillis();
    ctx.users.insert(user);
    sendVerificationEmail(ctx, user);
    sendJson(res, 201,
             Json{{"user", UserStore::toJson(user)}, {"message", "Account created — check your email to verify"}});
}

void login(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
    const Json body = parseJsonObject(req);
    const std::string email = UserStore::normaliseEmail(requireText(body, "email"));
    const std::string password = requireText(body, "password");
    const auto now = ctx.clock.nowSeconds();
    // Asked before the password is checked, so a blocked sign-in costs no hash. The key is the
    // normalised address, not the client's network address.
    if (const auto wait = ctx.loginThrottle.retryAfter(email, now))
        throw HttpError(429, "Too many failed sign-ins. Please wait and try again.", Json::object(),
                        {{"retry-after", std::to_string(*wait)}});
    auto user = ctx.users.findByEmail(email);
    // A password over 1024 bytes fails without being hashed. For an unknown address the result
    // does not matter, as the missing user alone refuses the sign-in below.
    const bool valid = password.size() <= 1024 && verifyPassword(user ? user->passwordHash : dummyHash(), password);
    if (!user || !valid) {
        // An unknown address is counted and answered just like a wrong password, so neither
        // reveals which accounts exist.
        ctx.loginThrottle.recordFailure(email, now);
        throw HttpError(401, "Invalid email or password");
    }
    ctx.loginThrottle.recordSuccess(email);
    // Stored in milliseconds, whereas the throttle above works in seconds.
    user->lastLoginAt = ctx.clock.nowMillis();
    ctx.users.update(*user);
    const TokenPair tokens = ctx.auth.startSession(user->id, req.get_header_value("User-Agent"), req.remote_addr);
    sendJson(res, 200,
             Json{{"user", UserStore::toJson(*user)},
                  {"access_token", tokens.accessToken},
                  {"refresh_token", tokens.refreshToken}});
}

} // namespace

void registerAuthRoutes(Router& router) {
    ServerContext& ctx = router.context();
    // Computes the hash while the routes are set up, so the first sign-in with an unknown address
    // does not take longer than later ones.
    dummyHash();

    router.open(Method::Post, "/auth/register",
                [&ctx](const httplib::Request& req, httplib::Response& res) { registerUser(ctx, req, res); });
    router.open(Method::Post, "/auth/login",
                [&ctx](const httplib::Request& req, httplib::Response& res) { login(ctx, req, res); });

    router.open(Method::Post, "/auth/refresh", [&ctx](const httplib::Request& req, httplib::Response& res) {
        // The answer carries a new pair, and the client has to store both tokens.
        const TokenPair tokens = ctx.auth.refresh(requireText(parseJsonObject(req), "refresh_token"));
        sendJson(res, 200, Json{{"access_token", tokens.accessToken}, {"refresh_token", tokens.refreshToken}});
    });

    router.open(Method::Post, "/auth/logout", [&ctx](const httplib::Request& req, httplib::Response& res) {
        // Identified by the refresh token alone, so signing out works even after the access token
        // has expired.
        ctx.auth.logout(requireText(parseJsonObject(req), "refresh_token"));
        sendJson(res, 200, Json{{"message", "Signed out"}});
    });

    router.open(Method::Post, "/auth/forgot-password", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const std::string email = UserStore::normaliseEmail(requireText(parseJsonObject(req), "email"));
        // A malformed address is refused before the lookup, so this error says nothing about
        // accounts either.
        checkEmail(email);
        // The same answer either way, so the form cannot be used to find out who has an account.
        if (const auto user = ctx.users.findByEmail(email))
            sendPasswordResetEmail(ctx, *user);
        sendJson(res, 200, Json{{"message", "If an account exists for this email, a reset link has been sent"}});
    });

    router.open(Method::Post, "/auth/reset-password", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const std::string token = requireText(body, "token");
        const std::string password = requireText(body, "password");
        // The new password is checked and hashed before the token is consumed, so one that breaks
        // the rules does not use up the link.
        checkNewPassword(password);
        const std::string hash = hashPassword(password);
        // The purpose keeps a token from a verification mail from being used to set a password.
        const auto userId = consumeEmailToken(ctx.db, token, "reset", ctx.clock.nowSeconds());
        // An account deleted after the mail was sent gets the same answer as a bad token.
        auto user = userId ? ctx.users.findById(*userId) : std::nullopt;
        if (!user)
            throw HttpError(400, "This reset link is invalid or has expired");
        user->passwordHash = hash;
        user->updatedAt = ctx.clock.nowMillis();
        ctx.users.update(*user);
        // Whoever signed in with the old password is put out. No new session is started here,
        // hence the request to sign in again.
        ctx.auth.endAllSessions(user->id);
        sendJson(res, 200, Json{{"message", "Your password has been changed. Please sign in again."}});
    });

    router.open(Method::Get, "/auth/verify-email", [&ctx](const httplib::Request& req, httplib::Response& res) {
        // A missing parameter reads as empty text, so it needs no test of its own before the
        // lookup.
        const auto userId = consumeEmailToken(ctx.db, req.get_param_value("token"), "verify", ctx.clock.nowSeconds());
        auto user = userId ? ctx.users.findById(*userId) : std::nullopt;
        if (!user)
            throw HttpError(400, "This verification link is invalid or has expired");
        user->emailVerified = true;
        user->updatedAt = ctx.clock.nowMillis();
        ctx.users.update(*user);
        // Plain text instead of JSON, because the link from the mail is opened in a browser and a
        // person reads the result.
        res.status = 200;
        res.set_content("Your email address is verified. You can close this page.\n", "text/plain; charset=utf-8");
    });
}

void registerHealthRoutes(Router& router) {
    // Touches neither the database nor the context, so it shows that the server answers requests
    // and nothing more.
    router.open(Method::Get, "/health", [](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, Json{{"status", "ok"}});
    });
}

} // namespace korvella::server
