/*
 * Runs the two dialogs that change the account's email address and its password. Each submit()
 * checks the fields, marks the dialog as submitting, clears the old error text and detaches a
 * coroutine that makes the call through a notifier read from the dialog's container. The coroutine
 * holds the dialog only through a QPointer and hands the outcome back with finishRequest(),
 * together with a failure text or none. An ApiError gives its own message, other standard
 * exceptions give one general text, and a cancellation is passed on.
 */
#include "features/account/credential_dialogs.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/account/account_actions.h"
#include "features/account/account_forms.h"
#include "shared/components/overlay/toast_channel.h"

#include <QPointer>

namespace korvella {

namespace {

constexpr char32_t credentialMailGlyph = 0xE0BE;
constexpr char32_t credentialLockGlyph = 0xE3B1;

const QString& credentialUnexpectedError() {
    static const QString text = QStringLiteral("An unexpected error occurred");
    return text;
}

// The texts are taken by value because the coroutine outlives submit(). The part up to the first
// wait still runs inside submit(), so self is set when container() is read; after the wait it has
// to be tested again.
QCoro::Task<> runEmailChange(QPointer<ChangeEmailDialog> self, QString newEmail, QString password) {
    std::optional<QString> failure;
    try {
        QCoro::Task<> call = self->container().read(profileActionsProvider.notifier()).changeEmail(newEmail, password);
        co_await std::move(call);
    } catch (const CancelledError&) {
        // Rethrown ahead of the general handler, so that a cancelled call does not turn into an
        // error message.
        throw;
    } catch (const ApiError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        // The cause goes to the log; the dialog gets only the general text.
        logLine(QStringLiteral("ProfileDialogs: email change failed: ") + errorText(error));
        failure = credentialUnexpectedError();
    }
    // The dialog may have been closed or destroyed during the wait. The outcome is then dropped, a
    // failure included.
    if (!self || self->closed())
        co_return;
    self->finishRequest(failure, QStringLiteral("Email updated. Check your inbox to verify."), ToastTone::success);
}

// Follows the same path as runEmailChange(), but the call goes through accountActionsProvider.
QCoro::Task<> runPasswordChange(QPointer<ChangePasswordDialog> self, QString current, QString next) {
    std::optional<QString> failure;
    try {
        QCoro::Task<> call = self->container().read(accountActionsProvider.notifier()).changePassword(current, next);
        co_await std::move(call);
    } catch (const CancelledError&) {
        throw;
    } catch (const ApiError& error) {
        failure = error.message();
    } catch (const std::exception&) {
        failure = credentialUnexpectedError();
    }
    if (!self || self->closed())
        co_return;
    self->finishRequest(failure, QStringLiteral("Password changed successfully"), ToastTone::success);
}

} // namespace

ChangeEmailDialog::ChangeEmailDialog(ProviderContainer& container, std::function<void(bool)> onClose, QWidget* parent)
    : AccountDialogFrame(container,
                         Look{QStringLiteral("Change email"), std::nullopt, QStringLiteral("Save"), accountPrimaryText},
                         std::move(onClose), parent)
    , m_email(new AccountField(QStringLiteral("New email"), credentialMailGlyph, false, this))
    , m_password(new AccountField(QStringLiteral("Current password"), credentialLockGlyph, true, this)) {
    setObjectName(QStringLiteral("changeEmailDialog"));
    // A hint for the input method, not a check: the address is checked in submit().
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    addBodyWidget(m_email);
    addBodyWidget(m_password);
}

void ChangeEmailDialog::submit() {
    // While a request is running, a further submit is ignored, so a double press does not send the
    // change twice.
    if (submitting())
        return;
    // Both fields show their messages at once.
    const bool emailOk = m_email->showMessage(accountForms::newEmailError(m_email->text()));
    const bool passwordOk = m_password->showMessage(accountForms::requiredError(m_password->text()));
    if (!emailOk || !passwordOk)
        return;
    // Set before the coroutine is created, because creating it already starts the request.
    setSubmitting(true);
    setErrorText(std::nullopt);
    detach(runEmailChange(this, m_email->text().trimmed(), m_password->text()), QStringLiteral("[ChangeEmailDialog]"));
}

ChangePasswordDialog::ChangePasswordDialog(ProviderContainer& container, std::function<void(bool)> onClose,
                                           QWidget* parent)
    : AccountDialogFrame(container,
                         Look{QStringLiteral("Change Password"), std::nullopt, QStringLiteral("Change Password"),
                              accountSecondaryText},
                         std::move(onClose), parent)
    , m_current(new AccountField(QStringLiteral("Current Password"), credentialLockGlyph, true, this))
    , m_new(new AccountField(QStringLiteral("New Password"), credentialLockGlyph, true, this))
    , m_confirm(new AccountField(QStringLiteral("Confirm New Password"), credentialLockGlyph, true, this)) {
    setObjectName(QStringLiteral("changePasswordDialog"));
    addBodyWidget(m_current);
    addBodyWidget(m_new);
    addBodyWidget(m_confirm);
}

void ChangePasswordDialog::submit() {
    if (submitting())
        return;
    // Each result is stored before it is tested, since a chained && would stop at the first bad
    // field and leave the messages of the later ones out of date.
    const bool currentOk = m_current->showMessage(accountForms::requiredError(m_current->text()));
    const bool newOk = m_new->showMessage(accountForms::newPasswordError(m_new->text()));
    const bool confirmOk = m_confirm->showMessage(accountForms::confirmPasswordError(m_confirm->text(), m_new->text()));
    if (!currentOk || !newOk || !confirmOk)
        return;
    setSubmitting(true);
    setErrorText(std::nullopt);
    detach(runPasswordChange(this, m_current->text(), m_new->text()), QStringLiteral("[ChangePasswordDialog]"));
}

} // namespace korvella
