#pragma once

#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;

// The credential dialogs, over `context`'s window. A click outside closes the e-mail and password dialogs with
// no value; `onClosed` gets true only after a successful change. Nothing runs once `context` is gone.
void openChangeEmailDialog(QWidget* context, ProviderContainer& container, std::function<void(bool)> onClosed = {});
void openChangePasswordDialog(QWidget* context, ProviderContainer& container);
// A click outside does not close it; a successful deletion signs out.
void openDeleteAccountDialog(QWidget* context, ProviderContainer& container);

} // namespace korvella
