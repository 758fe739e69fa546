/*
 * Generates the record code for the account, sign-in and session types from their field lists.
 */
#include "data/models/user.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(User, KORVELLA_USER_FIELDS);
KORVELLA_RECORD_DEFINE(AuthResponse, KORVELLA_AUTH_RESPONSE_FIELDS);
KORVELLA_RECORD_DEFINE(SessionSummary, KORVELLA_SESSION_SUMMARY_FIELDS);

} // namespace korvella
