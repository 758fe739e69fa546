#pragma once

#include "features/account/account_dialog_parts.h"

namespace korvella {

// Asks for the new address and the current password; the address is sent trimmed, the password as typed. Closes
// with true after the server took the change (the opener fetches the user again).
class ChangeEmailDialog : public AccountDialogFrame {
    Q_OBJECT
public:
    ChangeEmailDialog(ProviderContainer& container, std::function<void(bool)> onClose, QWidget* parent = nullptr);
    AccountField* emailField() const { return m_email; }
    AccountField* passwordField() const { return m_password; }
    void submit() override;

private:
    AccountField* m_email;
    AccountField* m_password;
};

// Asks for the current password and the new one twice; nothing is trimmed. The session goes on as it was.
class ChangePasswordDialog : public AccountDialogFrame {
    Q_OBJECT
public:
    ChangePasswordDialog(ProviderContainer& container, std::function<void(bool)> onClose, QWidget* parent = nullptr);
    AccountField* currentField() const { return m_current; }
    AccountField* newField() const { return m_new; }
    AccountField* confirmField() const { return m_confirm; }
    void submit() override;

private:
    AccountField* m_current;
    AccountField* m_new;
    AccountField* m_confirm;
};

} // namespace korvella
