#pragma once

#include "core/state/provider_container.h"

#include <QPointer>
#include <QWidget>

namespace korvella {

// Makes `container` the state container of `root` and every view inside it, so code that only has a view
// (a toast after a failed action, a guard that checks the view is still shown) can reach the container.
void setProviderScope(QWidget* root, ProviderContainer& container);
// The container of the nearest scope around `view`, or nullptr outside every scope.
ProviderContainer* providerContainerOf(const QWidget* view);

// A view together with its container, as the toast functions take it: mounted while both exist.
class ViewContext {
public:
    // The container is looked up from the view's scope.
    ViewContext(QWidget* view);
    ViewContext(QObject* owner, ProviderContainer& container)
        : m_owner(owner)
        , m_container(&container) {}

    bool mounted() const { return m_owner && m_container; }
    // Null once the container is gone.
    ProviderContainer* container() const { return m_container.data(); }

private:
    QPointer<QObject> m_owner;
    QPointer<ProviderContainer> m_container;
};

} // namespace korvella
