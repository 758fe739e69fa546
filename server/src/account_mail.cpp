/*
 * Each function creates a fresh one-time token through account_rules, then puts a message carrying
 * it in the outbox. The purpose text, "verify" or "reset", has to match the one later given to
 * consumeEmailToken, or the token is not found. Expiry and sending time both come from the
 * context's clock.
 */
#include "account_mail.h"

#include "account_rules.h"
#include "server_context.h"

namespace korvella::server {

void sendVerificationEmail(ServerContext& context, const UserRow& user) {
    const auto now = context.clock.nowSeconds();
    // The 24 * 3600 seconds are the 24 hours the text promises, so the two change together.
    const std::string token = createEmailToken(context.db, user.id, "verify", now + 24 * 3600);
    context.outbox.send(user.email, "Verify your email address",
                        "Hello " + user.displayName + ",\n\nOpen this link to verify your email address:\n" +
                            context.baseUrl + "/auth/verify-email?token=" + token +
                            "\n\nThe link works once and expires in 24 hours.\n",
                        context.clock.nowMillis());
}

void sendPasswordResetEmail(ServerContext& context, const UserRow& user) {
    const auto now = context.clock.nowSeconds();
    // One hour, as the text says; a different number here needs different wording below.
    const std::string token = createEmailToken(context.db, user.id, "reset", now + 3600);
    context.outbox.send(user.email, "Reset your password",
                        "Hello " + user.displayName +
                            ",\n\nThis stand-in server has no web page for choosing a password. To choose a new one, "
                            "send\n  POST " +
                            context.baseUrl + "/auth/reset-password\nwith the JSON body\n  {\"token\": \"" + token +
                            "\", \"password\": \"<new password>\"}\n\nThe token works once and expires in one hour. "
                            "If you did not ask for this, ignore this message.\n",
                        context.clock.nowMillis());
}

} // namespace korvella::server
