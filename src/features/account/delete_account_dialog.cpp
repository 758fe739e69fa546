/*
 * Deletes the account on the server and then clears what the device still holds for that user.
 * submit() checks the input and detaches runAccountDeletion(), which collects everything it needs
 * from the container before its first wait. A failed call ends there, with a message if the dialog
 * is still open. A successful one goes on to finishAccountDeletion(), which forgets the local
 * data, closes the dialog and logs out, in that order, even if the dialog has gone in the
 * meantime.
 */
#include "features/account/delete_account_dialog.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/preferences/user_local_preferences.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "features/account/account_actions.h"
#include "features/account/account_forms.h"
#include "features/auth/auth_form.h"
#include "features/onboarding/onboarding_controller.h"
#include "shared/components/overlay/toast_channel.h"

#include <QPointer>

#include <memory>
#include <stdexcept>

namespace korvella {

namespace {

constexpr char32_t deletionWarningGlyph = 0xF4AE;
constexpr char32_t deletionLockGlyph = 0xE3B1;
constexpr char32_t deletionKeyboardGlyph = 0xE312;

// What of the user the device keeps beyond what sign-out clears (the keyring entry, the cache with its drafts, the
// toggles, the recent searches): the onboarding flag, the queued writes and the local choices, which a sign-out keeps
// for the same user's return.
void forgetDeletedUserLocally(ProviderContainer& container, const OnboardingLocalFlags& flags, const QString& userId) {
    // Clearing the queue is started here but not awaited. Only the logic_error is swallowed; other
    // exceptions reach the caller, which logs them.
    try {
        if (const auto queue = container.read(offlineQueueServiceProvider))
            detach(queue->clear(), QStringLiteral("[DeleteAccountDialog]"));
    } catch (const std::logic_error&) {
        // No queue in this container.
    }
    // A null store skips this step, and a partial removal is only logged, so the flag below still
    // gets its turn.
    if (PreferencesStore* store = container.read(appPreferencesProvider))
        if (!userLocalPreferences::release(*store, userId))
            logLine(
                QStringLiteral("[DeleteAccountDialog] The deleted account's local choices could not all be removed"));
    // Last on purpose: this step throws on failure, and anything placed after it would then be
    // skipped.
    if (!flags.clear(userId))
        throw std::runtime_error("the onboarding flag could not be removed");
}

// Once the server deleted the account nothing may keep the user signed in: the local steps only log.
QCoro::Task<> finishAccountDeletion(QPointer<DeleteAccountDialog> self, std::weak_ptr<AuthStateNotifier> session,
                                    OnboardingLocalFlags flags, std::optional<QString> userId) {
    // The lock keeps the notifier alive until logout() has finished, whatever happens to the
    // dialog. If the notifier is gone or no longer mounted, there is no session left to end here
    // and the remaining steps are skipped.
    const std::shared_ptr<AuthStateNotifier> auth = session.lock();
    if (!auth || !auth->mounted())
        co_return;
    if (userId) {
        // An exception must not leave this block, or the logout at the end would not be reached.
        try {
            forgetDeletedUserLocally(auth->ref().container(), flags, *userId);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[DeleteAccountDialog]"), QStringLiteral("Local data of the deleted account kept"),
                     error);
        }
    }
    // No failure is passed, so the dialog finishes as a success. It has its own try block for the
    // same reason as the step above.
    if (self && !self->closed()) {
        try {
            self->finishRequest(std::nullopt, QStringLiteral("Account deleted"), ToastTone::destructive);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[DeleteAccountDialog]"), QStringLiteral("Closing after the deletion failed"),
                     error);
        }
    }
    co_await auth->logout();
}

QCoro::Task<> runAccountDeletion(QPointer<DeleteAccountDialog> self, QString password) {
    // The dialog, and the container reached through it, may not outlast the request, so the
    // session, user id and flags are all fetched before it starts.
    ProviderContainer& container = self->container(); // not used after the first wait
    auto& notifier = container.read(authStateProvider.notifier());
    // Held weakly, so that a pending request does not keep the session notifier alive by itself.
    const std::weak_ptr<AuthStateNotifier> session =
        std::static_pointer_cast<AuthStateNotifier>(notifier.shared_from_this());
    const AuthState& state = container.read(authStateProvider);
    // The id is copied out because state is a reference into the provider, and the user in it may
    // change during the wait. With no user it stays empty and the local cleanup is skipped.
    const std::optional<QString> userId = state.user ? std::optional<QString>(state.user->id()) : std::nullopt;
    const OnboardingLocalFlags flags = container.read(onboardingLocalFlagProvider);
    std::optional<QString> failure;
    try {
        QCoro::Task<> call = container.read(accountActionsProvider.notifier()).deleteAccount(password);
        co_await std::move(call);
    } catch (const CancelledError&) {
        throw;
    } catch (const ApiError& error) {
        failure = error.message();
    } catch (const std::exception&) {
        failure = QStringLiteral("An unexpected error occurred");
    }
    // After a failure neither the local data nor the session is touched, so the user can try
    // again.
    if (failure) {
        if (self && !self->closed())
            self->finishRequest(failure, QString(), ToastTone::destructive);
        co_return;
    }
    // Unlike the failure above, this does not depend on the dialog: self may be null here, and the
    // cleanup and logout still run.
    co_await finishAccountDeletion(self, session, flags, userId);
}

} // namespace

DeleteAccountDialog::DeleteAccountDialog(ProviderContainer& container, std::function<void(bool)> onClose,
                                         QWidget* parent)
    : AccountDialogFrame(container,
                         Look{QStringLiteral("Delete Account?"), deletionWarningGlyph, QStringLiteral("Delete Account"),
                              accountPrimaryText},
                         std::move(onClose), parent)
    , m_password(new AccountField(QStringLiteral("Current password"), deletionLockGlyph, true, this))
    , m_confirmation(new AccountField(QStringLiteral("Type DELETE to confirm"), deletionKeyboardGlyph, false, this)) {
    setObjectName(QStringLiteral("deleteAccountDialog"));
    auto* body = new AccountRoleText(QStringLiteral("This permanently deletes your account, tasks, notes, and all "
                                                    "connected data. It cannot be undone."),
                                     14, accountSecondaryText, this);
    body->setObjectName(QStringLiteral("deleteAccountBody"));
    addBodyWidget(body);
    addBodyWidget(m_password);
    addBodyWidget(m_confirmation);
    setBodyGap(12);
}

void DeleteAccountDialog::submit() {
    if (submitting())
        return;
    // One check covers both fields and its message goes to the shared error box. The dialog is not
    // marked as submitting, so the input can be corrected straight away.
    if (const std::optional<QString> problem =
            accountForms::deleteAccountError(m_password->text(), m_confirmation->text())) {
        setErrorText(problem);
        return;
    }
    setSubmitting(true);
    setErrorText(std::nullopt);
    detach(runAccountDeletion(this, m_password->text()), QStringLiteral("[DeleteAccountDialog]"));
}

// Also locks both fields while the request runs, so they keep showing what was sent; passing false
// opens them again.
void DeleteAccountDialog::setSubmitting(bool submitting) {
    AccountDialogFrame::setSubmitting(submitting);
    m_password->setEnabled(!submitting);
    m_confirmation->setEnabled(!submitting);
}

} // namespace korvella
