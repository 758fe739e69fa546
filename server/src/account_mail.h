#pragma once

namespace korvella::server {

struct ServerContext;
struct UserRow;

// The e-mails of the account flows, written to the outbox with a one-time link.
void sendVerificationEmail(ServerContext& context, const UserRow& user);
void sendPasswordResetEmail(ServerContext& context, const UserRow& user);

} // namespace korvella::server
