#pragma once

namespace korvella {

class ProviderContainer;

// The chat's part of the composition: its user-scoped providers (sessions, messages, the panel's session,
// the draft, the reply) and the quit entry that ends a reply still streaming.
void registerChatProviders(ProviderContainer& container);

// Ends the reply in progress, so the server's stream closes at once (sign-out).
void abortChatReply(ProviderContainer& container);

} // namespace korvella
