/*
 * Wires the chat into the container: its providers join the user-scoped list, then the quit
 * provider is read once, because its quit entry comes into being only when its body runs. Both
 * ways of ending a reply from here, the quit entry and abortChatReply, go through
 * ChatStreamNotifier::abort.
 */
#include "features/assistant/chat_registration.h"

#include "core/network/user_scoped_providers.h"
#include "core/state/provider_container.h"
#include "features/assistant/action_permissions_providers.h"
#include "features/assistant/chat_providers.h"
#include "features/assistant/chat_stream_notifier.h"
#include "shared/utils/quit_saves.h"

#include <memory>

namespace korvella {

namespace {

// Holds the notifier weakly, so the quit entry does not keep it alive; one already gone or
// unmounted is passed over. The abort itself is a plain call, so the task has nothing to wait for.
QCoro::Task<> abortChatReplyForQuit(std::weak_ptr<ChatStreamNotifier> weak) {
    if (auto notifier = weak.lock(); notifier && notifier->mounted())
        notifier->abort();
    co_return;
}

// Holds the quit entry for the container's life.
const Provider<std::shared_ptr<QuitSaves::Registration>> chatQuitAbortProvider =
    Provider<std::shared_ptr<QuitSaves::Registration>>(
        [](Ref& ref) {
            auto& notifier = ref.container().read(chatStreamProvider.notifier());
            std::weak_ptr<ChatStreamNotifier> weak =
                std::static_pointer_cast<ChatStreamNotifier>(notifier.shared_from_this());
            return std::make_shared<QuitSaves::Registration>(
                ref.read(quitSavesProvider)->add([weak] { return abortChatReplyForQuit(weak); }));
        },
        ProviderOptions{.name = "chatQuitAbortProvider"});

} // namespace

void registerChatProviders(ProviderContainer& container) {
    UserScopedProviders& providers = *container.read(userScopedProvidersProvider);
    providers.add(chatStreamProvider, QStringLiteral("chatStreamProvider"));
    providers.add(chatSessionsProvider, QStringLiteral("chatSessionsProvider"));
    providers.add(chatMessagesProvider, QStringLiteral("chatMessagesProvider"));
    providers.add(aiPanelSessionIdProvider, QStringLiteral("aiPanelSessionIdProvider"));
    providers.add(panelSessionReplacementProvider, QStringLiteral("panelSessionReplacementProvider"));
    providers.add(chatInputDraftProvider, QStringLiteral("chatInputDraftProvider"));
    providers.add(actionPermissionsProvider, QStringLiteral("actionPermissionsProvider"));
    (void)container.read(chatQuitAbortProvider);
}

void abortChatReply(ProviderContainer& container) {
    // Reading the notifier would build it, so a container that has none is left as it is.
    if (container.exists(chatStreamProvider))
        container.read(chatStreamProvider.notifier()).abort();
}

} // namespace korvella
