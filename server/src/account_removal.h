#pragma once

#include <string>

namespace korvella::server {

struct ServerContext;

// Removes the account and every row that names it, in any table with a `user_id` column, also those without a
// foreign key (idempotency answers) and tables added later. Runs inside the caller's transaction; the answers
// a keyed request stores after this are removed once the transaction has committed.
void removeAccountData(ServerContext& context, const std::string& userId);

// Deletes the folder of the user's attachment files (the rows go with removeAccountData).
void removeUserAttachmentFiles(ServerContext& context, const std::string& userId);

} // namespace korvella::server
