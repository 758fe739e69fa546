#pragma once

#include "features/account/account_dialog_parts.h"

namespace korvella {

// Deletes the account on the server once the current password is given and "DELETE" typed; then forgets the
// user's local flags, closes, shows "Account deleted" and signs out. Only the server call's failure reaches the
// error box: once the account is gone, a failing local step is logged and the sign-out still follows.
class DeleteAccountDialog : public AccountDialogFrame {
    Q_OBJECT
public:
    DeleteAccountDialog(ProviderContainer& container, std::function<void(bool)> onClose, QWidget* parent = nullptr);
    AccountField* passwordField() const { return m_password; }
    AccountField* confirmationField() const { return m_confirmation; }
    void submit() override;

protected:
    void setSubmitting(bool submitting) override;

private:
    AccountField* m_password;
    AccountField* m_confirmation;
};

} // namespace korvella
