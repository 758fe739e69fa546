#pragma once

#include "core/state/provider_container.h"

#include <QPointer>
#include <QWidget>

namespace korvella {

// Makes `container` the state container of `root` and every view inside it, so code that only has a view
// (a toast after a failed action, a guard that checks the view is still shown) can reach the container.
void setProviderScope(QWidget* root, ProviderContainer& container);
// The container of the nearest scope around `view`; nullptr outside every scope or once that container is gone.
ProviderContainer* providerContainerOf(const QWidget* view);

} // namespace korvella
