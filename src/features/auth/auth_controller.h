#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/session/session_providers.h"
#include "features/auth/auth_repository.h"

#include <QString>

#include <functional>
#include <memory>

namespace korvella {

struct AuthControllerState {
    bool isLoading = false;
    QString error; // empty: no error box
    friend bool operator==(const AuthControllerState&, const AuthControllerState&) = default;
};

// The sign-in and sign-up requests of the two forms, with their loading flag and error text.
class AuthController : public Notifier<AuthControllerState> {
public:
    AuthControllerState build(Ref&) override { return {}; }
    // True on success; on failure the error text holds the server's message.
    QCoro::Task<bool> login(QString email, QString password);
    QCoro::Task<bool> registerAccount(QString displayName, QString email, QString password);
    // Starts the session's sign-out without waiting for it, then clears the busy flag and the error.
    void signOut();

    // The signed-in user's writes still waiting in the offline queue (0 without a queue): a sign-out the user asks
    // for offers to send them first.
    int queuedWriteCount() const;
    // Replays the queue now (queuedWritesSenderProvider) and gives how many writes are still waiting.
    QCoro::Task<int> sendQueuedWrites();
    // The user chose to lose them: the user's queued writes go, then the sign-out starts.
    QCoro::Task<> discardQueuedWritesAndSignOut();
};

// Replays the offline queue once and completes when that replay has ended: the sync service's "sync now".
extern const Provider<std::function<QCoro::Task<>()>> queuedWritesSenderProvider;

extern const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;

extern const NotifierProvider<AuthController> authControllerProvider;

// The e-mail a finished sign-up hands to the sign-in form, which takes it once.
extern const StateProvider<QString> signInEmailProvider;

} // namespace korvella
