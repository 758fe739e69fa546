#include "features/account/account_dialogs.h"

namespace korvella {

void openChangeEmailDialog(QWidget*, ProviderContainer&, std::function<void(bool)>) {}

void openChangePasswordDialog(QWidget*, ProviderContainer&) {}

void openDeleteAccountDialog(QWidget*, ProviderContainer&) {}

} // namespace korvella
